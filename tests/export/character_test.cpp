/*
 * Checks the character attributes of exported rules, from face name to background colour. Each
 * case fills one record through a small function, exports it as a block of its own and compares
 * the declarations in the order written. The same attributes are tried on character styles, where
 * presence bits decide, and on paragraph styles, where they do not. The last tests deal with the
 * edges of the face name field and with quoting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export_harness.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;
using Lines = std::vector<std::string>;

// One record setup and its outcome, shared by the tests for both kinds of style.
struct CharacterCase {
    const char* what;
    // Changes a freshly built record, whose kind the running test has already chosen.
    std::function<void(RecordBuilder&)> set;
    // The paragraph test puts the fixed paragraph declarations in front of these before comparing.
    Lines expected;  // the character declarations only
};

// Sets all nine low bits, including 0x40, which on its own makes no declaration appear.
constexpr uint32_t kAllFlags = 0x1FF;

// A character style sees an attribute only through its presence bit.
TEST(ExportCharacter, CharacterStylesByTheirPresenceFlags) {
    // A set bit does not guarantee a declaration: an empty name, size 0, weight 0 and an unset
    // colour still give none. Italic and the decorations do have an off state, written as normal
    // or none. Sizes are stored negated in twentieths of a point, so -210 gives 10.5pt, and -32768
    // gives 1638.4pt, which takes more than 16 bits to negate. Only a weight of exactly 700 is
    // bold.
    const CharacterCase cases[] = {
        {"no flags, everything set",
         [](RecordBuilder& r) { r.fontName("Arial").fontSize(-240).fontWeight(700).italic(1).underline(1).textColor(0); },
         {}},
        {"italic bit, upright", [](RecordBuilder& r) { r.charFlags(rec::kCharItalic); }, {"font-style: normal"}},
        {"italic bit, italic", [](RecordBuilder& r) { r.charFlags(rec::kCharItalic).italic(1); }, {"font-style: italic"}},
        {"italic byte 0xFF", [](RecordBuilder& r) { r.charFlags(rec::kCharItalic).italic(0xFF); }, {"font-style: italic"}},
        {"only bit 0x40", [](RecordBuilder& r) { r.charFlags(0x40).italic(1).fontSize(-240); }, {}},
        {"face name", [](RecordBuilder& r) { r.charFlags(rec::kCharFontName).fontName("Times New Roman"); },
         {"font-family: 'Times New Roman'"}},
        {"empty face name", [](RecordBuilder& r) { r.charFlags(rec::kCharFontName); }, {}},
        {"face name without its bit", [](RecordBuilder& r) { r.charFlags(rec::kCharItalic).fontName("Arial"); },
         {"font-style: normal"}},
        {"size", [](RecordBuilder& r) { r.charFlags(rec::kCharFontSize).fontSize(-240); }, {"font-size: 12pt"}},
        {"size 10.5", [](RecordBuilder& r) { r.charFlags(rec::kCharFontSize).fontSize(-210); }, {"font-size: 10.5pt"}},
        {"size not negated", [](RecordBuilder& r) { r.charFlags(rec::kCharFontSize).fontSize(240); }, {"font-size: -12pt"}},
        {"size 0", [](RecordBuilder& r) { r.charFlags(rec::kCharFontSize); }, {}},
        {"size, smallest", [](RecordBuilder& r) { r.charFlags(rec::kCharFontSize).fontSize(-32768); },
         {"font-size: 1638.4pt"}},
        {"bold", [](RecordBuilder& r) { r.charFlags(rec::kCharFontWeight).fontWeight(700); }, {"font-weight: bold"}},
        {"weight 400", [](RecordBuilder& r) { r.charFlags(rec::kCharFontWeight).fontWeight(400); }, {"font-weight: normal"}},
        {"weight 600", [](RecordBuilder& r) { r.charFlags(rec::kCharFontWeight).fontWeight(600); }, {"font-weight: normal"}},
        {"weight 701", [](RecordBuilder& r) { r.charFlags(rec::kCharFontWeight).fontWeight(701); }, {"font-weight: normal"}},
        {"weight 0", [](RecordBuilder& r) { r.charFlags(rec::kCharFontWeight); }, {}},
        {"underline", [](RecordBuilder& r) { r.charFlags(rec::kCharUnderline).underline(1); },
         {"text-decoration: underline "}},
        {"strike-through", [](RecordBuilder& r) { r.charFlags(rec::kCharStrikeout).strikeout(1); },
         {"text-decoration: line-through"}},
        {"both decorations", [](RecordBuilder& r) { r.charFlags(0x30).underline(1).strikeout(1); },
         {"text-decoration: underline line-through"}},
        {"decorations switched off", [](RecordBuilder& r) { r.charFlags(0x30); }, {"text-decoration: none"}},
        {"underline switched off", [](RecordBuilder& r) { r.charFlags(rec::kCharUnderline).strikeout(1); },
         {"text-decoration: none"}},
        {"strike-through switched off, underline unbitted",
         [](RecordBuilder& r) { r.charFlags(rec::kCharStrikeout).underline(1); }, {"text-decoration: none"}},
        {"text colour 0", [](RecordBuilder& r) { r.charFlags(rec::kCharTextColor).textColor(0); }, {"color: #000000"}},
        {"text colour unset", [](RecordBuilder& r) { r.charFlags(rec::kCharTextColor); }, {}},
        {"text colour 0x40000001", [](RecordBuilder& r) { r.charFlags(rec::kCharTextColor).textColor(0x40000001); },
         {"color: #010000"}},
        {"text colour 0x80000000", [](RecordBuilder& r) { r.charFlags(rec::kCharTextColor).textColor(0x80000000); },
         {"color: #000000"}},
        {"background", [](RecordBuilder& r) { r.charFlags(rec::kCharBackColor).backColor(0x00FFFFFF); },
         {"background-color: #ffffff"}},
        {"background 0x50000000", [](RecordBuilder& r) { r.charFlags(rec::kCharBackColor).backColor(0x50000000); }, {}},
        {"background 0x80000000", [](RecordBuilder& r) { r.charFlags(rec::kCharBackColor).backColor(0x80000000); }, {}},
        {"background 0x40000000", [](RecordBuilder& r) { r.charFlags(rec::kCharBackColor).backColor(0x40000000); },
         {"background-color: #000000"}},
        {"everything, in order",
         [](RecordBuilder& r) {
             // Colours hold red in the lowest byte and blue in the third, so 0x00FF8000 is written
             // as #0080ff. The top byte never reaches the text, but for a background it can mean
             // unset.
             r.charFlags(kAllFlags).fontName("Arial").fontSize(-283).fontWeight(700).italic(1).underline(1).strikeout(1)
                 .textColor(0x000000FF).backColor(0x00FF8000);
         },
         {"font-family: 'Arial'", "font-size: 14.15pt", "font-weight: bold", "font-style: italic",
          "text-decoration: underline line-through", "color: #ff0000", "background-color: #0080ff"}},
    };
    // Each case starts from a new record, so nothing carries over from the one before. An expected
    // empty list also fits a record that exports no rule at all.
    for (const CharacterCase& c : cases) {
        RecordBuilder record("C", rec::kStyleCharacter);
        c.set(record);
        EXPECT_EQ(declarationsOf(record), c.expected) << c.what;
    }
}

// A paragraph style considers every character attribute, whatever its flags say.
TEST(ExportCharacter, ParagraphStylesConsiderEveryAttribute) {
    // Font style is written even when nothing is set. Decorations differ from those of a character
    // style: with both bits set but no decoration on, a paragraph says nothing where a character
    // style says none.
    const CharacterCase cases[] = {
        {"nothing set", [](RecordBuilder&) {}, {"font-style: normal"}},
        {"everything set, no flags",
         [](RecordBuilder& r) {
             // No presence bits are set here, yet everything appears. Background 0 comes out as
             // black, so zero is a real colour and not the unset mark.
             r.fontName("Arial").fontSize(-240).fontWeight(400).italic(1).underline(1).strikeout(1).textColor(0x00123456)
                 .backColor(0);
         },
         {"font-family: 'Arial'", "font-size: 12pt", "font-weight: normal", "font-style: italic",
          "text-decoration: underline line-through", "color: #563412", "background-color: #000000"}},
        {"decoration bits without decorations", [](RecordBuilder& r) { r.charFlags(0x30); }, {"font-style: normal"}},
        {"underline only", [](RecordBuilder& r) { r.underline(1); },
         {"font-style: normal", "text-decoration: underline "}},
        {"unset colours with their flags", [](RecordBuilder& r) { r.charFlags(kAllFlags).backColor(0x80000000); },
         {"font-style: normal"}},
    };
    for (const CharacterCase& c : cases) {
        RecordBuilder record("P", rec::kStyleParagraph);
        c.set(record);
        // The paragraph declarations come first, followed by the character ones.
        EXPECT_EQ(declarationsOf(record), plainParagraph(c.expected)) << c.what;
    }
}

// The field has no room for a terminator after 32 characters, so reading must stop at a NUL or at
// the end of the field, whichever comes first.
TEST(ExportCharacter, FaceNamesAreReadWithinTheirThirtyTwoBytes) {
    const std::string name31(31, 'n');
    // Ends in a different letter, so that losing the last character would show.
    const std::string name32 = std::string(31, 'm') + "Z";
    const struct {
        std::string stored;
        std::string written;
    } cases[] = {
        {name31, name31},
        {name32, name32},  // no NUL: the field ends the name, the bytes after it are not read
        {"Courier New", "Courier New"},
    };
    for (const auto& c : cases) {
        RecordBuilder record = RecordBuilder("C", rec::kStyleCharacter).charFlags(rec::kCharFontName).fontName(c.stored);
        // Written after the name is set, so that it stays in place. If reading ran past a full
        // field, the 32-character name would come out with an extra X.
        record.u8(rec::kFontName + 32, 'X');  // the byte after the field is the host's
        EXPECT_EQ(declarationsOf(record), Lines{"font-family: '" + c.written + "'"}) << c.stored;
    }
}

// A name is put in single quotes unless it contains an apostrophe, which would end the string
// early; then double quotes are used. Double quotes inside a name without apostrophes need no
// change.
TEST(ExportCharacter, FaceNameWithAnApostropheIsDoubleQuoted) {
    const struct {
        const char* stored;
        const char* line;
    } cases[] = {
        {"O'Neil Sans", "\tfont-family: \"O'Neil Sans\";"},
        {"a'b'c", "\tfont-family: \"a'b'c\";"},
        {"It's", "\tfont-family: \"It's\";"},
        {"Plain", "\tfont-family: 'Plain';"},
        {"Say \"hi\"", "\tfont-family: 'Say \"hi\"';"},
        {"'Quoted'", "\tfont-family: 'Quoted';"},  // the Declaration drops one pair of surrounding quotes
    };
    for (const auto& c : cases) {
        const MemoryResult result = exportToMemory(
            blockOf({RecordBuilder("C", rec::kStyleCharacter).charFlags(rec::kCharFontName).fontName(c.stored)}));
        ASSERT_EQ(result.code, 0);
        // Compares the entire text, so the rule head, the line ends and the quote characters are
        // all checked exactly as written.
        EXPECT_EQ(result.text, std::string("C {\r\n") + c.line + "\r\n}\r\n") << c.stored;
    }
}

}  // namespace
}  // namespace cssfilter::test

// The definitions a sheet makes, as the first pass collects them: views of the sheet where
// its bytes stand unchanged, copies where the scanner changed them, the same values either way.
#include "css/reader/custom_properties.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/chars.h"
#include "common/text.h"
#include "css/reader/reader_internal.h"
#include "css/reader/var_substitution.h"
#include "reader_test_support.h"

namespace cssfilter {
namespace {

bool liesIn(std::string_view piece, std::string_view text) {
    return piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size();
}

enum class Kept { View, Copy, Absent };

TEST(CustomProperties, ValuesAsWrittenWhetherViewedOrCopied) {
    struct Case {
        const char* what;
        std::string sheet;
        const char* scope;
        const char* name;
        const char* value;
        Kept kept;
    };
    const std::string longComment = "/*" + std::string(300, 'x') + "*/";
    const std::vector<Case> cases = {
        {"plain, trimmed", ":root{ --a :  red  ;--b:blue}", ":root", "--a", "red", Kept::View},
        {"the last of a block", ":root{--a:red;--b:blue}", ":root", "--b", "blue", Kept::View},
        {"!important removed", "p{--a: 1px solid ! important}", "p", "--a", "1px solid", Kept::View},
        {"nested var() kept as written", "p{--a:var(--b, var(--c, 1px))}", "p", "--a", "var(--b, var(--c, 1px))",
         Kept::View},
        {"lines of a block", ".x {\n  --a: #fff;\n\t--b: 0 0 1px rgba(0,0,0,.5);\n}", ".x", "--b",
         "0 0 1px rgba(0,0,0,.5)", Kept::View},
        {"a comment inside the value", "p{--a:red/*x*/ green}", "p", "--a", "red green", Kept::Copy},
        {"a comment that joins words", "p{--a:1px/*x*/solid}", "p", "--a", "1pxsolid", Kept::Copy},
        {"a line break inside the value", "p{--a:1px\n  solid}", "p", "--a", "1px   solid", Kept::Copy},
        {"a tab inside the value", "p{--a:1px\tsolid}", "p", "--a", "1px solid", Kept::Copy},
        {"a control byte inside the value", std::string("p{--a:re\x01" "d}"), "p", "--a", "red", Kept::Copy},
        {"after a comment earlier in the block", "p{color:red/* a comment */;--a:blue}", "p", "--a", "blue",
         Kept::View},
        {"after a comment between name and value", "p{--a/*x*/:blue}", "p", "--a", "blue", Kept::View},
        {"after a long comment", "p{color:red" + longComment + ";--a:blue}", "p", "--a", "blue", Kept::Copy},
        {"a comment at the start of the block", "p{/*x*/--a:blue}", "p", "--a", "blue", Kept::View},
        {"an empty value", "p{--a: ;}", "p", "--a", "", Kept::View},
        {"the last definition wins", "p{--a:1} p{--a:2;--a:3}", "p", "--a", "3", Kept::View},
        {"each selector of a list", ":root, [data-theme=x]{--a:red}", "[data-theme=x]", "--a", "red", Kept::View},
        {"a state rule is its own scope", ".b:hover{--a:red}", ".b:hover", "--a", "red", Kept::View},
        {"not another scope", ".b:hover{--a:red}", ".b", "--a", "", Kept::Absent},
        {"names are case-sensitive", "p{--A:red}", "p", "--a", "", Kept::Absent},
        {"inside an at-rule nothing counts", "@media print{p{--a:red}} p{--b:1}", "p", "--a", "", Kept::Absent},
        {"after an at-rule", "@media print{p{--a:red}} p{--b:1}", "p", "--b", "1", Kept::View},
        {"without a colon nothing is defined", "p{--a}", "p", "--a", "", Kept::Absent},
        {"a selector list over lines", ".a,\n\t.b\n{--a:red}", ".b", "--a", "red", Kept::View},
        {"a selector after a comment", "/*x*/.a{--a:red}", ".a", "--a", "red", Kept::View},
        {"a selector that holds a comment", ".a/*x*/,.b{--a:red}", ".b", "--a", "red", Kept::View},
        {"a selector after a stray semicolon", "x; .a{--a:red}", ".a", "--a", "red", Kept::View},
        {"a name and value on lines of their own", "p{\n--a\n:\nred\n}", "p", "--a", "red", Kept::View},
        {"a line break inside the value of a later block", "p{--b:1} .c{--a:1px\r\nsolid}", ".c", "--a",
         "1px  solid", Kept::Copy},
    };
    for (const Case& c : cases) {
        reader::CustomProperties properties;
        properties.collect(c.sheet);
        const std::optional<std::string_view> value = properties.find(c.scope, c.name);
        if (c.kept == Kept::Absent) {
            EXPECT_FALSE(value.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(value.has_value()) << c.what;
        EXPECT_EQ(*value, c.value) << c.what;
        if (!value->empty()) {
            EXPECT_EQ(liesIn(*value, c.sheet), c.kept == Kept::View) << c.what;
        }
    }
}

TEST(CustomProperties, ViewedAndCopiedValuesResolveAlike) {
    struct Case {
        const char* what;
        std::string sheet;
        const char* rules;
    };
    const std::string longComment = "/*" + std::string(300, 'x') + "*/";
    const std::vector<Case> cases = {
        {"as it stands", ":root{--c:#123456} p{color:var(--c)}", "S::root{} | S:p{color:#123456}"},
        {"on lines of its own", ":root{\n\t--c:\n  #123456\n}\np{color:var(--c)}", "S::root{} | S:p{color:#123456}"},
        {"after a comment", ":root{/*x*/--c:/*y*/#123456} p{color:var(--c)}", "S::root{} | S:p{color:#123456}"},
        {"a comment inside", ":root{--c:#12/*x*/3456} p{color:var(--c)}", "S::root{} | S:p{color:#123456}"},
        {"after a long comment", ":root{color:red" + longComment + ";--c:#123456} p{color:var(--c)}",
         "S::root{color:red} | S:p{color:#123456}"},
        {"!important", ":root{--c:#123456 !important} p{color:var(--c)}", "S::root{} | S:p{color:#123456}"},
        {"nested, the inner one copied", ":root{--b:#12/**/3456;--c:var(--b, red)} p{color:var(--c)}",
         "S::root{} | S:p{color:#123456}"},
        {"each scope its own", ".a{--c:#111111} .b{--c:#22/**/2222} .a, .b{color:var(--c)}",
         "D:.a{} | D:.b{} | D:.a{color:#111111} | D:.b{color:#222222}"},
    };
    for (const Case& c : cases) EXPECT_EQ(test::readSheet(c.sheet).rules, c.rules) << c.what;
}

TEST(CustomProperties, DefinedTextsAreCopies) {
    reader::CustomProperties properties;
    {
        std::string scope = ".a";
        std::string name = "--a";
        std::string value = "red";
        properties.define(scope, name, value);
        properties.define(scope, name, "blue");
        scope.assign("xx");
        name.assign("xxx");
    }
    EXPECT_EQ(properties.find(".a", "--a").value_or("(none)"), "blue");
    EXPECT_EQ(properties.size(), 1u);
}

// Copies of every size, from the pool's small blocks to texts larger than a block and than
// the pieces its regions are cut into, read back as they were given.
TEST(CustomProperties, CopiedTextsOfEverySizeReadBack) {
    reader::CustomProperties properties;
    const size_t sizes[] = {1, 30, 5000, 16 * 1024 - 1, 16 * 1024 + 1, 70 * 1024, 300 * 1024};
    std::vector<std::string> values;
    for (int round = 0; round < 6; ++round) {
        for (const size_t size : sizes) {
            const auto fill = static_cast<char>('a' + values.size() % 26);
            values.push_back(std::string(size, fill) + std::to_string(values.size()));
            properties.define(".s" + std::to_string(values.size() % 5), "--n" + std::to_string(values.size()),
                              values.back());
        }
    }
    ASSERT_EQ(properties.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(properties.find(".s" + std::to_string((i + 1) % 5), "--n" + std::to_string(i + 1)).value_or("(none)"),
                  values[i])
            << i;
    }
}

TEST(CustomProperties, ManyScopesAndNamesStayApart) {
    // Enough of both to grow each index several times.
    std::string sheet;
    for (int s = 0; s < 300; ++s) {
        sheet += ".s" + std::to_string(s) + "{";
        for (int n = 0; n < 20; ++n) sheet += "--n" + std::to_string(n) + ":" + std::to_string(s * 100 + n) + ";";
        sheet += "}";
    }
    reader::CustomProperties properties;
    properties.collect(sheet);
    EXPECT_EQ(properties.size(), 300u * 20u);
    for (int s = 0; s < 300; s += 7) {
        for (int n = 0; n < 20; n += 3) {
            const std::string scope = ".s" + std::to_string(s);
            EXPECT_EQ(properties.find(scope, "--n" + std::to_string(n)).value_or("(none)"),
                      std::to_string(s * 100 + n));
        }
    }
    EXPECT_FALSE(properties.find(".s1", "--n20").has_value());
    EXPECT_EQ(properties.scopeOf(".s300"), reader::CustomProperties::kNoScope);
}

// A group of few definitions that lie together is searched in place, a larger or scattered
// one by an index of its own: against a plain map of the sheet in source order, groups of
// every size around the change, grown by later blocks of their own selector, shared by lists.
TEST(CustomProperties, GroupsOfEverySizeFindTheLastDefinitionInSourceOrder) {
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    constexpr int kScopes = 40;
    constexpr int kNames = 40;
    std::map<std::pair<int, int>, std::string> expected;
    std::string sheet;
    for (int block = 0; block < 600; ++block) {
        std::vector<int> scopes = {static_cast<int>(next(kScopes))};
        if (next(4) == 0) {
            for (uint32_t more = 1 + next(3); more > 0; --more) scopes.push_back(static_cast<int>(next(kScopes)));
        }
        for (size_t i = 0; i < scopes.size(); ++i) sheet += (i ? ", .s" : ".s") + std::to_string(scopes[i]);
        sheet += "{";
        // Sizes from one to well past the largest searched in place, a few of them large.
        const uint32_t count = next(8) == 0 ? 10 + next(30) : 1 + next(12);
        for (uint32_t d = 0; d < count; ++d) {
            const int name = static_cast<int>(next(kNames));
            const std::string value = std::to_string(block) + "." + std::to_string(d);
            sheet += "--n" + std::to_string(name) + ":" + value + ";";
            for (const int scope : scopes) expected[{scope, name}] = value;
        }
        sheet += "color:red}\n";
    }
    reader::CustomProperties properties;
    properties.collect(sheet);
    for (int scope = 0; scope < kScopes; ++scope) {
        for (int name = 0; name < kNames; ++name) {
            const auto known = expected.find({scope, name});
            const std::optional<std::string_view> found =
                properties.find(".s" + std::to_string(scope), "--n" + std::to_string(name));
            if (known == expected.end()) {
                EXPECT_FALSE(found.has_value()) << scope << " " << name;
            } else {
                EXPECT_EQ(found.value_or("(none)"), known->second) << scope << " " << name;
            }
        }
    }
}

// Scopes whose groups are the same in the same order share their last link, however many
// selectors the block lists: a few are matched by looking, many by an index.
TEST(CustomProperties, ScopesOfTheSameGroupsShareALinkInListsLongAndShort) {
    for (const int listed : {3, 7, 8, 9, 40, 300}) {
        std::string sheet;
        // Half the scopes have a group of their own first; the rest have none before the lists.
        for (int s = 0; s < listed; s += 2) sheet += ".s" + std::to_string(s) + "{--own:" + std::to_string(s) + "}";
        std::string list;
        for (int s = 0; s < listed; ++s) list += (s ? ", .s" : ".s") + std::to_string(s);
        // Named twice in one list, a scope takes the block once.
        sheet += list + ", .s0{--x:1}" + list + "{--y:2}";
        reader::CustomProperties properties;
        properties.collect(sheet);
        const size_t own = static_cast<size_t>((listed + 1) / 2);
        // One link for each own group; in each list one for each scope with its own group
        // and one shared by all the others.
        EXPECT_EQ(properties.links(), own + 2 * (own + 1)) << listed;
        const uint32_t unowned = properties.lastLinkOf(properties.scopeOf(".s1"));
        for (int s = 0; s < listed; ++s) {
            const std::string scope = ".s" + std::to_string(s);
            const uint32_t link = properties.lastLinkOf(properties.scopeOf(scope));
            EXPECT_EQ(link == unowned, s % 2 == 1) << listed << " " << scope;
            EXPECT_EQ(properties.groupsFrom(link), s % 2 == 0 ? 3u : 2u) << listed << " " << scope;
            EXPECT_EQ(properties.find(scope, "--x").value_or("(none)"), "1") << listed << " " << scope;
            EXPECT_EQ(properties.find(scope, "--y").value_or("(none)"), "2") << listed << " " << scope;
            EXPECT_EQ(properties.find(scope, "--own").has_value(), s % 2 == 0) << listed << " " << scope;
        }
    }
}

// The block chunk the scanner collects from the first rule of a sheet, which must end at the
// "}" at `end` (after the "{" at `from` - 1) and hold the bytes up to it as written, with
// white space made spaces.
std::string expectBlockScannedTo(const std::string& sheet, size_t from, size_t end, const std::string& what) {
    reader::ReaderState state;
    state.input = sheet;
    reader::nextChunk(state);
    EXPECT_EQ(state.scanState, reader::ScanState::SelectorChunk) << what;
    reader::nextChunk(state);
    EXPECT_EQ(state.scanState, reader::ScanState::BlockChunk) << what;
    EXPECT_EQ(state.position, end + 1) << what;
    std::string written(sheet.substr(from, end - from));
    for (char& c : written)
        if (isSpaceByte(static_cast<unsigned char>(c))) c = ' ';
    EXPECT_EQ(trimLeading(state.chunk.view()), trimLeading(written)) << what;
    return std::string(state.chunk.view());
}

// The first pass steps over a block it finds inert without collecting it: that is sound only
// where the scanner would collect it as written, end it at the same "}", and find in it no
// declaration the pass reads. Both forms of the test must agree, at every place in the
// sixteen- and thirty-two-byte steps.
void expectInertBlockAsScanned(const std::string& sheet, bool inert, const std::string& what) {
    const size_t from = sheet.find('{') + 1;
    const size_t end = reader::inertBlockEnd(sheet, from);
    EXPECT_EQ(end, reader::inertBlockEndBytewise(sheet, from)) << what;
    EXPECT_EQ(end != std::string_view::npos, inert) << what;
    if (end == std::string_view::npos) return;
    const std::string collected = expectBlockScannedTo(sheet, from, end, what);
    const std::string_view chunk = collected;
    for (size_t start = 0; start <= chunk.size();) {
        size_t stop = chunk.find(';', start);
        if (stop == std::string_view::npos) stop = chunk.size();
        const std::string_view text = chunk.substr(start, stop - start);
        start = stop + 1;
        EXPECT_FALSE(reader::definesCustomProperty(text)) << what;
        const size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            EXPECT_FALSE(equalsIgnoreAsciiCase(trimTrailing(trimLeading(text.substr(0, colon))), "font-size"))
                << what;
        }
    }
}

TEST(CustomProperties, InertBlocksAreThoseTheScannerCollectsAsWrittenAndThatDefineNothing) {
    struct Piece {
        const char* text;
        bool inert;
    };
    const Piece pieces[] = {
        {"color:red", true},
        {"color:var(--a)", true},
        {"margin-left:1px;padding-SIZE:2px", true},
        {"x:a--b", true},
        {"\tcolor:\n red\r", true},
        {"\xC3\xA9:1", true},
        {"--a:1", false},
        {" \t--a:1", false},
        {"--a", false},
        {"font-size:2pt", false},
        {"FONT-Size : 2pt", false},
        {"x:font-size", false},
        {"fOnT-SiZE:2pt", false},
        {"font-sizx:1", true},
        {"font_size:1", true},
        {"font-siz:1", true},
        {"gont-size:1", true},
        {"fonu-size:1", true},
        {"font-sjze:1", true},
        {"\xC6ont-size:1", true},
        {"/*}*/", false},
        {"a:b/c", false},
        {"<!--", false},
        {"-->", false},
        {"a:b>c", false},
        {"a:\x01", false},
        {"a:\x7F", false},
    };
    for (const Piece& piece : pieces) {
        for (size_t lead = 0; lead < 72; ++lead) {
            // The piece after a declaration, so that it starts one of its own.
            const std::string before = lead == 0 ? "" : std::string(lead - 1, 'a') + ";";
            const std::string sheet = ".s{" + before + piece.text + ";b:c}" + std::string(lead % 20, 'z') + "p{}";
            expectInertBlockAsScanned(sheet, piece.inert, sheet);
        }
        expectInertBlockAsScanned(std::string("p{") + piece.text + "}", piece.inert, piece.text);
    }
    // A "}" ends the block, whatever comes after it.
    expectInertBlockAsScanned("p{a:b}--c:d;font-size:1pt/*" + std::string(40, 'x'), true, "after the block");
    // No "}": the block runs to the end of the text and is read as usual.
    expectInertBlockAsScanned("p{a:b" + std::string(40, 'x'), false, "unclosed");
}

// The first pass reads a block where it stands when the scanner would collect it as
// written, save that white space is made a space: the "}" it finds must be the scanner's,
// and the bytes up to it the chunk's. Both forms agree at every place in the sixteen- and
// thirty-two-byte steps.
void expectPlainBlockAsScanned(const std::string& sheet, bool plain, const std::string& what) {
    const size_t from = sheet.find('{') + 1;
    const size_t end = reader::plainBlockEnd(sheet, from);
    EXPECT_EQ(end, reader::plainBlockEndBytewise(sheet, from)) << what;
    EXPECT_EQ(end != std::string_view::npos, plain) << what;
    if (end == std::string_view::npos) return;
    expectBlockScannedTo(sheet, from, end, what);
    // A plain block's white space other than spaces, which its definitions are copied for:
    // the block's own, none of what comes after it.
    bool white = false;
    for (size_t p = from; p < end; ++p) white = white || (isSpaceByte(static_cast<unsigned char>(sheet[p])) && sheet[p] != ' ');
    bool fast = !white;
    bool bytewise = !white;
    EXPECT_EQ(reader::plainBlockEnd(sheet, from, fast), end) << what;
    EXPECT_EQ(reader::plainBlockEndBytewise(sheet, from, bytewise), end) << what;
    EXPECT_EQ(fast, white) << what;
    EXPECT_EQ(bytewise, white) << what;
}

TEST(CustomProperties, PlainBlocksAreThoseTheScannerCollectsAsWritten) {
    struct Piece {
        const char* text;
        bool plain;
    };
    const Piece pieces[] = {
        {"color:red", true},
        {"--a:1;font-size:2pt", true},
        {"\t--a:\n red\r\f\v", true},
        {"--a:b\n", true},
        {"--a:b c", true},
        {"\r", true},
        {"--a:{x}", true},
        {"@x;--a:b", true},
        {"\xC3\xA9:1", true},
        {"--a:1/*x*/", false},
        {"a:b/c", false},
        {"<!--", false},
        {"-->", false},
        {"--a:b>c", false},
        {"a:\x01", false},
        {"a:\x1F", false},
        {"a:\x7F", false},
    };
    for (const Piece& piece : pieces) {
        for (size_t lead = 0; lead < 72; ++lead) {
            const std::string before = lead == 0 ? "" : std::string(lead - 1, 'a') + ";";
            const std::string sheet = ".s{" + before + piece.text + ";b:c}" + std::string(lead % 20, 'z') + "p{}";
            expectPlainBlockAsScanned(sheet, piece.plain, sheet);
        }
        expectPlainBlockAsScanned(std::string("p{") + piece.text + "}", piece.plain, piece.text);
    }
    expectPlainBlockAsScanned("p{--a:b}/*" + std::string(40, 'x'), true, "a comment after the block");
    for (size_t lead = 0; lead < 72; ++lead) {
        expectPlainBlockAsScanned("p{" + std::string(lead, 'a') + "}\n\t" + std::string(lead % 40, 'x'), true,
                                  "white space after the block");
    }
    expectPlainBlockAsScanned("p{--a:b" + std::string(40, 'x'), false, "unclosed");
}

// The same for a selector, which the pass copies only when its block defines something: where
// it finds one plain, the scanner collects it as written and ends it at the same "{".
void expectPlainSelectorAsScanned(const std::string& sheet, size_t from, bool plain, const std::string& what) {
    const size_t end = reader::plainSelectorEnd(sheet, from);
    EXPECT_EQ(end, reader::plainSelectorEndBytewise(sheet, from)) << what;
    EXPECT_EQ(end != std::string_view::npos, plain) << what;
    if (end == std::string_view::npos) return;
    reader::ReaderState state;
    state.input = sheet;
    state.position = from;
    reader::nextChunk(state);
    ASSERT_EQ(state.scanState, reader::ScanState::SelectorChunk) << what;
    EXPECT_EQ(state.position, end + 1) << what;
    std::string written(sheet.substr(from, end - from));
    for (char& c : written)
        if (isSpaceByte(static_cast<unsigned char>(c))) c = ' ';
    EXPECT_EQ(state.chunk.view(), written) << what;
}

TEST(CustomProperties, PlainSelectorsAreThoseTheScannerCollectsAsWritten) {
    struct Piece {
        const char* text;
        bool plain;
    };
    const Piece pieces[] = {
        {".a", true},
        {"ul > li + p ~ b", true},
        {".a,\n\t.b:hover::before", true},
        {"a}b", true},
        {"[data-x=\"y\"]", true},
        {"\xC3\xA9-x", true},
        {"", true},
        {".a/*x*/", false},
        {".a/b", false},
        {"a<b", false},
        {"<!-- a", false},
        {"a --> b", false},
        {".a--b", false},
        {"@media x", false},
        {"a;b", false},
        {"a\x01", false},
        {"a\x7F", false},
    };
    for (const Piece& piece : pieces) {
        for (size_t lead = 0; lead < 72; ++lead) {
            const std::string before = std::string(lead, 'a');
            const std::string sheet = "x{}" + before + piece.text + "{b:c}" + std::string(lead % 20, 'z') + "p{}";
            expectPlainSelectorAsScanned(sheet, 3, piece.plain, sheet);
        }
        expectPlainSelectorAsScanned(std::string(piece.text) + "{}", 0, piece.plain, piece.text);
    }
    expectPlainSelectorAsScanned(".a" + std::string(40, 'x'), 0, false, "no block");
}

// A piece read as written is copied when it holds a byte the scanner would change; the fast
// form reads past the piece within the text it lies in, and never past that.
TEST(CustomProperties, ControlBytesAreFoundAtEveryPlaceAndLength) {
    for (const char control : {'\x01', '\t', '\n', '\x1F', '\x7F'}) {
        for (size_t size = 0; size < 40; ++size) {
            for (size_t at = 0; at <= size; ++at) {
                std::string text(size, 'a');
                if (at < size) text[at] = control;
                for (const size_t after : {size_t{0}, size_t{1}, size_t{20}}) {
                    // A control byte just past the piece is not the piece's.
                    const std::string within = text + std::string(after, control);
                    const std::string_view piece = std::string_view(within).substr(0, size);
                    EXPECT_EQ(reader::holdsControlByte(within, piece), at < size) << size << " " << at;
                    EXPECT_EQ(reader::holdsControlByteBytewise(piece), at < size) << size << " " << at;
                }
            }
        }
    }
    EXPECT_FALSE(reader::holdsControlByte("a b\xC3\xA9", "a b\xC3\xA9"));
}

// A text read as written is copied with its white space made spaces, as the scanner makes
// it: both forms agree with every white space byte, a control byte and a high byte at every
// place of the sixteen-byte steps and the bytes after them, into a buffer longer or shorter.
TEST(CustomProperties, WhiteSpaceIsMadeASpaceAtEveryPlaceAndLength) {
    for (const char c : {'\t', '\n', '\x0B', '\x0C', '\r', ' ', '\x08', '\x0E', '\x1F', '\x7F', '\xA0', '\xE9'}) {
        const bool white = isSpaceByte(static_cast<unsigned char>(c));
        for (size_t size = 0; size < 40; ++size) {
            for (size_t at = 0; at <= size; ++at) {
                std::string text(size, 'a');
                if (at < size) text[at] = c;
                std::string expected(text);
                if (at < size && white) expected[at] = ' ';
                for (const size_t before : {size_t{0}, size_t{3}, size_t{64}}) {
                    std::string fast(before, 'z');
                    std::string plain(before, 'z');
                    reader::assignSpaced(fast, text);
                    reader::assignSpacedBytewise(plain, text);
                    EXPECT_EQ(fast, expected) << size << " " << at << " " << int(c);
                    EXPECT_EQ(plain, expected) << size << " " << at << " " << int(c);
                }
            }
        }
    }
}

// Whether a sheet needs its definitions read first: both forms of the test agree, with the
// word at every place in the sixteen-byte steps and in the bytes after the last of them.
TEST(CustomProperties, ASheetNeedsItsDefinitionsWhenItSaysVarOrRemInAnyCase) {
    struct Piece {
        const char* text;
        bool needs;
    };
    const Piece pieces[] = {
        {"var(", true},   {"VAR(", true},   {"vAr(", true},   {"rem", true},    {"REM", true},
        {"rEm", true},    {"1.5rem", true}, {"premium", true}, {"var (", false}, {"va r(", false},
        {"var", false},   {"re m", false},  {"ar(", false},   {"vbr(", false},
        // A backspace is "(" with the bit that makes a letter small: only letters take either case.
        {"var\x08", false},
    };
    for (const Piece& piece : pieces) {
        for (size_t lead = 0; lead < 40; ++lead) {
            for (const size_t trail : {size_t{0}, size_t{1}, size_t{3}, size_t{17}}) {
                const std::string text = std::string(lead, 'x') + piece.text + std::string(trail, 'x');
                EXPECT_EQ(reader::needsSheetDefinitions(text), piece.needs) << text;
                EXPECT_EQ(reader::needsSheetDefinitionsBytewise(text), piece.needs) << text;
            }
        }
    }
    EXPECT_FALSE(reader::needsSheetDefinitions(std::string(1000, 'x') + "va"));
}

TEST(CustomProperties, TheRootFontSize) {
    struct Case {
        const char* sheet;
        double points;
    };
    const Case cases[] = {
        {":root{font-size:10pt}", 10},
        {"html{FONT-SIZE : 20px}", 15},
        {":root, .x{font-size:150%}", 18},
        {"p{font-size:10pt}", 12},
        {":root{font-size:10pt} html{font-size:larger}", 12},
        {"@media print{:root{font-size:10pt}}", 12},
        {":root{--a:1;font-size:2em}", 24},
        // Names after white space of every kind, and declarations that only look like one.
        {":root{color:red;\n\tFont-Size :10pt}", 10},
        {":root{\r\n--a:1;\x0c font-size:8pt;-font-size:9pt}", 8},
        {":root{ f ; -x:1; font-size; font:9pt}", 12},
        {":root{font-size:10pt;font-sizes:20pt;f:30pt}", 10},
    };
    for (const Case& c : cases) {
        reader::CustomProperties properties;
        properties.collect(c.sheet);
        EXPECT_DOUBLE_EQ(properties.rootFontPoints(), c.points) << c.sheet;
    }
}

// Comments before a selector are passed over where the first pass finds them; a sheet with
// them defines what the same sheet defines without them, and one left open hides the rest.
TEST(CustomProperties, CommentsBeforeASelectorHideNothingOfItsBlock) {
    struct Case {
        const char* sheet;
        const char* selector;
        std::optional<std::string_view> value;  // of --x
    };
    const Case cases[] = {
        {"/*a*/:root{--x:1}", ":root", "1"},
        {"/*a*/ \n\t/*b*/\r\n:root{--x:1}", ":root", "1"},
        {"/*a*//*b*/.a , :root{--x:1}", ":root", "1"},
        {"/*a*/.a , :root{--x:1}", ".a", "1"},
        {"/* { } ; @ */:root{--x:1}", ":root", "1"},
        {"/*/ */:root{--x:1}", ":root", "1"},
        {"/***/:root{--x:1}", ":root", "1"},
        {"/*/:root{--x:1}", ":root", std::nullopt},
        {":root{--x:1} /*a*/ :root{--x:2}", ":root", "2"},
        {"/*a*/{--x:1} :root{--x:2}", ":root", "2"},
        {"/*a*/ {--x:1}", "", std::nullopt},
        {"/*a*/ .a /*b*/, :root{--x:1}", ":root", "1"},
        {"/*a*/<!-- :root{--x:1}", ":root", "1"},
        {"/*a*/ --> :root{--x:1}", ":root", "1"},
        {"/*a*/@media print{:root{--x:1}} :root{--x:2}", ":root", "2"},
        {"/*a*/@font-face{--x:1}", "@font-face", std::nullopt},
        {"/*a*/ :root{--x:1}/*b*/", ":root", "1"},
        {":root{--x:1}/*b*/", ":root", "1"},
        {":root{--x:1} /*b", ":root", "1"},
        {"/*a*/ :root\x01{--x:1}", ":root", "1"},
    };
    for (const Case& c : cases) {
        reader::CustomProperties properties;
        properties.collect(c.sheet);
        EXPECT_EQ(properties.find(c.selector, "--x"), c.value) << c.sheet;
    }
}

TEST(CustomProperties, OnlyABlockThatDefinesMakesItsSelectorsAScope) {
    reader::CustomProperties properties;
    properties.collect(":root, .a{font-size:10pt} .b{color:red;--x:1} .c{--y}");
    EXPECT_DOUBLE_EQ(properties.rootFontPoints(), 10);
    EXPECT_EQ(properties.scopeOf(":root"), reader::CustomProperties::kNoScope);
    EXPECT_EQ(properties.scopeOf(".a"), reader::CustomProperties::kNoScope);
    EXPECT_EQ(properties.scopeOf(".c"), reader::CustomProperties::kNoScope);
    ASSERT_NE(properties.scopeOf(".b"), reader::CustomProperties::kNoScope);
    EXPECT_EQ(properties.scopeText(properties.scopeOf(".b")), ".b");
}

TEST(CustomProperties, AResolverMovedToAnotherStyleSeesWhatAFreshOneSees) {
    const std::string sheet =
        ":root{--c:red;--d:var(--c)} .btn{--c:blue} .btn:hover{--e:var(--d)} .nav .link{--c:green} .x{--c:var(--c)}";
    reader::CustomProperties properties;
    properties.collect(sheet);
    const char* styles[] = {".btn:hover", "p", ".nav .link:focus", ".btn", ".x", ".btn:hover", ".nav .link"};
    const char* values[] = {"var(--c)", "var(--d)", "var(--e, none)", "var(--c) var(--d)"};
    size_t budget = size_t{1} << 20;
    reader::VarResolver moved(properties, "body", budget);
    for (const char* style : styles) {
        moved.rescope(style);
        reader::VarResolver fresh(properties, style, budget);
        for (const char* value : values) {
            std::string a;
            std::string b;
            VarFailure whyA = VarFailure::None;
            VarFailure whyB = VarFailure::None;
            const bool doneA = moved.substitute(value, a, nullptr, whyA);
            const bool doneB = fresh.substitute(value, b, nullptr, whyB);
            EXPECT_EQ(doneA, doneB) << style << " " << value;
            EXPECT_EQ(a, b) << style << " " << value;
            EXPECT_EQ(whyA, whyB) << style << " " << value;
        }
    }
    std::string out;
    VarFailure why = VarFailure::None;
    moved.rescope(".btn:hover");
    ASSERT_TRUE(moved.substitute("var(--c) var(--e)", out, nullptr, why));
    EXPECT_EQ(out, "blue red");
    moved.rescope(".nav .link:focus");
    ASSERT_TRUE(moved.substitute("var(--c)", out, nullptr, why));
    EXPECT_EQ(out, "green");
    moved.rescope(".x");
    EXPECT_FALSE(moved.substitute("var(--c)", out, nullptr, why));
    EXPECT_EQ(why, VarFailure::Cycle);
}

}  // namespace
}  // namespace cssfilter

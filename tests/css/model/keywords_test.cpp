/*
 * Tests the lookups between names and ids for CSS properties and value keywords. The two .inc
 * lists are expanded here into plain arrays of name and id, and these serve as the reference for
 * the library's lookups. The tests take real names, hand-picked ids and large numbers of near
 * misses, and compare the results with the arrays, with a linear search, or with the exact lookup
 * of the lowered text. Properties count from 0 and have -1 for unknown, while keywords count from
 * 1 and have 0 for none.
 */
#include "css/model/keywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace cssfilter {
namespace {

// One line of a reference array. The id is an int so that property and value ids fit the same
// type.
struct NamedId {
    const char* name;
    int id;
};

// X turns each line of the list into a name and its constant and drops the other columns. The
// array keeps the list's order, which the id and sorting checks below depend on. X is undefined
// afterwards so that the next array can give it another shape.
constexpr NamedId kPropertyNames[] = {
#define X(name, ident, initial, inherited) {name, prop::ident},
#include "css/model/property_list.inc"
#undef X
};

constexpr NamedId kValueNames[] = {
#define X(name, ident) {name, val::ident},
#include "css/model/value_list.inc"
#undef X
};

// Changes only ASCII letters, by their fixed distance of 32, so the result doesn't depend on the
// locale and hyphens, digits and high bytes stay as they are.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return text;
}

// An id is also the row's position, so a property inserted in the middle of the list moves the id
// of every later one. The test goes from name to row, from name to id in three spellings, and from
// id back to name.
TEST(PropertyTable, EveryNameFindsItsIdInAnyCase) {
    ASSERT_EQ(std::size(kPropertyNames), static_cast<size_t>(kPropertyCount));
    for (size_t i = 0; i < std::size(kPropertyNames); ++i) {
        const char* name = kPropertyNames[i].name;
        SCOPED_TRACE(name);
        EXPECT_EQ(kPropertyNames[i].id, static_cast<int>(i));
        const PropertyRow* row = lookupProperty(name, std::strlen(name));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, kPropertyNames[i].id);
        EXPECT_STREQ(row->name, name);
        // A property without an initial value has an empty string here, so readers of the row need
        // no null check.
        ASSERT_NE(row->initial, nullptr);
        EXPECT_EQ(propertyIdOf(name), kPropertyNames[i].id);
        EXPECT_EQ(propertyIdOf(upper(name).c_str()), kPropertyNames[i].id);
        EXPECT_EQ(propertyIdOf(std::string_view(upper(name))), kPropertyNames[i].id);
        // lookupProperty takes the lower-case spelling only; folding the case is the work of
        // propertyIdOf.
        EXPECT_EQ(lookupProperty(upper(name).c_str(), std::strlen(name)), nullptr);
        EXPECT_STREQ(propertyNameOf(static_cast<PropertyId>(i)), name);
    }
}

// propertyIdOf lowers and hashes in one pass: it must give what lookupProperty gives for the
// lowered name, for near misses of every name (one byte changed at each place) too.
TEST(PropertyTable, NameOfAnyCaseAgreesWithTheLookupOfItsLowerCase) {
    for (const NamedId& entry : kPropertyNames) {
        const std::string name = entry.name;
        for (size_t at = 0; at < name.size(); ++at) {
            // The bytes are a lower-case letter, a capital that must be folded, two characters
            // that have no case, and a byte above ASCII. Where the replacement equals the byte
            // already there, the name is unchanged and must still be found.
            for (const char replacement : {'a', 'Z', '-', '0', '\x80'}) {
                std::string changed = name;
                changed[at] = replacement;
                std::string lowered = changed;
                for (char& c : lowered)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
                const PropertyRow* row = lookupProperty(lowered.data(), lowered.size());
                // The expected id comes from the exact lookup, with one more condition:
                // propertyIdOf answers unknown for a text whose first byte is no letter, whatever
                // the table would say.
                const PropertyId expected =
                    row != nullptr && (lowered[0] >= 'a' && lowered[0] <= 'z') ? static_cast<PropertyId>(row->id)
                                                                                : kUnknownProperty;
                EXPECT_EQ(propertyIdOf(std::string_view(changed)), expected) << changed;
            }
        }
    }
}

// The order is that of strcmp, in which a hyphen comes before the letters and a shorter name
// before its extensions. Demanding strictly less also rules out duplicates.
TEST(PropertyTable, NamesAreInByteOrder) {
    for (size_t i = 1; i < std::size(kPropertyNames); ++i) {
        EXPECT_LT(std::strcmp(kPropertyNames[i - 1].name, kPropertyNames[i].name), 0) << kPropertyNames[i].name;
    }
}

// The ids are written as numbers on purpose. The checks against the arrays follow the list when it
// changes, whereas these rows fail as soon as an id moves. The misses sit close to real names: a
// blank at either end, a letter too many or too few, and a high byte after a full name.
TEST(PropertyTable, IdsAtTheEndsAndUnknownNames) {
    struct Case {
        const char* name;
        PropertyId id;
    };
    const Case cases[] = {
        {"background", 0},
        {"background-attachment", 1},
        {"background-color", 2},
        {"BACKGROUND-COLOR", 2},
        {"Background-Color", 2},
        {"border-spacing", 21},
        {"color", 32},
        {"display", 38},
        {"font-family", 42},
        {"top", 94},
        {"width", 100},
        {"word-spacing", 101},
        {"z-index", 102},
        {"Z-INDEX", 102},
        {"foo", kUnknownProperty},
        {"", kUnknownProperty},
        {"to", kUnknownProperty},
        {"color ", kUnknownProperty},
        {" color", kUnknownProperty},
        {"background-attachmentx", kUnknownProperty},
        {"background-attachment-and-more", kUnknownProperty},
        {"backgrounc", kUnknownProperty},
        {"colour", kUnknownProperty},
        {"z-indeX\xC4", kUnknownProperty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(propertyIdOf(c.name), c.id) << c.name;
        EXPECT_EQ(propertyIdOf(std::string_view(c.name)), c.id) << c.name;
    }
    // A null pointer is allowed and means unknown. The cast selects the const char* overload.
    EXPECT_EQ(propertyIdOf(static_cast<const char*>(nullptr)), kUnknownProperty);
    EXPECT_NE(propertyIdOf("background"), kUnknownProperty);
}

TEST(PropertyTable, LookupIsExactAndHonoursLengthGates) {
    EXPECT_EQ(lookupProperty("BACKGROUND-COLOR", 16), nullptr);
    ASSERT_NE(lookupProperty("top", 3), nullptr);
    // With length 2 only "to" is seen, so the p that follows in memory must not help the match.
    EXPECT_EQ(lookupProperty("top", 2), nullptr);
    EXPECT_EQ(lookupProperty("background-attachment", 20), nullptr);
    // A null text is refused even when the length claims five bytes.
    EXPECT_EQ(lookupProperty(nullptr, 5), nullptr);
    // The length bounds the comparison: no terminating NUL is needed.
    const char unterminated[] = {'c', 'o', 'l', 'o', 'r', 'x'};
    // Five of the six bytes are passed, so the x after "color" must have no influence.
    const PropertyRow* row = lookupProperty(unterminated, 5);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, prop::kColor);
    EXPECT_EQ(propertyIdOf(std::string_view(unterminated, 5)), prop::kColor);
    // A NUL inside the text does not end it early.
    EXPECT_EQ(lookupProperty("top\0x", 5), nullptr);
    // The text is five bytes long: t, o, p, a NUL and x. A comparison that ended at the NUL would
    // wrongly find "top".
    EXPECT_EQ(propertyIdOf(std::string_view("top\0x", 5)), kUnknownProperty);
}

// The initial value is kept as text, so opacity has "1.0" and not a number, and color has an empty
// one although it is inherited.
TEST(PropertyTable, InitialValuesAndInheritance) {
    struct Case {
        const char* name;
        const char* initial;
        int32_t inherited;
    };
    const Case cases[] = {
        {"background", "", 0},         {"background-color", "transparent", 0}, {"border-collapse", "collapse", 1},
        {"opacity", "1.0", 0},         {"visibility", "inherit", 0},          {"z-index", "auto", 0},
        {"word-spacing", "normal", 1}, {"color", "", 1},
    };
    for (const Case& c : cases) {
        const PropertyRow* row = lookupProperty(c.name, std::strlen(c.name));
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_STREQ(row->initial, c.initial) << c.name;
        EXPECT_EQ(row->inherited, c.inherited) << c.name;
    }
}

// 102 is z-index, the last row, so 103 is the first id past the end. The two large numbers are the
// limits of a signed 16-bit integer.
TEST(PropertyTable, NameOfIdOutsideTheTableIsNull) {
    const PropertyId outside[] = {-1, 103, -32768, 32767};
    for (PropertyId id : outside) EXPECT_EQ(propertyNameOf(id), nullptr) << id;
    EXPECT_STREQ(propertyNameOf(0), "background");
    EXPECT_STREQ(propertyNameOf(102), "z-index");
}

TEST(ValueTable, EveryKeywordFindsItsIdExactly) {
    ASSERT_EQ(std::size(kValueNames), static_cast<size_t>(kValueCount));
    for (size_t i = 0; i < std::size(kValueNames); ++i) {
        const char* name = kValueNames[i].name;
        SCOPED_TRACE(name);
        // Position i holds id i + 1, which keeps 0 free for kNoKeyword.
        EXPECT_EQ(kValueNames[i].id, static_cast<int>(i) + 1);
        const ValueRow* row = lookupValueKeyword(name, std::strlen(name));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, kValueNames[i].id);
        EXPECT_STREQ(row->name, name);
        EXPECT_EQ(valueIdOf(name), kValueNames[i].id);
        EXPECT_EQ(valueIdOf(std::string_view(name)), kValueNames[i].id);
        // valueIdOf is case-sensitive, so the capital form must miss. Keywords without letters,
        // such as "100", are the same in capitals and are left out.
        if (upper(name) != name) {
            EXPECT_EQ(valueIdOf(upper(name).c_str()), val::kNoKeyword);
        }
    }
}

// valueIdOfAnyCase is the exact lookup of the text's lower-case form, for every keyword with
// each byte changed to letters of both cases, a digit, a hyphen, a high byte and a NUL.
TEST(ValueTable, AnyCaseLookupAgreesWithTheLookupOfTheLowerCase) {
    // Folds ASCII capitals only. The text is a std::string, so a NUL put into it is kept and its
    // length doesn't change.
    const auto lowered = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return text;
    };
    for (const NamedId& entry : kValueNames) {
        const std::string name = entry.name;
        EXPECT_EQ(valueIdOfAnyCase(upper(name)), entry.id) << name;
        for (size_t at = 0; at < name.size(); ++at) {
            for (const char replacement : {'a', 'Z', 'q', '-', '0', '\x80', '\0'}) {
                std::string changed = name;
                changed[at] = replacement;
                const std::string lower = lowered(changed);
                // The expectation is computed rather than assumed to be a miss, since a changed
                // byte may leave the keyword as it was or turn it into another one.
                EXPECT_EQ(valueIdOfAnyCase(changed), valueIdOf(std::string_view(lower))) << changed;
            }
        }
        // One byte more or less at either end.
        for (const std::string& edge : {name + "x", "x" + name, name.substr(1), name.substr(0, name.size() - 1)})
            EXPECT_EQ(valueIdOfAnyCase(upper(edge)), valueIdOf(std::string_view(lowered(edge)))) << edge;
    }
    EXPECT_EQ(valueIdOfAnyCase(""), val::kNoKeyword);
    // The first keyword is "inherit", so the text has 37 bytes. It begins like a keyword but is
    // far too long to be one.
    EXPECT_EQ(valueIdOfAnyCase(std::string(kValueNames[0].name) + std::string(30, 'a')), val::kNoKeyword);
}

// Fixes the ids at the edges of the runs of related keywords, because code that tests a keyword by
// id range relies on them. A keyword inserted inside a run shifts all later ids and shows up here.
TEST(ValueTable, GroupBoundariesAndMisses) {
    struct Case {
        const char* keyword;
        ValueId id;
    };
    // Some misses are made to look right to a careless comparison: "trl" and "lrt" have the
    // letters of ltr and rtl in another order, and "decimal-leading-zeros" is one byte longer than
    // a real keyword.
    const Case cases[] = {
        {"inherit", 1},
        {"hidden", 3},
        {"none", 2},
        {"outset", 11},
        {"xx-small", 12},
        {"larger", 20},
        {"italic", 21},
        {"light", 28},
        {"bold", 25},
        {"100", 29},
        {"900", 37},
        {"transparent", 38},
        {"repeat", 39},
        {"no-repeat", 42},
        {"baseline", 43},
        {"text-bottom", 50},
        {"left", 51},
        {"-vend-center", 55},
        {"outside", 56},
        {"inside", 57},
        {"disc", 58},
        {"katakana-iroha", 77},
        {"inline", 78},
        {"table-caption", 93},
        {"auto", 94},
        {"help", 109},
        {"ltr", 110},
        {"rtl", 111},
        {"capitalize", 112},
        {"lowercase", 114},
        {"visible", 115},
        {"collapse", 116},
        {"above", 117},
        {"wider", 171},
        {"-vend-normal", 172},
        {"-vend-around-floats", 173},
        {"decimal-leading-zero", 62},
        {"Bold", 0},
        {"BOLD", 0},
        {"trl", 0},
        {"lrt", 0},
        {"em", 0},
        {"pt", 0},
        {"", 0},
        {"bold ", 0},
        {" bold", 0},
        {"1000", 0},
        {"red", 0},
        {"decimal-leading-zeros", 0},
        {"abcdefghijklmnopqrstu", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueIdOf(c.keyword), c.id) << c.keyword;
        EXPECT_EQ(valueIdOf(std::string_view(c.keyword)), c.id) << c.keyword;
    }
    EXPECT_EQ(valueIdOf(static_cast<const char*>(nullptr)), 0);
    // Only "thi" is passed, so the lookup must not go on to the n.
    EXPECT_EQ(lookupValueKeyword("thin", 3), nullptr);
    const char unterminated[] = {'t', 'h', 'i', 'n', 'k'};
    EXPECT_EQ(valueIdOf(std::string_view(unterminated, 4)), val::kThin);
}


// The lookups read a text a word at a time. Each prefix and extension of every name, with a
// NUL, a high byte or a case change at each place, in a block that ends at the text's last
// byte (so a read past it is one past the block), gives what a plain search of the table gives.
TEST(Tables, WordLookupsAgreeWithAPlainSearch) {
    // The reference answer: compares the text with each name in turn, by length and content, so a
    // text with a NUL inside can't match a name that ends there. The value search below works
    // alike but returns 0 for a miss, as the value ids do.
    const auto plainProperty = [](std::string_view text) -> int {
        for (const NamedId& entry : kPropertyNames)
            if (text == entry.name) return entry.id;
        return -1;
    };
    const auto plainValue = [](std::string_view text) -> int {
        for (const NamedId& entry : kValueNames)
            if (text == entry.name) return entry.id;
        return 0;
    };
    const auto lowered = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return text;
    };
    std::vector<std::string> texts;
    std::vector<NamedId> entries(std::begin(kPropertyNames), std::end(kPropertyNames));
    entries.insert(entries.end(), std::begin(kValueNames), std::end(kValueNames));
    for (const NamedId& entry : entries) {
        const std::string name = entry.name;
        // Runs from the empty text to the full name, so both misses and the hit itself are among
        // the texts.
        for (size_t n = 0; n <= name.size(); ++n) texts.push_back(name.substr(0, n));
        // The nine y's add more than eight bytes, which takes even a short name past an eight-byte
        // word. The string with the NUL is given its length, since otherwise it would be built
        // empty.
        for (const std::string& more : {std::string("x"), std::string("-"), std::string("X"), std::string("\x80"),
                                         std::string("\0", 1), std::string("yyyyyyyyy")})
            texts.push_back(name + more);
        for (size_t at = 0; at < name.size(); ++at) {
            // 0xC1 is 'A' with the top bit set, so case folding that overlooks that bit would
            // mistake it for a letter. 'A' and 'Z' are the two ends of the capital range.
            for (const char replacement : {'\0', '\xC1', 'A', 'Z'}) {
                std::string changed = name;
                changed[at] = replacement;
                texts.push_back(changed);
            }
            // Raises the case of the first part only, so the switch between cases falls at each
            // place of the name in turn.
            texts.push_back(upper(name.substr(0, at)) + name.substr(at));
        }
    }
    for (const std::string& text : texts) {
        // An exact block, so that a byte read past the text is a read past the block.
        const auto block = std::make_unique<char[]>(text.size() + 1);
        // The block is one byte longer than the text and the text starts at its second byte. That
        // makes the text end exactly with the block, puts its start at an odd address, and gives
        // even an empty text a real block. A read past the end is certain to be noticed only under
        // a memory checker.
        char* const start = block.get() + 1;
        std::memcpy(start, text.data(), text.size());
        const std::string_view view(start, text.size());
        const PropertyRow* property = lookupProperty(view.data(), view.size());
        EXPECT_EQ(property != nullptr ? property->id : -1, plainProperty(view)) << text;
        const ValueRow* value = lookupValueKeyword(view.data(), view.size());
        // Both sides turn a miss into 0 so that the row pointer and the plain search can be
        // compared as ids.
        EXPECT_EQ(value != nullptr ? value->id : 0, plainValue(view)) << text;
        EXPECT_EQ(valueIdOf(view), plainValue(view)) << text;
        // Names that begin with no letter are refused before the table is looked at.
        const std::string lower = lowered(text);
        const bool letterFirst = !lower.empty() && lower[0] >= 'a' && lower[0] <= 'z';
        // propertyIdOf folds case, so it is compared with the search for the lowered text, while
        // the exact lookups above are compared with the text as it stands.
        EXPECT_EQ(propertyIdOf(view), letterFirst ? plainProperty(lower) : -1) << text;
    }
    // Guards against a loop that passes because it had nothing to do. A name of n bytes yields 6n
    // + 7 texts, which is 25 for "top".
    EXPECT_GT(texts.size(), 5000u);
}

}  // namespace
}  // namespace cssfilter

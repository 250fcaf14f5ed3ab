// The import's tables of parsed colours and lengths beside the parsers themselves: whatever
// was met before, in whatever order, and however the texts crowd the table's slots, a text
// must give what parsing it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_search.h"
#include "css/model/colors.h"
#include "css/model/lengths.h"
#include "import/import_internal.h"
#include "import/parsed_values.h"

namespace cssfilter::test {
namespace {

const std::vector<std::string> kColorTexts = {
    "red", "RED", "#fff", "#FFFFFF", "#12345678", "#1234", "rgb(1, 2, 3)", "rgba(1, 2, 3, 0.5)", "rgba(0,0,0,.125)",
    "rgb(10% 20% 30% / 40%)", "hsl(120, 50%, 50%)", "hsla(120 50% 50% / 0.3333333333333333)", "transparent",
    "nonsense", "1px solid #dee2e6", "buttonface", "#ab", "rgba(1, 2, 3)", "", "  red  ", "rgba(255, 255, 255, 0.15)",
    "rgba(1, 2, 3, 0.123456789012345678901234)", "rgb(100%, 0%, 0%)  ", "hsl(400deg 100% 50% / 120%)",
};

const std::vector<std::string> kLengthTexts = {
    "1px", "1PX", "0", "-2.5em", "10%", "x-large", "XX-small", "auto", "thin", "1.5", ".25rem", "12pt", "3mm",
    "1in", "2pc", "1e3px", "", "medium", "-0", "007cm", "1px solid", "larger",
};

// The texts above, then enough made-up ones to take every slot many times over, then all again.
std::vector<std::string> crowded(const std::vector<std::string>& texts, const char* unit) {
    std::vector<std::string> all = texts;
    for (int i = 0; i < 2000; ++i) all.push_back(std::to_string(i % 256) + unit);
    for (int i = 0; i < 600; ++i) all.push_back("rgba(" + std::to_string(i) + ", 1, 2, 0." + std::to_string(i) + ")");
    all.push_back(std::string(41, '1') + "px");
    all.insert(all.end(), texts.begin(), texts.end());
    all.insert(all.end(), texts.rbegin(), texts.rend());
    return all;
}

// The alpha a record takes of the parser's alpha text: whether there is one, and its byte.
importing::Alpha alphaOf(const std::string& alphaText) {
    return importing::Alpha{!alphaText.empty(), alphaText.empty() ? uint8_t{0} : importing::unitFractionByte(alphaText)};
}

TEST(ImportParsedValues, AColourFromTheTableIsTheColourAndAlphaTheParserGives) {
    importing::ParsedValues parsed;
    std::string expectedAlpha;
    for (const std::string& text : crowded(kColorTexts, "")) {
        SCOPED_TRACE(text);
        const HostColor expected = parseColor(text, expectedAlpha);
        // Whatever the last colour left in it is replaced.
        importing::Alpha alpha{true, 77};
        EXPECT_EQ(parsed.color(text, alpha), expected);
        EXPECT_EQ(alpha, alphaOf(expectedAlpha));
        EXPECT_EQ(parsed.color(text), expected);
        // Found again after the colour without alpha kept it, the alpha is the same.
        alpha = importing::Alpha{!expectedAlpha.empty(), 1};
        EXPECT_EQ(parsed.color(text, alpha), expected);
        EXPECT_EQ(alpha, alphaOf(expectedAlpha));
    }
}

TEST(ImportParsedValues, ALengthFromTheTableIsTheLengthTheParserGives) {
    importing::ParsedValues parsed;
    for (const std::string& text : crowded(kLengthTexts, "pt")) {
        SCOPED_TRACE(text);
        const LengthValue expected = parseLength(text);
        for (int time = 0; time < 2; ++time) {
            const LengthValue length = parsed.length(text);
            EXPECT_EQ(length.unit, expected.unit);
            EXPECT_EQ(length.value, expected.value);
            EXPECT_EQ(length.keyword, expected.keyword);
            const importing::Measure measure = parsed.measure(text);
            EXPECT_EQ(measure.unit, expected.unit);
            EXPECT_EQ(measure.value, expected.value);
        }
    }
}


// Two texts of every length a table keeps, alike but for one byte at each place in turn:
// the compare must tell them apart, and the hash must not read past either.
TEST(ImportParsedValues, TextsAlikeButForOneByteAreToldApart) {
    for (size_t size = 0; size <= importing::TextTable<int>::kMaxText; ++size) {
        const std::string text(size, 'a');
        EXPECT_TRUE(sameBytes(text.data(), std::string(text).data(), size)) << size;
        if (size != 0) (void)importing::textkey::mixOf(text.data(), size);
        for (size_t at = 0; at < size; ++at) {
            std::string other = text;
            other[at] = 'b';
            EXPECT_FALSE(sameBytes(text.data(), other.data(), size)) << size << " at " << at;
            EXPECT_FALSE(sameBytes(other.data(), text.data(), size)) << size << " at " << at;
        }
    }
}

// Colours whose alphas differ in one digit, and lengths whose numbers do, met one after the
// other: whichever slots they share, each gives its own parse.
TEST(ImportParsedValues, ValuesAlikeButForOneDigitGiveTheirOwnParse) {
    importing::ParsedValues parsed;
    importing::Alpha alpha;
    std::string expectedAlpha;
    for (const std::string prefix : {"rgba(1,2,3,0.", "rgba(10,20,30,0.", "rgba(100,200,250,0."}) {
        for (size_t digits = 1; digits <= 21; ++digits) {
            const std::string base = prefix + std::string(digits, '1') + ")";
            for (size_t at = 0; at < digits; ++at) {
                std::string other = base;
                other[prefix.size() + at] = '2';
                for (const std::string& text : {base, other}) {
                    SCOPED_TRACE(text);
                    const HostColor expected = parseColor(text, expectedAlpha);
                    EXPECT_EQ(parsed.color(text, alpha), expected);
                    EXPECT_EQ(alpha, alphaOf(expectedAlpha));
                }
            }
        }
    }
    for (size_t digits = 1; digits <= 15; ++digits) {
        const std::string base = std::string(digits, '1') + "pt";
        for (size_t at = 0; at < digits; ++at) {
            std::string other = base;
            other[at] = '2';
            for (const std::string& text : {base, other}) {
                SCOPED_TRACE(text);
                const LengthValue expected = parseLength(text);
                const importing::Measure length = (at % 2 == 0) ? parsed.measure(text) : [&] {
                    const LengthValue full = parsed.length(text);
                    return importing::Measure{full.value, full.unit};
                }();
                EXPECT_EQ(length.unit, expected.unit);
                EXPECT_EQ(length.value, expected.value);
            }
        }
    }
}

}  // namespace
}  // namespace cssfilter::test

// The style-sheet mutator: within the size it is given, the same seed the same result, and
// changes at the level of rules (the sheet's rules stay rules, new ones come, some go) far
// more often than not.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mutator_stub.h"
#include "reliability_inputs.h"

namespace cssfilter::reliability {
namespace {

std::string mutated(const std::string& sheet, size_t maxSize, unsigned seed) {
    std::vector<uint8_t> buffer(std::max(maxSize, sheet.size()));
    std::memcpy(buffer.data(), sheet.data(), sheet.size());
    const size_t size = LLVMFuzzerCustomMutator(buffer.data(), sheet.size(), maxSize, seed);
    EXPECT_LE(size, maxSize);
    return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(size, maxSize)));
}

size_t count(const std::string& text, char c) { return static_cast<size_t>(std::count(text.begin(), text.end(), c)); }

TEST(CssMutator, ChangesSheetsRuleByRuleWithinTheSizeItIsGiven) {
    const std::string sheet = exampleSheet();
    ASSERT_NE(sheet, "");
    size_t changed = 0, moreRules = 0, fewerRules = 0, utf16 = 0;
    std::set<std::string> distinct;
    for (unsigned seed = 0; seed < 3000; ++seed) {
        const std::string out = mutated(sheet, 65536, seed);
        EXPECT_EQ(out, mutated(sheet, 65536, seed)) << "seed " << seed;
        EXPECT_LE(mutated(sheet, sheet.size() + 10, seed).size(), sheet.size() + 10) << "seed " << seed;
        changed += out != sheet;
        moreRules += count(out, '}') > count(sheet, '}');
        fewerRules += count(out, '}') < count(sheet, '}');
        utf16 += out.size() > 2 && (out.compare(0, 2, "\xFF\xFE") == 0 || out.compare(0, 2, "\xFE\xFF") == 0);
        distinct.insert(out);
    }
    // A quarter of the calls are libFuzzer's own (here: unchanged); most of the rest change the sheet.
    EXPECT_GT(changed, 3000u / 2);
    EXPECT_GT(moreRules, 3000u / 10);
    EXPECT_GT(fewerRules, 3000u / 50);
    EXPECT_GT(utf16, 3000u / 100);
    EXPECT_GT(distinct.size(), 3000u / 3);
}

}  // namespace
}  // namespace cssfilter::reliability

// The table of what each property accepts: its keyword sets are real, distinct keywords, and
// the named runs the reader tests by range hold exactly their keywords.
#include "css/model/accepted_values.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace cssfilter {
namespace {

// Walks the ids from 0 up to kPropertyCount, so a property without a row fails at the null check
// before its pointer is used.
TEST(AcceptedValues, EveryRowNamesDistinctKeywordsThatRoundTrip) {
    for (PropertyId id = 0; id < kPropertyCount; ++id) {
        const accepted::Row* row = acceptedValuesOf(id);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(propertyNameOf(id));
        std::set<ValueId> seen;
        for (const ValueId keyword : row->keywords) {
            ASSERT_NE(valueNameOf(keyword), nullptr) << keyword;
            // An id must come back from its own name. Two ids that shared one name would fail
            // here, since a name can lead to one id only.
            EXPECT_EQ(valueIdOf(valueNameOf(keyword)), keyword);
            EXPECT_TRUE(seen.insert(keyword).second) << valueNameOf(keyword) << " twice";
            EXPECT_TRUE(row->takesKeyword(keyword));
        }
        // kNoKeyword is what a failed name lookup returns, so a row that took it would accept
        // unknown words.
        EXPECT_FALSE(row->takesKeyword(val::kNoKeyword));
        // Any text leaves nothing for keywords or other kinds to add.
        if ((row->kinds & (accepted::kAnyText | accepted::kNonEmptyText)) != 0) {
            EXPECT_TRUE(row->keywords.empty());
            EXPECT_EQ(row->kinds & ~(accepted::kAnyText | accepted::kNonEmptyText), 0);
        }
    }
    // Ids just outside the table, -1 below and kPropertyCount above, give null and no neighbouring
    // row.
    EXPECT_EQ(acceptedValuesOf(-1), nullptr);
    EXPECT_EQ(acceptedValuesOf(kPropertyCount), nullptr);
}

// A range tests ids, not names, so it is right only while its keywords stay next to each other in
// the value list. For instance the ten border styles fill ids 2 (none) to 11 (outset). Comparing
// whole sets catches a keyword that is missing as well as one that slipped in.
TEST(AcceptedValues, EachRangeHoldsExactlyItsRun) {
    const struct {
        const char* what;
        accepted::KeywordRange range;
        std::set<std::string> keywords;
    } cases[] = {
        {"border styles", accepted::kBorderStyleRange,
         {"none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"}},
        {"font weights", accepted::kFontWeightRange,
         {"normal", "bold", "bolder", "lighter", "light", "100", "200", "300", "400", "500", "600", "700", "800",
          "900"}},
        {"weights beside normal", accepted::kWeightsBesideNormal,
         {"bold", "bolder", "lighter", "light", "100", "200", "300", "400", "500", "600", "700", "800", "900"}},
        {"list types", accepted::kListTypeRange,
         {"disc", "circle", "square", "decimal", "decimal-leading-zero", "lower-roman", "upper-roman", "lower-greek",
          "lower-alpha", "lower-latin", "upper-alpha", "upper-latin"}},
    };
    for (const auto& c : cases) {
        std::set<std::string> held;
        // Value ids start at 1, because 0 is kNoKeyword, and kValueCount is itself the last id,
        // hence the inclusive bound.
        for (ValueId id = 1; id <= kValueCount; ++id)
            if (c.range.holds(id)) held.insert(valueNameOf(id));
        EXPECT_EQ(held, c.keywords) << c.what;
    }
    EXPECT_FALSE(accepted::kListTypeRange.holds(val::kArmenian));
    EXPECT_FALSE(accepted::kBorderStyleRange.holds(val::kNoKeyword));
}

}  // namespace
}  // namespace cssfilter

/*
 * Checks how a paragraph's list type, bullet character and first-line indent become the list lines
 * of its rule, comparing the full ordered declarations of one record per case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_internal.h"
#include "export_harness.h"

namespace cssfilter::test {
namespace {

namespace rec = hostformat::rec;
using Lines = std::vector<std::string>;

TEST(ExportLists, TypeBulletAndPosition) {
    // Types 3 to 7 fix the marker and ignore the bullet. Apart from 1, the other types here go by
    // the bullet: 0x6F gives circle, 0x7F square and the remaining values disc. 0x6F is a
    // lower-case o, so 'O' gives disc. A negative first line puts the marker outside, 0 or more
    // inside.
    const struct {
        uint16_t listType;
        uint8_t bullet;
        int16_t firstLine;
        Lines expected;
    } cases[] = {
        {1, 0x6F, -360, {}},
        {3, 0, -360, {"list-style-type: decimal", "list-style-position: outside"}},
        {3, 0, 0, {"list-style-type: decimal", "list-style-position: inside"}},
        {4, 0x6F, 1, {"list-style-type: lower-alpha", "list-style-position: inside"}},
        {5, 0, 0, {"list-style-type: upper-alpha", "list-style-position: inside"}},
        {6, 0, 0, {"list-style-type: upper-roman", "list-style-position: inside"}},
        {7, 0x7F, -1, {"list-style-type: lower-roman", "list-style-position: outside"}},
        {2, 0xB7, 0, {"list-style-type: disc", "list-style-position: inside"}},
        {2, 0x6F, 0, {"list-style-type: circle", "list-style-position: inside"}},
        {2, 0x7F, -20, {"list-style-type: square", "list-style-position: outside"}},
        {0, 0, 0, {"list-style-type: disc", "list-style-position: inside"}},
        {0, 0x6F, 0, {"list-style-type: circle", "list-style-position: inside"}},
        {8, 0, 0, {"list-style-type: disc", "list-style-position: inside"}},
        {8, 0x6F, 0, {"list-style-type: circle", "list-style-position: inside"}},
        {0xFFFF, 0x7F, 0, {"list-style-type: square", "list-style-position: inside"}},
        {2, 'O', 0, {"list-style-type: disc", "list-style-position: inside"}},
    };
    for (const auto& c : cases) {
        // Type 1 is no list: it alone keeps text-indent, where -360 becomes -18pt.
        Lines expected = c.listType == 1 ? Lines{"text-align: left", "margin: 0pt 0pt 0pt 0pt",
                                                 "text-indent: " + std::string(exporting::formatPoints(c.firstLine).view()) + "pt"}
                                         : Lines{"text-align: left", "margin: 0pt 0pt 0pt 0pt"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back("font-style: normal");
        // The bullet is cast to int for the message because a uint8_t would print as a character.
        EXPECT_EQ(declarationsOf(RecordBuilder("L").listType(c.listType).bulletChar(c.bullet).firstLineIndent(c.firstLine)),
                  expected)
            << c.listType << " / " << int{c.bullet};
    }
}

}  // namespace
}  // namespace cssfilter::test

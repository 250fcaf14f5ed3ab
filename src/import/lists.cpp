/*
 * Turns the declared list-style-type into the list fields of the open record's paragraph part. The
 * keyword is first reduced to a list type and a bullet, then mapList writes the fields that type
 * needs and marks them with presence bits. Without a keyword the record is left as it was.
 */
#include <cstdint>

#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

namespace rec = hostformat::rec;

namespace {

constexpr uint16_t kNumberedParam6 = 32;
constexpr uint8_t kListParam2 = 32;

struct ListStyle {
    uint16_t listType = 0;  // 0: nothing is written
    uint8_t bullet = 0;
};

// A keyword with no case of its own falls to decimal numbering, so an unlisted numbering style
// still gives a numbered list.
ListStyle listStyleOf(ValueId keyword) {
    switch (keyword) {
    case val::kNoKeyword: return {};
    case val::kNone: return {rec::kListNone, 0};
    case val::kDisc: return {rec::kListBullet, rec::kBulletDisc};
    case val::kCircle: return {rec::kListBullet, rec::kBulletCircle};
    case val::kSquare: return {rec::kListBullet, rec::kBulletSquare};
    case val::kLowerRoman: return {rec::kListLowerRoman, 0};
    case val::kUpperRoman: return {rec::kListUpperRoman, 0};
    case val::kLowerAlpha:
    case val::kLowerLatin: return {rec::kListLowerAlpha, 0};
    case val::kUpperAlpha:
    case val::kUpperLatin: return {rec::kListUpperAlpha, 0};
    default: return {rec::kListDecimal, 0};
    }
}

}  // namespace

void mapList(ImportState& state) {
    const ListStyle style = listStyleOf(declaredKeyword(state, prop::kListStyleType));
    if (style.listType == 0) return;
    const RecordWriter record(state);
    record.putU16(rec::kListType, style.listType);
    record.addParaPresence(rec::kParaListType);
    // The type is already written here, so an explicit none is recorded, unlike a missing keyword,
    // but takes no bullet or numbering fields.
    if (style.listType == rec::kListNone) return;

    if (style.listType == rec::kListBullet) {
        record.putU8(rec::kBulletChar, style.bullet);
        record.putU16(rec::kListParam6, 0);
        record.putI16(rec::kListParam7, -1);
        record.addParaPresence(rec::kParaBulletChar | rec::kParaListParam6 | rec::kParaListParam7);
    } else {
        // Lower-roman, for example, gets 32, 1 and 1 here and no bullet character; the 32 after
        // the branch goes to both kinds.
        record.putU16(rec::kListParam6, kNumberedParam6);
        record.putU16(rec::kListParam4, 1);
        record.putU16(rec::kListParam1, 1);
        record.addParaPresence(rec::kParaListParam6 | rec::kParaListParam4 | rec::kParaListParam1);
    }
    record.putU8(rec::kListParam2, kListParam2);
    record.addParaPresence(rec::kParaListParam2);
}

}  // namespace cssfilter::importing

/*
 * Maps the float and white-space keywords to one plain item each, appended to the open record. The
 * two functions share no state beyond the record itself.
 */
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/record_writer.h"

namespace cssfilter::importing {

void mapFloatItem(ImportState& state) {
    uint32_t code = 0;
    switch (declaredKeyword(state, prop::kFloat)) {
    case val::kLeft: code = hostformat::kAttrLeft; break;
    case val::kRight: code = hostformat::kAttrRight; break;
    // Any other keyword, or no declaration, appends no item, so the record says nothing about
    // floating.
    default: return;
    }
    RecordWriter(state).appendPlainItem(hostformat::kItemFloat, code);
}

void mapWhiteSpaceItem(ImportState& state) {
    uint32_t code = 0;
    switch (declaredKeyword(state, prop::kWhiteSpace)) {
    case val::kNormal: code = hostformat::kAttrWhiteSpaceNormal; break;
    case val::kPre: code = hostformat::kAttrWhiteSpacePre; break;
    case val::kNowrap: code = hostformat::kAttrWhiteSpaceNoWrap; break;
    // Values outside these three likewise leave no item.
    default: return;
    }
    RecordWriter(state).appendPlainItem(hostformat::kItemWhiteSpace, code);
}

}  // namespace cssfilter::importing

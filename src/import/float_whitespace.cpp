#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/record_writer.h"

namespace cssfilter {

void mapFloatItem(CssImporter& importer) {
    uint32_t code = 0;
    switch (declaredKeyword(importer, prop::kFloat)) {
    case val::kLeft: code = hostformat::kAttrLeft; break;
    case val::kRight: code = hostformat::kAttrRight; break;
    default: return;
    }
    RecordWriter(importer).appendPlainItem(hostformat::kItemFloat, code);
}

void mapWhiteSpaceItem(CssImporter& importer) {
    uint32_t code = 0;
    switch (declaredKeyword(importer, prop::kWhiteSpace)) {
    case val::kNormal: code = hostformat::kAttrWhiteSpaceNormal; break;
    case val::kPre: code = hostformat::kAttrWhiteSpacePre; break;
    case val::kNowrap: code = hostformat::kAttrWhiteSpaceNoWrap; break;
    default: return;
    }
    RecordWriter(importer).appendPlainItem(hostformat::kItemWhiteSpace, code);
}

}  // namespace cssfilter

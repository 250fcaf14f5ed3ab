#include "import/import_driver.h"

#include <climits>
#include <string>
#include <vector>

#include "css/reader/reader.h"
#include "filter/errors.h"
#include "hostformat/style_records.h"
#include "import/import_internal.h"
#include "import/import_observer.h"
#include "import/record_writer.h"

namespace cssfilter {

namespace rec = hostformat::rec;

namespace {

// The host keeps a name's size in 16 bits: at most 32767 units, the NUL included.
constexpr size_t kMaxNameUnits = 0xFFFF / 2;

// The UTF-16 form of an 8-bit name in the system code page, NUL included; false when
// the host's 16-bit size field cannot hold it.
bool toUtf16Name(const std::string& text, std::u16string& name) {
    if (text.size() >= static_cast<size_t>(INT_MAX)) return false;
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (units <= 0) fail(kErrCannotImport);
    if (static_cast<size_t>(units) > kMaxNameUnits) return false;
    WideString wide(static_cast<size_t>(units), WCHAR{0});
    if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), units) != units) fail(kErrCannotImport);
    name.assign(wide.size(), u'\0');
    for (size_t i = 0; i < wide.size(); ++i) name[i] = static_cast<char16_t>(wide[i]);
    return true;
}

}  // namespace

void importStyles(CssImporter& importer) {
    importer.decodeInputText();
    if (parseStylesheet(importer.text(), importer.stylesheet, importer.observer) != 0) fail(kErrCannotImport);
    if (importer.stylesheet.isEmpty()) fail(kErrCannotImport);
    emitRecords(importer);
}

void emitRecords(CssImporter& importer) {
    EmittedNames names;
    size_t selectors = 0;
    for (const auto& rule : importer.stylesheet.rules())
        if (rule != nullptr) selectors += rule->selectors().size();
    names.reserve(selectors);
    for (const auto& rule : importer.stylesheet.rules()) {
        if (rule == nullptr) continue;
        for (const auto& selector : rule->selectors()) emitRecord(importer, names, selector.get());
    }
    importer.finishImport();
}

void emitRecord(CssImporter& importer, EmittedNames& names, const Selector* selector) {
    if (selector == nullptr) return;
    importer.selectorText = selector->text();
    if (!toUtf16Name(importer.selectorText, importer.selectorTextW)) {
        if (importer.observer) importer.observer->recordRefused(*selector, NoRecord::NameTooLong);
        return;
    }
    importer.nameSize = static_cast<uint16_t>(importer.selectorTextW.size() * 2);
    // The first rule naming a style decides its record; later ones reached it through the merge.
    if (isDuplicateName(importer, names)) {
        if (importer.observer) importer.observer->recordRefused(*selector, NoRecord::Duplicate);
        return;
    }

    beginRecord(importer);
    if (importer.observer) importer.observer->recordBegun(*selector, importer.recordCount);
    names.insert(importer.selectorTextW);
    mapStyle(importer);

    // The record may have moved to the buffer's start while it grew.
    ByteSpan(importer.buffer.data() + importer.recordStart, importer.recordBytes)
        .putBytes(0, importer.fixedPart.data(), importer.fixedPart.size());
}

bool isDuplicateName(const CssImporter& importer, const EmittedNames& names) {
    if (importer.recordCount == 0) return false;
    return names.find(importer.selectorTextW) != names.end();
}

void beginRecord(CssImporter& importer) {
    ++importer.recordCount;
    importer.recordStart = importer.bufferFill;
    importer.recordBytes = 0;

    importer.fixedPart.fill(0);
    const RecordWriter record(importer);
    record.putU32(rec::kTextColor, rec::kTextColorUnset);
    record.putU32(rec::kBackColor, rec::kBackColorUnset);
    record.putU16(rec::kNameSize, importer.nameSize);

    record.appendBytes(importer.fixedPart.data(), importer.fixedPart.size());
    const std::u16string& name = importer.selectorTextW;
    std::vector<uint8_t> bytes(name.size() * 2);
    const ByteSpan out(bytes.data(), bytes.size());
    for (size_t i = 0; i < name.size(); ++i) out.putU16(2 * i, static_cast<uint16_t>(name[i]));
    record.appendBytes(bytes.data(), bytes.size());
}

}  // namespace cssfilter

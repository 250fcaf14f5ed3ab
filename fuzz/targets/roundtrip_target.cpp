// Arbitrary bytes as a style sheet, imported, wrapped into a StyleBlock, exported and imported
// again. The first import may refuse the text; after that nothing may fail but the export's
// refusal of a name it cannot write (11, and only then) and a second import that finds no
// rule in a text the names made unreadable (9).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "channel/errors.h"
#include "hostformat/style_records.h"
#include "support/fuzz_support.h"

using namespace cssfilter;
using namespace cssfilter::fuzz;

namespace {

// Whether the export takes up the record and would write its name as a selector.
bool nameIsRefused(ByteView record) {
    const uint16_t kind = record.u16(hostformat::rec::kStyleKind);
    if (kind != hostformat::rec::kStyleParagraph && kind != hostformat::rec::kStyleCharacter) return false;
    constexpr std::u16string_view kRefused = u"#{}/@\\";
    return recordName(record).find_first_of(kRefused) != std::u16string::npos;
}

// A text whose first name begins with the bytes of a byte-order mark is read as UTF-16 or UTF-8.
bool startsWithMark(const Bytes& text) {
    const auto starts = [&](std::initializer_list<uint8_t> mark) {
        return text.size() >= mark.size() && std::equal(mark.begin(), mark.end(), text.begin());
    };
    return starts({0xFF, 0xFE}) || starts({0xFE, 0xFF}) || starts({0xEF, 0xBB, 0xBF});
}

std::vector<ByteView> recordsOf(const Outcome& import) {
    return styleListRecords(ByteView(import.bytes.data(), import.bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Outcome first = importDirect(eightBitText(data, size));
    if (first.code != kOk) return 0;
    const std::vector<ByteView> records = recordsOf(first);
    bool refusedName = false;
    for (const ByteView& record : records) refusedName = refusedName || nameIsRefused(record);

    const Outcome exported = exportThroughExport(wrapInStyleBlock(records));
    if (refusedName) {
        check(exported.code == kErrBadStyleName, "a name with a refused character did not give 11");
        return 0;
    }
    check(exported.code == kOk, "the export of an import's own records failed");
    if (exported.bytes.size() == 1) return 0;  // nothing but the NUL: no rule had a declaration

    const Bytes text = eightBitText(exported.bytes.data(), exported.bytes.size() - 1);
    const Outcome second = importThroughExport(text);
    const bool marked = startsWithMark(exported.bytes);
    check(second.code == kOk || second.code == kErrCannotImport || (marked && second.code == kErrUnusableInput),
          "the exported text does not import again");
    if (second.code != kOk) return 0;
    const Outcome again = exportThroughExport(wrapInStyleBlock(recordsOf(second)));
    check(again.code == kOk || again.code == kErrBadStyleName, "the second export failed");
    return 0;
}

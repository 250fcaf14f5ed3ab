// The export on arbitrary bytes as the host's StyleBlock, to memory and to a file. Every call
// gives one of the export's codes; a successful one hands over exactly the text and its NUL;
// QV_Export, the exporter run directly and the file output agree; the block is refused as
// unusable exactly when the StyleBlock reader refuses it.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "channel/errors.h"
#include "hostformat/block_readers.h"
#include "hostformat/style_records.h"
#include "support/fuzz_support.h"

using namespace cssfilter;
using namespace cssfilter::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes block(data, data + size);
    const Outcome memory = exportThroughExport(block);
    const Outcome direct = exportDirect(block);
    check(direct.code == memory.code, "QV_Export and exportStyles give different codes");
    check(direct.bytes == memory.bytes, "QV_Export and exportStyles give different texts");

    if (const std::optional<Outcome> file = exportToFile(block)) {
        check(file->code == memory.code, "memory and file output give different codes");
        if (memory.code == kOk) check(file->bytes == memory.bytes, "memory and file output give different texts");
        else check(file->bytes.size() == 1, "a failed export wrote to the file");
    }

    bool readable = size > hostformat::block::kHeaderSize;
    try {
        if (readable) hostformat::readStyleBlock(ByteView(data, size));
    } catch (const hostformat::BlockFormatError&) {
        readable = false;
    }
    const bool refused = memory.code == kErrUnusableInput || memory.code == kErrVersionTooNew;
    check(refused == !readable, "the export and the StyleBlock reader disagree on the block");
    return 0;
}

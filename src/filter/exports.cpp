/*
 * Implements the entry points the host calls and keeps C++ exceptions from reaching it. Import and
 * export each build their channel object from the raw arguments inside runFrame, so that object is
 * destroyed again before the result code reaches the host. GetFilterInfo has no result to report
 * and simply returns when the memory it is given cannot be used.
 */
#include "filter/exports.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "export/export_driver.h"
#include "channel/channels.h"
#include "channel/errors.h"
#include "hostformat/style_records.h"
#include "import/import_driver.h"

namespace cssfilter {
namespace {

// Shows the wait cursor for the lifetime of a call and puts back the one it replaced,
// whichever way the call ends.
class WaitCursor {
public:
    WaitCursor() noexcept : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    // A copy would put the old cursor back a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    // Null when no cursor was shown before; SetCursor then hides it again.
    HCURSOR previous_;
};

// Runs one call's work; its failure becomes the result, never an exception for the host.
template <typename Work>
WORD runFrame(Work&& work) noexcept {
    // Declared outside the try block, so the old cursor returns only after the work's own objects
    // are gone, on success and failure alike.
    WaitCursor cursor;
    try {
        work();
        return kOk;
    } catch (const FilterError& error) {
        return error.code;
    } catch (...) {
        // Catches everything else, such as std::bad_alloc; an exception leaving this noexcept
        // function would terminate the host's process.
        return kErrCannotImport;
    }
}

}  // namespace
}  // namespace cssfilter

extern "C" {

void WINAPI GetFilterInfo(void* info) {
    using namespace cssfilter;
    // Only the first four bytes are probed here, because the size read from them decides how much
    // more may be touched.
    if (info == nullptr || IsBadReadPtr(info, 4)) return;
    const uint32_t requested = ByteView(info, 4).u32(hostformat::info::kCbSize);
    namespace layout = hostformat::info;
    const size_t n = std::min<size_t>(requested, layout::kSize);
    // A size below 4 could not hold even the size field.
    if (n < 4 || IsBadWritePtr(info, n)) return;

    // The record is filled in locally at full length, so fields beyond the caller's n bytes never
    // touch its memory; the final copy cuts them off.
    std::array<uint8_t, layout::kSize> record{};
    const ByteSpan out(record.data(), record.size());
    // Reports the bytes actually filled in: a caller asking for more than kSize gets kSize back.
    out.putU32(layout::kCbSize, static_cast<uint32_t>(n));
    out.putU32(layout::kLowestVersion, hostformat::block::kMinVersion);
    out.putU32(layout::kHighestVersion, hostformat::block::kMaxVersion);
    out.putU32(layout::kHostConstant32, layout::kHostConstant32Value);
    out.putU16(layout::kHostConstant16, layout::kHostConstant16Value);
    std::memcpy(info, record.data(), n);
}

WORD WINAPI QV_Import(DWORD a1, DWORD a2, const char* cssText, HGLOBAL* phStyles, DWORD a5, DWORD a6) {
    using namespace cssfilter;
    return runFrame([&] {
        CssImporter importer(a1, a2, cssText, phStyles, a5, a6);
        importing::importStyles(importer);
    });
}

WORD WINAPI QV_Export(HGLOBAL hStyles, HANDLE hFile, HGLOBAL* phText, const void* hostRecord, DWORD* pcbWritten) {
    using namespace cssfilter;
    return runFrame([&] {
        CssExporter exporter(hStyles, hFile, phText, hostRecord, pcbWritten);
        // Must come before exportStyles, which reads the block. finishExport is reached only when
        // neither call has raised an error.
        exporter.checkArguments();
        exportStyles(exporter);
        exporter.finishExport();
    });
}

}  // extern "C"

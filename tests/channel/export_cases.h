/*
 * Turns each row of one table into the arguments of a real export call, together with the code the
 * argument checks must give. ExportSetup builds the host block from the bytes of blockBytesFor,
 * adds a file for the file outputs and places the text pointer as the row says. It owns all of
 * these, so it has to outlive the exporter made from its handles. The row's fault is not armed
 * here: the test does that once the setup is built, because the constructor ends by resetting all
 * faults.
 */
#pragma once
// The export's argument checks as a table, shared by the tests of the checks themselves and
// of QV_Export: which block, which output, which place for the text handle, which fault.
#include <memory>
#include <optional>

#include "channel_test_support.h"

namespace cssfilter::test {

// Good, Null and Freed share the same bytes and differ in the handle that is passed; the other
// kinds pass a live handle to altered bytes. The versions stand on both sides of the limits: 899
// gives code 1, 900 and 1900 are accepted, 1901 gives 10.
enum class BlockKind {
    Good, Null, Freed, Bytes14, Bytes15Version1901, Version899, Version900, Version1900, Version1901,
    Version65535, FirstCount0, FirstOffset13, Version1901FirstCount0,
};
enum class Output { Memory, File, ReadOnlyFile };

struct ExportCheckCase {
    const char* name;
    BlockKind block;
    Output output;
    Place phText;
    // Armed on the first call of this point; empty when no call is to fail.
    std::optional<platform::FaultPoint> fault;
    // What checkArguments must fail with, 0 when it accepts the arguments.
    int code;
};

inline const std::vector<ExportCheckCase>& exportCheckCases() {
    using platform::FaultPoint;
    // Rows with two defects fix the order of the checks. Version 1901 with a first table count of
    // 0 gives 10, so the version decides before the table; a failed lock with a null text pointer
    // gives 1 and not 5, so the block decides before the output.
    static const std::vector<ExportCheckCase> cases = {
        {"no block", BlockKind::Null, Output::Memory, Place::Valid, {}, 1},
        {"freed block", BlockKind::Freed, Output::Memory, Place::Valid, {}, 1},
        {"block of 14 bytes", BlockKind::Bytes14, Output::Memory, Place::Valid, {}, 1},
        {"block of 15 bytes, version 1901", BlockKind::Bytes15Version1901, Output::Memory, Place::Valid, {}, 10},
        {"version 899", BlockKind::Version899, Output::Memory, Place::Valid, {}, 1},
        {"version 900", BlockKind::Version900, Output::Memory, Place::Valid, {}, 0},
        {"version 1900", BlockKind::Version1900, Output::Memory, Place::Valid, {}, 0},
        {"version 1901", BlockKind::Version1901, Output::Memory, Place::Valid, {}, 10},
        {"version 65535", BlockKind::Version65535, Output::File, Place::Valid, {}, 10},
        {"first table count 0", BlockKind::FirstCount0, Output::Memory, Place::Valid, {}, 1},
        {"first table offset 13", BlockKind::FirstOffset13, Output::Memory, Place::Valid, {}, 1},
        {"version 1901 and first table count 0", BlockKind::Version1901FirstCount0, Output::Memory, Place::Valid, {}, 10},
        {"block cannot be locked", BlockKind::Good, Output::Memory, Place::Valid, FaultPoint::GlobalLock, 1},
        {"version 1901 decides before a missing text pointer", BlockKind::Version1901, Output::Memory, Place::Null, {}, 10},
        {"lock failure decides before a missing text pointer", BlockKind::Good, Output::Memory, Place::Null,
         FaultPoint::GlobalLock, 1},
        {"header decides before an unusable file", BlockKind::FirstCount0, Output::ReadOnlyFile, Place::Valid, {}, 1},
        {"memory output, text pointer null", BlockKind::Good, Output::Memory, Place::Null, {}, 5},
        {"memory output, text pointer read-only", BlockKind::Good, Output::Memory, Place::ReadOnly, {}, 5},
        {"memory output, text pointer not readable", BlockKind::Good, Output::Memory, Place::NoAccess, {}, 5},
        {"memory output, text pointer partly usable", BlockKind::Good, Output::Memory, Place::HalfBeforeGuard, {}, 5},
        {"memory output, block cannot be allocated", BlockKind::Good, Output::Memory, Place::Valid,
         FaultPoint::GlobalAlloc, 3},
        {"memory output", BlockKind::Good, Output::Memory, Place::Valid, {}, 0},
        {"file output", BlockKind::Good, Output::File, Place::Valid, {}, 0},
        {"file output, text pointer null", BlockKind::Good, Output::File, Place::Null, {}, 0},
        {"file output, text pointer not readable", BlockKind::Good, Output::File, Place::NoAccess, {}, 0},
        {"file that cannot be truncated", BlockKind::Good, Output::ReadOnlyFile, Place::Valid, {}, 5},
    };
    return cases;
}

inline Bytes blockBytesFor(BlockKind kind) {
    Bytes b = emptyStyleBlock();
    switch (kind) {
        case BlockKind::Good:
        case BlockKind::Null:
        case BlockKind::Freed: break;
        case BlockKind::Bytes14: b.resize(14); break;
        // The version in the first two bytes survives the cut, so 15 bytes reach the version check
        // and give 10, where 14 bytes give 1.
        case BlockKind::Bytes15Version1901: b.resize(15); putU16(b, 0, 1901); break;
        case BlockKind::Version899: putU16(b, 0, 899); break;
        case BlockKind::Version900: putU16(b, 0, 900); break;
        case BlockKind::Version1900: putU16(b, 0, 1900); break;
        case BlockKind::Version1901: putU16(b, 0, 1901); break;
        case BlockKind::Version65535: putU16(b, 0, 65535); break;
        case BlockKind::FirstCount0: putU16(b, 2, 0); break;
        case BlockKind::FirstOffset13: putU32(b, 4, 13); break;
        case BlockKind::Version1901FirstCount0: putU16(b, 0, 1901); putU16(b, 2, 0); break;
    }
    return b;
}

// Everything the host passes to one export of a case.
class ExportSetup {
public:
    // The position is just behind the 7 bytes of "HEADER-", so cutting the file there removes
    // exactly the ten digits.
    static constexpr const char* kFileContent = "HEADER-0123456789";
    static constexpr off_t kFilePosition = 7;

    // `block` replaces the bytes of the case's kind, while the kind still decides which handle is
    // passed.
    explicit ExportSetup(const ExportCheckCase& c, const Bytes* block = nullptr)
        : host_(block != nullptr ? *block : blockBytesFor(c.block)), phText_(c.phText), written_(Place::Valid) {
        if (c.output != Output::Memory)
            file_ = std::make_unique<TempFile>(kFileContent, kFilePosition, c.output == Output::ReadOnlyFile);
        // Last, so that no later allocation can take over the freed handle.
        if (c.block == BlockKind::Freed) stale_ = host_.freeAndKeepHandle();
        // For Null the host block exists all the same; just the handle passed is null.
        handle_ = c.block == BlockKind::Null ? nullptr : c.block == BlockKind::Freed ? stale_ : host_.get();
        // Call counts start with the export, not with the host's preparations.
        platform::resetFaults();
    }
    HGLOBAL hStyles() const { return handle_; }
    HANDLE hFile() const { return file_ ? file_->handle() : INVALID_HANDLE_VALUE; }
    HGLOBAL* phText() const { return static_cast<HGLOBAL*>(phText_.get()); }
    DWORD* pcbWritten() const { return static_cast<DWORD*>(written_.get()); }
    const HostSlot& textSlot() const { return phText_; }
    const HostSlot& writtenSlot() const { return written_; }
    const TempFile* file() const { return file_.get(); }
    // Asked before a test locks the handle itself, which it must not do with a null or freed one.
    bool hostBlockIsLive() const { return handle_ != nullptr && handle_ != stale_; }

private:
    GlobalBlock host_;
    HostSlot phText_;
    HostSlot written_;
    std::unique_ptr<TempFile> file_;
    // Stays null unless the kind is Freed, so a live handle does not compare equal to it.
    HGLOBAL stale_ = nullptr;
    HGLOBAL handle_ = nullptr;
};

}  // namespace cssfilter::test

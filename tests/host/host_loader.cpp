/*
 * Loads the DLL under test once per process, finds its exports, and provides the objects that
 * tests put around a call. The path is read when the module is first asked for, so it must be set
 * before that; the fixtures then bind the exports afresh for each test. SystemCallLog replaces
 * entries in the DLL's import table with the hooks in SystemCallHooks, which find the current log
 * through one global pointer. That pointer allows a single log at a time, and a log must be in
 * place before the call it is to observe. The memory and file helpers own their handles and
 * release them on destruction.
 */
#include "host_loader.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/bytes.h"
#include "hostformat/style_records.h"

namespace cssfilter::host {

// ---- Loading and binding ----

namespace {

// The environment is read on first use, and an empty variable counts as unset. The reference is
// writable so that setDllPath can replace the value.
std::string& dllPathStorage() {
    static std::string path = [] {
        const char* fromEnv = std::getenv("CSSFILTER_DLL");
        return std::string(fromEnv != nullptr && *fromEnv != '\0' ? fromEnv : "cssfilter.dll");
    }();
    return path;
}

struct LoadedModule {
    HMODULE module = nullptr;
    DWORD error = 0;
};

// The static keeps the first result, a failure included, so a path set afterwards has no effect
// and a failed load is not tried again.
const LoadedModule& loadedModule() {
    static const LoadedModule loaded = [] {
        LoadedModule result;
        result.module = LoadLibraryA(dllPath().c_str());
        // Saved at once because later system calls overwrite the thread's last error.
        if (result.module == nullptr) result.error = GetLastError();
        return result;
    }();
    return loaded;
}

// GetProcAddress gives every export one generic type; the caller names the real one.
template <typename Fn>
Fn asFunction(FARPROC proc) {
    // The step through void (*)() avoids the compiler's warning about casting between unrelated
    // function types.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

const char* bindingName(Binding binding) { return binding == Binding::ByName ? "ByName" : "ByOrdinal"; }

// Has an effect on loading only before the first call of filterModule().
void setDllPath(std::string path) { dllPathStorage() = std::move(path); }
const std::string& dllPath() { return dllPathStorage(); }

HMODULE filterModule() { return loadedModule().module; }
DWORD lastLoadError() { return loadedModule().error; }

FilterExports bindExports(HMODULE module, Binding binding) {
    FilterExports exports;
    // All pointers stay null, so complete() is false and the caller needs no separate test.
    if (module == nullptr) return exports;
    const auto find = [&](const char* name, WORD ordinal) {
        // MAKEINTRESOURCEA puts the ordinal into the low word of a pointer whose high part is
        // zero, which is how GetProcAddress tells an ordinal from a name.
        return GetProcAddress(module, binding == Binding::ByName ? name : MAKEINTRESOURCEA(ordinal));
    };
    exports.getFilterInfoProc = find("GetFilterInfo", kOrdinalFilterInfo);
    exports.qvImportProc = find("QV_Import", kOrdinalImport);
    exports.qvExportProc = find("QV_Export", kOrdinalExport);
    exports.getFilterInfo = asFunction<GetFilterInfoFn>(exports.getFilterInfoProc);
    exports.qvImport = asFunction<QvImportFn>(exports.qvImportProc);
    exports.qvExport = asFunction<QvExportFn>(exports.qvExportProc);
    return exports;
}

// A failed ASSERT here makes GoogleTest skip the test body, so tests can use `filter` without
// checking for null.
void HostTest::SetUp() {
    module = filterModule();
    ASSERT_NE(module, nullptr) << "LoadLibrary(\"" << dllPath() << "\") failed with error " << lastLoadError();
    filter = bindExports(module, Binding::ByName);
    byOrdinal = bindExports(module, Binding::ByOrdinal);
    ASSERT_TRUE(filter.complete()) << "an export is missing by name";
    ASSERT_TRUE(byOrdinal.complete()) << "an export is missing by ordinal";
}

void HostBindingTest::SetUp() {
    HostTest::SetUp();
    // The base ASSERTs return only from HostTest::SetUp, so their outcome has to be asked for
    // here.
    if (HasFatalFailure()) return;
    // Nothing to do for ByName, since HostTest has already bound `filter` that way.
    if (GetParam() == Binding::ByOrdinal) filter = byOrdinal;
}

std::string bindingParamName(const ::testing::TestParamInfo<Binding>& param) { return bindingName(param.param); }

// Covers tests written directly on HostBindingTest, such as the import cursor test, which need no
// instantiation of their own. Derived fixtures each need one.
CSSFILTER_HOST_BINDINGS(HostBindingTest);

// ---- Calling through the stack ----

__attribute__((noinline)) StackCall callThroughStack(FARPROC fn, std::span<const DWORD> args) {
    // The loop pushes args[ecx-1] while ecx counts down, so with two arguments args[1] goes first
    // and args[0] ends nearest the return address. espDelta is 0 when the callee removed its
    // arguments and -8 when it left those two on the stack.
    StackCall call;
    // A variable of its own because the assembly counts it down to zero; "+c" tells the compiler
    // that the register changes.
    DWORD count = static_cast<DWORD>(args.size());
    const DWORD* data = args.data();
    // edi keeps esp across the call: a WINAPI callee preserves it and removes its arguments.
    __asm__ volatile(
        "movl %%esp, %%edi\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%ebx,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "call *%%esi\n\t"
        "movl %%esp, %%edx\n\t"
        "subl %%edi, %%edx\n\t"
        "movl %%edi, %%esp\n\t"
        : "=a"(call.eax), "=d"(call.espDelta), "+c"(count)
        : "b"(data), "S"(fn)
        : "edi", "memory", "cc");
    return call;
}

// ---- Host memory ----

GlobalBlock::GlobalBlock(std::span<const uint8_t> bytes) : handle_(GlobalAlloc(GHND, bytes.size())) {
    // A failed allocation leaves the handle null, which callers can check through handle().
    if (handle_ == nullptr) return;
    // A movable block of zero bytes has no memory to lock, so there is nothing to copy into.
    if (!bytes.empty()) {
        void* p = GlobalLock(handle_);
        if (p != nullptr) {
            std::memcpy(p, bytes.data(), bytes.size());
            GlobalUnlock(handle_);
        }
    }
}

GlobalBlock GlobalBlock::ofSize(size_t bytes) {
    GlobalBlock block;
    block.handle_ = GlobalAlloc(GHND, bytes);
    return block;
}

// A released or moved-from block has a null handle, so each handle is freed by one owner only.
GlobalBlock::~GlobalBlock() {
    if (handle_ != nullptr) GlobalFree(handle_);
}

GlobalBlock::GlobalBlock(GlobalBlock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

GlobalBlock& GlobalBlock::operator=(GlobalBlock&& other) noexcept {
    // Without this test, assigning a block to itself would free the handle and then keep it.
    if (this != &other) {
        if (handle_ != nullptr) GlobalFree(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

// From here on the caller has to free the handle.
HGLOBAL GlobalBlock::release() { return std::exchange(handle_, nullptr); }

// The low byte of GlobalFlags is the count. An invalid handle also yields 0 after the mask, so 0
// alone does not prove that a block exists.
UINT GlobalBlock::lockCount() const { return GlobalFlags(handle_) & GMEM_LOCKCOUNT; }

// Also used on blocks the DLL hands out. The lock is paired with an unlock, so the block's lock
// count is the same afterwards; an empty result means either a size of zero or a failed lock.
std::vector<uint8_t> GlobalBlock::blockBytes(HGLOBAL block) {
    std::vector<uint8_t> bytes(GlobalSize(block));
    if (bytes.empty()) return bytes;
    const void* p = GlobalLock(block);
    if (p == nullptr) return {};
    std::memcpy(bytes.data(), p, bytes.size());
    GlobalUnlock(block);
    return bytes;
}

namespace {

size_t pageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

size_t roundToPages(size_t bytes) {
    const size_t page = pageSize();
    // With pages of 4096 bytes, 1 gives 4096, 4096 stays as it is and 4097 gives 8192. Zero
    // becomes one page because VirtualAlloc refuses an empty size.
    return bytes == 0 ? page : (bytes + page - 1) / page * page;
}

}  // namespace

ProtectedPages::ProtectedPages(DWORD protection, std::span<const uint8_t> initial, size_t bytes)
    : size_(roundToPages(std::max(bytes, initial.size()))) {
    // The pages have to start writable so that the initial bytes can be stored; the requested
    // protection follows after the copy.
    data_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (data_ == nullptr) return;
    if (!initial.empty()) std::memcpy(data_, initial.data(), initial.size());
    DWORD old = 0;
    VirtualProtect(data_, size_, protection, &old);
}

ProtectedPages::~ProtectedPages() {
    // MEM_RELEASE requires a size of 0 and the address that VirtualAlloc returned.
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

// The pages stay writable afterwards, so call this only when the protection is no longer needed.
// The result covers whole pages, with zeros after the initial bytes.
std::vector<uint8_t> ProtectedPages::contents() {
    DWORD old = 0;
    VirtualProtect(data_, size_, PAGE_READWRITE, &old);
    return std::vector<uint8_t>(data_, data_ + size_);
}

// Puts the buffer at the end of its pages so that the first byte past it faults. With 4096-byte
// pages and `writable` 10, data() is base + 4086 and index 10 is the first byte of the
// inaccessible page. Bytes before data() are not guarded.
GuardedBuffer::GuardedBuffer(size_t writable) {
    const size_t usable = roundToPages(writable);
    const size_t total = usable + pageSize();
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (base_ == nullptr) return;
    DWORD old = 0;
    VirtualProtect(base_ + usable, pageSize(), PAGE_NOACCESS, &old);
    // With `writable` 0 this points straight at the inaccessible page. The address is only as
    // aligned as the size asked for.
    data_ = base_ + usable - writable;
}

GuardedBuffer::~GuardedBuffer() {
    // The allocation starts at base_; data_ usually lies inside it and could not be released.
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
}

// ---- Files ----

TempFile::TempFile(std::string_view contents) {
    char dir[MAX_PATH + 1] = {};
    char name[MAX_PATH + 1] = {};
    // With a unique number of 0, GetTempFileNameA picks an unused name and creates the file
    // itself. On failure path_ stays empty and the destructor has nothing to delete.
    if (GetTempPathA(sizeof dir, dir) == 0 || GetTempFileNameA(dir, "csf", 0, name) == 0) return;
    // Stored before the file is reopened, so the destructor removes it even when writing the
    // contents does not work.
    path_ = name;
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (!contents.empty()) WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    CloseHandle(file);
}

TempFile::~TempFile() {
    // The handles must be closed first: they were opened without delete sharing, so Windows would
    // refuse to delete the file.
    for (HANDLE h : handles_) CloseHandle(h);
    if (!path_.empty()) DeleteFileA(path_.c_str());
}

HANDLE TempFile::open(DWORD access) {
    // Sharing for both reading and writing lets contents() open the file while this handle is in
    // use. The caller must not close the handle, since the destructor does.
    HANDLE file = CreateFileA(path_.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) handles_.push_back(file);
    return file;
}

std::string TempFile::contents() const {
    // A handle of its own has its own file pointer, so reading does not move the position of a
    // handle the host passed to the filter. A file that cannot be opened looks the same as an
    // empty one.
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    CloseHandle(file);
    return text;
}

// ---- The DLL's own calls of the system ----

namespace {

// The hooks have the fixed signatures of the system calls and no room for a context argument, so
// they reach their log through this pointer.
std::atomic<SystemCallLog*> activeLog{nullptr};

// The enum value is the index into counts_ and failAt_, whose size of 8 must keep up with the
// enumerators.
size_t indexOf(SystemCall call) { return static_cast<size_t>(call); }

// The import address table slot through which `module` calls `dll`!`function`.
void** importSlot(HMODULE module, const char* dll, const char* function) {
    // A module handle is the address at which the image is loaded, and the offsets in its headers
    // count from there.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (const auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         desc->Name != 0; ++desc) {
        // DLL names are compared without regard to case, since the import table may spell them
        // either way.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + desc->Name), dll) != 0) continue;
        // The loader overwrites the FirstThunk table with addresses, so the names are read from
        // the original table where there is one.
        const DWORD namesRva = desc->OriginalFirstThunk != 0 ? desc->OriginalFirstThunk : desc->FirstThunk;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesRva);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<BYTE*>(base) + desc->FirstThunk);
        // The two tables run in parallel: the entry that holds a name has its address at the same
        // index in `slots`.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

bool writeSlot(void** slot, void* value) {
    DWORD old = 0;
    // The import table may lie in read-only memory, so it is opened for this one store and given
    // its former protection afterwards.
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
    *slot = value;
    // VirtualProtect fails without a place to store the old protection, even when the value is of
    // no interest.
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof(void*), old, &ignored);
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof(void*));
    return true;
}

}  // namespace

// Each hook counts the call, then fails or forwards it. Forwarding goes through the test program's
// own imports, which are not patched, so a hook does not call itself.
struct SystemCallHooks {
    // Counts the call; true when this is the call that was told to fail.
    static bool failsNow(SystemCall call) {
        SystemCallLog* log = activeLog.load();
        if (log == nullptr) return false;
        const size_t i = indexOf(call);
        // The equality makes one call fail and lets later ones through. failAt_ starts at 0, which
        // a count that has just been raised cannot equal, so nothing fails unless asked.
        return ++log->counts_[i] == log->failAt_[i];
    }

    static HGLOBAL WINAPI globalAlloc(UINT flags, SIZE_T bytes) {
        if (failsNow(SystemCall::GlobalAlloc)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        HGLOBAL block = GlobalAlloc(flags, bytes);
        if (block != nullptr) activeLog.load()->kept_.insert(block);
        return block;
    }

    static HGLOBAL WINAPI globalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
        if (failsNow(SystemCall::GlobalReAlloc)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        HGLOBAL moved = GlobalReAlloc(block, bytes, flags);
        if (moved != nullptr) {
            SystemCallLog* log = activeLog.load();
            // Erase before insert: when the block did not move, both handles are equal and the
            // reverse order would lose it. After a failure the old block still exists and stays in
            // the set.
            log->kept_.erase(block);
            log->kept_.insert(moved);
        }
        return moved;
    }

    static LPVOID WINAPI globalLock(HGLOBAL block) {
        if (failsNow(SystemCall::GlobalLock)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Noted before the system is asked, so locksOf counts each attempt that was passed on, but
        // not one that was made to fail.
        activeLog.load()->locked_.push_back(block);
        return GlobalLock(block);
    }

    static BOOL WINAPI globalUnlock(HGLOBAL block) {
        // Only counted: the result is ignored, so failNth has no effect on this call, nor on
        // GlobalFree and SetCursor.
        failsNow(SystemCall::GlobalUnlock);
        return GlobalUnlock(block);
    }

    static HGLOBAL WINAPI globalFree(HGLOBAL block) {
        failsNow(SystemCall::GlobalFree);
        HGLOBAL result = GlobalFree(block);
        // GlobalFree returns null on success. Erasing a handle that is not in the set, such as a
        // block of the host's, does nothing.
        if (result == nullptr) activeLog.load()->kept_.erase(block);
        return result;
    }

    static BOOL WINAPI writeFile(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
        if (failsNow(SystemCall::WriteFile)) {
            // A short write of 5 bytes stores 4 and reports success with 4 written. Zero bytes
            // cannot be shortened, so that case fails like a full disk.
            if (!activeLog.load()->shortWrite_ || bytes == 0) {
                SetLastError(ERROR_DISK_FULL);
                return FALSE;
            }
            return WriteFile(file, data, bytes - 1, written, overlapped);
        }
        return WriteFile(file, data, bytes, written, overlapped);
    }

    static BOOL WINAPI setEndOfFile(HANDLE file) {
        if (failsNow(SystemCall::SetEndOfFile)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return SetEndOfFile(file);
    }

    static HCURSOR WINAPI setCursor(HCURSOR cursor) {
        failsNow(SystemCall::SetCursor);
        activeLog.load()->cursors_.push_back(cursor);
        return SetCursor(cursor);
    }
};

SystemCallLog::SystemCallLog(HMODULE module) {
    SystemCallLog* expected = nullptr;
    // Claims the global pointer before any slot is patched, because the hooks use it without a
    // null check. If another log is active, this one patches nothing and hooked() stays false.
    if (module == nullptr || !activeLog.compare_exchange_strong(expected, this)) return;
    struct Route {
        const char* dll;
        const char* function;
        void* hook;
    };
    const Route routes[] = {
        {"kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&SystemCallHooks::globalAlloc)},
        {"kernel32.dll", "GlobalReAlloc", reinterpret_cast<void*>(&SystemCallHooks::globalReAlloc)},
        {"kernel32.dll", "GlobalLock", reinterpret_cast<void*>(&SystemCallHooks::globalLock)},
        {"kernel32.dll", "GlobalUnlock", reinterpret_cast<void*>(&SystemCallHooks::globalUnlock)},
        {"kernel32.dll", "GlobalFree", reinterpret_cast<void*>(&SystemCallHooks::globalFree)},
        {"kernel32.dll", "WriteFile", reinterpret_cast<void*>(&SystemCallHooks::writeFile)},
        {"kernel32.dll", "SetEndOfFile", reinterpret_cast<void*>(&SystemCallHooks::setEndOfFile)},
        {"user32.dll", "SetCursor", reinterpret_cast<void*>(&SystemCallHooks::setCursor)},
    };
    hooked_ = true;
    for (const Route& route : routes) {
        void** slot = importSlot(module, route.dll, route.function);
        // A call the DLL does not import cannot happen; only a table we cannot write is a failure.
        if (slot == nullptr) continue;
        void* original = *slot;
        if (!writeSlot(slot, route.hook)) {
            // The remaining routes are still patched, and the destructor restores those that were.
            hooked_ = false;
            continue;
        }
        patches_.push_back({slot, original});
    }
}

SystemCallLog::~SystemCallLog() {
    // The slots go back first, while the hooks can still find their log; only then is the pointer
    // cleared.
    for (const Patch& patch : patches_) writeSlot(patch.slot, patch.original);
    SystemCallLog* self = this;
    // Clears the pointer only if it is this log's own, so a log that failed to claim it does not
    // switch off the active one.
    activeLog.compare_exchange_strong(self, nullptr);
}

int SystemCallLog::count(SystemCall call) const { return counts_[indexOf(call)]; }

void SystemCallLog::failNth(SystemCall call, int n, bool shortWrite) {
    // Counted from now: after two calls, n = 1 stores 3, so the next call fails. A second request
    // for the same call replaces the first.
    failAt_[indexOf(call)] = counts_[indexOf(call)] + n;
    if (call == SystemCall::WriteFile) shortWrite_ = shortWrite;
}

int SystemCallLog::locksOf(HGLOBAL block) const {
    int n = 0;
    for (HGLOBAL locked : locked_) n += locked == block ? 1 : 0;
    return n;
}

// ---- Host records ----

std::vector<uint8_t> styleBlockWithoutStyles(uint16_t version) {
    namespace b = hostformat::block;
    // Header, the single first-table entry and the section lie back to back, so each offset is the
    // sum of the sizes before it.
    constexpr size_t kFirstTable = b::kHeaderSize;
    constexpr size_t kEntrySize = b::kFirstEntryFixed + 4;  // n = 0, L = 0
    constexpr size_t kSection = kFirstTable + kEntrySize;
    // The vector starts zeroed, so fields not written below are 0.
    std::vector<uint8_t> bytes(kSection + b::kSectionHeader + b::kEmptySectionLength);
    const ByteSpan out(bytes.data(), bytes.size());
    out.putU16(b::kVersion, version);
    out.putU16(b::kFirstTableCount, 1);
    out.putU32(b::kFirstTableOffset, static_cast<uint32_t>(kFirstTable));
    out.putU16(b::kSecondTableCount, 0);
    out.putU32(b::kSecondTableOffset, 0);
    // The shift puts the entry type into the upper 16 bits of the head and leaves the lower half
    // 0.
    out.putU32(kFirstTable + b::kFirstEntryHead, uint32_t{b::kFirstEntryType} << 16);
    out.putU32(kFirstTable + b::kFirstEntryFixed, 0);
    // The stored length is the same constant that sized the space after the section header, so the
    // block ends where the section says it does.
    out.putU32(kSection + b::kSectionLength, b::kEmptySectionLength);
    return bytes;
}

}  // namespace cssfilter::host

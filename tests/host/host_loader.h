#pragma once
// The Win32 host test program's view of cssfilter.dll: the module loaded with LoadLibrary,
// its three exports bound by name or by ordinal as typed WINAPI pointers, a fixture that
// hands them to each test, and what a host test needs around a call (global blocks,
// files, the DLL's own calls of the system counted or made to fail).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cssfilter::host {

using GetFilterInfoFn = void(WINAPI*)(void* info);
using QvImportFn = WORD(WINAPI*)(DWORD a1, DWORD a2, const char* cssText, HGLOBAL* phStyles, DWORD a5, DWORD a6);
using QvExportFn = WORD(WINAPI*)(HGLOBAL hStyles, HANDLE hFile, HGLOBAL* phText, const void* hostRecord,
                                 DWORD* pcbWritten);

constexpr WORD kOrdinalImport = 5;
constexpr WORD kOrdinalExport = 6;
constexpr WORD kOrdinalFilterInfo = 7;

enum class Binding { ByName, ByOrdinal };
const char* bindingName(Binding binding);

// The exports as GetProcAddress gives them; any may be null when the DLL lacks it.
struct FilterExports {
    FARPROC getFilterInfoProc = nullptr;
    FARPROC qvImportProc = nullptr;
    FARPROC qvExportProc = nullptr;
    GetFilterInfoFn getFilterInfo = nullptr;
    QvImportFn qvImport = nullptr;
    QvExportFn qvExport = nullptr;

    bool complete() const { return getFilterInfo && qvImport && qvExport; }
};

// The DLL under test: --dll=PATH on the command line, else the CSSFILTER_DLL environment
// variable, else cssfilter.dll found the way LoadLibrary finds it.
void setDllPath(std::string path);
const std::string& dllPath();

// Loaded once per process and kept loaded; null (with the error in lastLoadError) on failure.
HMODULE filterModule();
DWORD lastLoadError();

FilterExports bindExports(HMODULE module, Binding binding);

// Loads the DLL and binds its exports by name (`filter`) and by ordinal (`byOrdinal`);
// a test starts only when all six are found.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;

    HMODULE module = nullptr;
    FilterExports filter;
    FilterExports byOrdinal;
};

// The same, with `filter` bound the way the test parameter says; every TEST_P of this
// fixture (already instantiated) or of one derived from it runs once per binding.
class HostBindingTest : public HostTest, public ::testing::WithParamInterface<Binding> {
protected:
    void SetUp() override;
};

std::string bindingParamName(const ::testing::TestParamInfo<Binding>& param);

// Runs every TEST_P of a fixture derived from HostBindingTest by name and by ordinal.
#define CSSFILTER_HOST_BINDINGS(Fixture)                                                        \
    INSTANTIATE_TEST_SUITE_P(Bindings, Fixture,                                                  \
                             ::testing::Values(::cssfilter::host::Binding::ByName,               \
                                               ::cssfilter::host::Binding::ByOrdinal),           \
                             ::cssfilter::host::bindingParamName)

// ---- Calling through the stack the way a WINAPI caller does ----

struct StackCall {
    DWORD eax = 0;         // the function's result register
    int32_t espDelta = 0;  // esp after the call minus esp before the arguments were pushed
};
// Pushes `args` right to left, calls `fn`, and measures esp; esp is put back whatever the
// callee did, so a callee that leaves its arguments behind is reported, not fatal.
StackCall callThroughStack(FARPROC fn, std::span<const DWORD> args);

// A pointer as the 32-bit stack slot it occupies.
template <typename T>
DWORD stackArg(T* p) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}

// ---- Host memory ----

// A movable, zero-initialised global block the test owns (freed on destruction unless released).
class GlobalBlock {
public:
    GlobalBlock() = default;
    explicit GlobalBlock(std::span<const uint8_t> bytes);
    static GlobalBlock ofSize(size_t bytes);
    ~GlobalBlock();
    GlobalBlock(GlobalBlock&& other) noexcept;
    GlobalBlock& operator=(GlobalBlock&& other) noexcept;
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;

    HGLOBAL handle() const { return handle_; }
    HGLOBAL release();
    std::vector<uint8_t> bytes() const { return blockBytes(handle_); }
    // The lock count Windows keeps for the block.
    UINT lockCount() const;

    // The contents of any global block, GlobalSize bytes of it.
    static std::vector<uint8_t> blockBytes(HGLOBAL block);

private:
    HGLOBAL handle_ = nullptr;
};

// Memory the filter must find unusable: committed pages with the given protection.
// Made read-only or inaccessible only after the initial bytes are stored.
class ProtectedPages {
public:
    ProtectedPages(DWORD protection, std::span<const uint8_t> initial = {}, size_t bytes = 4096);
    ~ProtectedPages();
    ProtectedPages(const ProtectedPages&) = delete;
    ProtectedPages& operator=(const ProtectedPages&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // Unprotects the pages and returns their contents.
    std::vector<uint8_t> contents();

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// `writable` bytes of read-write memory directly followed by an inaccessible page.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t writable);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return data_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// ---- Files ----

// A file in the temp directory with the given contents, deleted on destruction.
class TempFile {
public:
    explicit TempFile(std::string_view contents = {});
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    // A new handle on the file; the TempFile closes it.
    HANDLE open(DWORD access);
    std::string contents() const;

private:
    std::string path_;
    std::vector<HANDLE> handles_;
};

// ---- The DLL's own calls of the system ----

enum class SystemCall { GlobalAlloc, GlobalReAlloc, GlobalLock, GlobalUnlock, GlobalFree, WriteFile, SetEndOfFile, SetCursor };

// While alive, routes the DLL's imports of these calls (through its import address table)
// to counters; every call still reaches the system unless it was told to fail.
// One at a time; the tables are restored on destruction.
class SystemCallLog {
public:
    explicit SystemCallLog(HMODULE module);
    ~SystemCallLog();
    SystemCallLog(const SystemCallLog&) = delete;
    SystemCallLog& operator=(const SystemCallLog&) = delete;

    // False when one of the imports could not be rerouted (the log sees nothing then).
    bool hooked() const { return hooked_; }

    int count(SystemCall call) const;
    // Makes the n-th call of `call` from now (counting from 1) fail the way the system
    // reports it: null from the Global calls, FALSE from WriteFile and SetEndOfFile.
    // For WriteFile, `shortWrite` writes one byte fewer than asked and reports that instead.
    void failNth(SystemCall call, int n, bool shortWrite = false);

    // Blocks the DLL allocated (or reallocated into) and has not freed itself.
    const std::set<HGLOBAL>& blocksKept() const { return kept_; }
    // GlobalLock calls the DLL made on this block.
    int locksOf(HGLOBAL block) const;
    // Every cursor the DLL set, in order.
    const std::vector<HCURSOR>& cursorsSet() const { return cursors_; }

private:
    struct Patch {
        void** slot;
        void* original;
    };
    friend struct SystemCallHooks;

    bool hooked_ = false;
    std::vector<Patch> patches_;
    std::array<int, 8> counts_{};
    std::array<int, 8> failAt_{};
    bool shortWrite_ = false;
    std::set<HGLOBAL> kept_;
    std::vector<HGLOBAL> locked_;
    std::vector<HCURSOR> cursors_;
};

// ---- Host records ----

// The smallest StyleBlock the export accepts: one empty first-table entry, then a style
// section whose length (48) says it holds no styles.
std::vector<uint8_t> styleBlockWithoutStyles(uint16_t version = 1000);

}  // namespace cssfilter::host

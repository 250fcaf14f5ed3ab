// The DLL as the host binds it: three exports by name and by ordinal, the WINAPI
// convention, and the version resource.
#include <type_traits>

#include "filter/exports.h"
#include "host_loader.h"

namespace cssfilter::host {
namespace {

// Compares the pointer types the tests call through with the declarations in exports.h while
// compiling. The calling convention is part of such a type on 32-bit x86, so a mismatch stops the
// build instead of upsetting the stack at run time. The leading :: picks the exported functions
// from the global namespace.
static_assert(std::is_same_v<GetFilterInfoFn, decltype(&::GetFilterInfo)>);
static_assert(std::is_same_v<QvImportFn, decltype(&::QV_Import)>);
static_assert(std::is_same_v<QvExportFn, decltype(&::QV_Export)>);

// The module whose image holds `address`.
HMODULE moduleHolding(FARPROC address) {
    MEMORY_BASIC_INFORMATION info{};
    // For an address in a loaded image, AllocationBase is where the image starts, and a module
    // handle is that same address. A failed query gives null, which cannot equal the loaded
    // module.
    if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) == 0) return nullptr;
    return static_cast<HMODULE>(info.AllocationBase);
}

TEST_F(HostTest, EachExportIsFoundByNameAndByOrdinalAtTheSameAddressInsideTheDll) {
    struct Case {
        const char* name;
        WORD ordinal;
    };
    for (const Case& c : {Case{"QV_Import", kOrdinalImport}, Case{"QV_Export", kOrdinalExport},
                          Case{"GetFilterInfo", kOrdinalFilterInfo}}) {
        SCOPED_TRACE(c.name);
        const FARPROC byNameProc = GetProcAddress(module, c.name);
        // GetProcAddress takes an ordinal in the low word of the name pointer, which is what the
        // macro builds.
        const FARPROC byOrdinalProc = GetProcAddress(module, MAKEINTRESOURCEA(c.ordinal));
        ASSERT_NE(byNameProc, nullptr);
        EXPECT_EQ(byNameProc, byOrdinalProc);
        // An export forwarded to another DLL would also be found by name, but its address would
        // lie in that other module.
        EXPECT_EQ(moduleHolding(byNameProc), module);
    }
}

TEST_F(HostTest, NothingElseIsExported) {
    // Covers 0 to 10 without 5, 6 and 7.
    for (int ordinal : {0, 1, 2, 3, 4, 8, 9, 10}) {
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(static_cast<WORD>(ordinal))), nullptr)
            << "ordinal " << ordinal;
    }
    // These are the decorated forms of the WINAPI names, in which the number is the bytes of
    // arguments: six of 4 bytes make 24, five make 20 and one makes 4.
    for (const char* name : {"QV_Import@24", "_QV_Import@24", "QV_Export@20", "_QV_Export@20", "GetFilterInfo@4",
                             "_GetFilterInfo@4", "DllMain", "DllMain@12"}) {
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    }
}

TEST_F(HostTest, VersionResourceNamesTheProductAndItsVersion) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dllPath().c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(dllPath().c_str(), 0, size, data.data()));

    const auto text = [&](const char* key) {
        char* value = nullptr;
        UINT length = 0;
        // 040904B0 selects the strings for US English, 0409, in Unicode, code page 1200 or 04B0.
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + key;
        // A missing key yields a text that differs from the expected ones, so the comparison fails
        // and shows the reason. A value that is found points into data and is copied into the
        // string.
        if (!VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr)
            return std::string("<missing>");
        return std::string(value);
    };
    EXPECT_EQ(text("ProductName"), "cssfilter");
    EXPECT_EQ(text("FileDescription"), "CSS style-sheet filter");
    EXPECT_EQ(text("FileVersion"), CSSFILTER_VERSION);
    EXPECT_EQ(text("ProductVersion"), CSSFILTER_VERSION);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path of a single backslash asks for the fixed part of the resource, which holds the
    // version as numbers.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // Each half holds two 16-bit parts. Version 1.2.3 has 0x00010002 in the first and 3 in the
    // high word of the second; the fourth part is left out of the comparison.
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version, CSSFILTER_VERSION);
}

// Each export called through the stack with the arguments a host pushes: the callee removes
// them, so esp after the call is where it was before the pushes.
TEST_P(HostBindingTest, EveryExportLeavesTheStackAsItFoundIt) {
    std::array<uint8_t, 56> info{};
    // The buffer's first byte tells GetFilterInfo its size, and the check after the calls expects
    // it unchanged.
    info[0] = 56;
    HGLOBAL styles = reinterpret_cast<HGLOBAL>(uintptr_t{0x1234});
    HGLOBAL text = nullptr;
    // Starts at a value other than the expected 0, so the check at the end proves that the export
    // wrote the count.
    DWORD written = 0xFFFFFFFF;
    GlobalBlock block(styleBlockWithoutStyles());
    ASSERT_NE(block.handle(), nullptr);

    struct Case {
        const char* what;
        FARPROC fn;
        // One DWORD for each stack slot; pointers and handles fit because the process is 32-bit.
        std::vector<DWORD> args;
        DWORD result;  // of the low 16 bits; GetFilterInfo returns nothing
        bool hasResult;
    };
    // The order matters for text: the export to memory comes last, and the block it leaves there
    // is checked and freed after the loop.
    const Case cases[] = {
        {"GetFilterInfo", filter.getFilterInfoProc, {stackArg(info.data())}, 0, false},
        {"QV_Import, no text", filter.qvImportProc, {1, 2, 0, stackArg(&styles), 5, 6}, 1, true},
        {"QV_Export, no block", filter.qvExportProc,
         {0, stackArg(INVALID_HANDLE_VALUE), stackArg(&text), 0, stackArg(&written)}, 1, true},
        {"QV_Export, to memory", filter.qvExportProc,
         {stackArg(block.handle()), stackArg(INVALID_HANDLE_VALUE), stackArg(&text), 0, stackArg(&written)}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StackCall call = callThroughStack(c.fn, c.args);
        EXPECT_EQ(call.espDelta, 0);
        if (c.hasResult) {
            // The exports return a WORD, which sits in the low half of eax; the upper half may
            // hold anything.
            EXPECT_EQ(call.eax & 0xFFFF, c.result);
        }
    }
    EXPECT_EQ(info[0], 56);
    EXPECT_EQ(styles, reinterpret_cast<HGLOBAL>(uintptr_t{0x1234}));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(written, 0u);
    GlobalFree(text);
}

}  // namespace
}  // namespace cssfilter::host

// The DLL timed as the host runs it: a Win32 program that loads cssfilter.dll with
// LoadLibrary and times QV_Import on a sheet and QV_Export on a StyleBlock (through a file
// handle and into a memory block) with QueryPerformanceCounter, call by call, and prints the
// median with the lowest and highest call, the first call on its own, and MB/s of CSS.
// Every call must succeed and give the same result as the first; otherwise it exits 1. The
// windowing system is used once before the DLL is loaded, as a host's windows have used it.
//
// Usage: dll_bench [--dll=PATH] [--runs=N] [--tsv] CASE...
//   import=FILE     QV_Import on the CSS text of FILE
//   export=FILE     QV_Export of the StyleBlock in FILE, to a file and to memory
//   styles=N        the same on bench_gen's StyleBlock of N styles, built in this process
// The DLL defaults to cssfilter.dll beside the program, then the one LoadLibrary finds.
// --tsv prints each case as one line of tab-separated fields for bench/run.sh: call, input,
// bytes of CSS, calls, median, lowest, highest and first call in microseconds.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/inputs.h"

namespace {

using QvImportFn = WORD(WINAPI*)(DWORD a1, DWORD a2, const char* cssText, HGLOBAL* phStyles, DWORD a5, DWORD a6);
using QvExportFn = WORD(WINAPI*)(HGLOBAL hStyles, HANDLE hFile, HGLOBAL* phText, const void* hostRecord,
                                 DWORD* pcbWritten);

// The host passes a record of its own with every export; the filter does not read it.
constexpr size_t kHostRecordSize = 442;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "dll_bench: %s\n", message.c_str());
    std::exit(1);
}

template <typename Fn>
Fn entryPoint(HMODULE module, const char* name) {
    FARPROC proc = GetProcAddress(module, name);
    if (proc == nullptr) fail(std::string("the DLL has no export ") + name);
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

std::string besideProgram(const char* file) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return file;
    std::string dir(path, n);
    const size_t slash = dir.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + file;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text as the host passes it: NUL-terminated, two NULs after UTF-16.
std::vector<uint8_t> hostText(std::vector<uint8_t> text) {
    const bool utf16 = text.size() >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
    if (utf16 && text.size() % 2 != 0) text.push_back(0);
    text.insert(text.end(), utf16 ? 2 : 1, 0);
    return text;
}

class Clock {
public:
    Clock() { QueryPerformanceFrequency(&frequency_); }
    int64_t now() const {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        return t.QuadPart;
    }
    double milliseconds(int64_t ticks) const { return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency_.QuadPart); }

private:
    LARGE_INTEGER frequency_{};
};

bool tsv = false;

struct Timings {
    std::vector<double> ms;  // one per call, in call order

    void report(const char* what, const std::string& input, double bytes, const std::string& extra) const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        if (tsv) {
            std::printf("%s\t%s\t%.0f\t%zu\t%.0f\t%.0f\t%.0f\t%.0f\n", what, input.c_str(), bytes, n, median * 1e3,
                        sorted.front() * 1e3, sorted.back() * 1e3, ms.front() * 1e3);
            std::fflush(stdout);
            return;
        }
        std::printf("%-20s %-22s %7.1f MB %3zu calls  median %8.1f ms [%7.1f-%7.1f]  %6.1f MB/s  first %7.1f ms  %s\n",
                    what, input.c_str(), bytes / 1e6, n, median, sorted.front(), sorted.back(), bytes / 1e3 / median,
                    ms.front(), extra.c_str());
        std::fflush(stdout);
    }
};

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Bench {
public:
    Bench(HMODULE module, int runs)
        : import_(entryPoint<QvImportFn>(module, "QV_Import")), export_(entryPoint<QvExportFn>(module, "QV_Export")), runs_(runs) {}

    void importSheet(const std::string& path) {
        std::vector<uint8_t> css = readFile(path);
        const size_t cssBytes = css.size();
        const std::vector<uint8_t> text = hostText(std::move(css));
        Timings timings;
        SIZE_T listSize = 0;
        for (int i = 0; i < runs_; ++i) {
            HGLOBAL styles = nullptr;
            const int64_t start = clock_.now();
            const WORD result = import_(0, 0, reinterpret_cast<const char*>(text.data()), &styles, 0, 0);
            const int64_t end = clock_.now();
            if (result != 0) fail("QV_Import of " + path + " returned " + std::to_string(result));
            const SIZE_T size = GlobalSize(styles);
            GlobalFree(styles);
            if (i == 0) listSize = size;
            if (size != listSize) fail("QV_Import of " + path + " gave a StyleList of another size in call " + std::to_string(i + 1));
            timings.ms.push_back(clock_.milliseconds(end - start));
        }
        timings.report("QV_Import", baseName(path), static_cast<double>(cssBytes),
                       "StyleList " + std::to_string(listSize) + " bytes");
    }

    void exportBlock(const std::string& name, const std::vector<uint8_t>& block) {
        HGLOBAL styles = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<size_t>(block.size(), 1));
        if (styles == nullptr) fail("cannot allocate a block of " + std::to_string(block.size()) + " bytes");
        void* p = GlobalLock(styles);
        if (p == nullptr) fail("cannot lock the style block");
        std::memcpy(p, block.data(), block.size());
        GlobalUnlock(styles);
        exportToFile(name, styles);
        exportToMemory(name, styles);
        GlobalFree(styles);
    }

private:
    void exportToFile(const std::string& name, HGLOBAL styles) {
        char dir[MAX_PATH];
        char path[MAX_PATH];
        if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "cfb", 0, path) == 0) fail("cannot name a temporary file");
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) fail(std::string("cannot create ") + path);
        std::vector<uint8_t> hostRecord(kHostRecordSize);
        Timings timings;
        DWORD first = 0;
        for (int i = 0; i < runs_; ++i) {
            // The export truncates the file at its position: every call writes the same file anew.
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            DWORD written = 0;
            const int64_t start = clock_.now();
            const WORD result = export_(styles, file, nullptr, hostRecord.data(), &written);
            const int64_t end = clock_.now();
            if (result != 0) fail("QV_Export of " + name + " to a file returned " + std::to_string(result));
            if (i == 0) first = written;
            if (written != first || GetFileSize(file, nullptr) != written) {
                fail("QV_Export of " + name + " to a file wrote another size in call " + std::to_string(i + 1));
            }
            timings.ms.push_back(clock_.milliseconds(end - start));
        }
        CloseHandle(file);
        timings.report("QV_Export to file", name, first, "CSS " + std::to_string(first) + " bytes");
    }

    void exportToMemory(const std::string& name, HGLOBAL styles) {
        std::vector<uint8_t> hostRecord(kHostRecordSize);
        Timings timings;
        DWORD first = 0;
        for (int i = 0; i < runs_; ++i) {
            HGLOBAL text = nullptr;
            DWORD written = 0;
            const int64_t start = clock_.now();
            const WORD result = export_(styles, INVALID_HANDLE_VALUE, &text, hostRecord.data(), &written);
            const int64_t end = clock_.now();
            if (result != 0) fail("QV_Export of " + name + " to memory returned " + std::to_string(result));
            const SIZE_T size = GlobalSize(text);
            GlobalFree(text);
            if (i == 0) first = written;
            if (written != first || size <= written) {
                fail("QV_Export of " + name + " to memory gave another text in call " + std::to_string(i + 1));
            }
            timings.ms.push_back(clock_.milliseconds(end - start));
        }
        timings.report("QV_Export to memory", name, first, "CSS " + std::to_string(first) + " bytes");
    }

    QvImportFn import_;
    QvExportFn export_;
    int runs_;
    Clock clock_;
};

int usage() {
    std::fputs("usage: dll_bench [--dll=PATH] [--runs=N] [--tsv] (import=CSS | export=STYLEBLOCK | styles=N)...\n", stderr);
    return 2;
}

bool positive(std::string_view text, unsigned long& value) {
    const std::string s(text);
    char* end = nullptr;
    value = std::strtoul(s.c_str(), &end, 10);
    return !s.empty() && *end == '\0' && value > 0;
}

// A host has its windows up before it calls a filter; this console program has none, and the
// first use of the windowing system (the filter's cursor and system colours) would be timed as
// part of the first call. Under wine that alone takes a quarter of a second.
void warmWindowing() {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    GetSysColor(COLOR_WINDOWTEXT);
    if (HDC screen = GetDC(nullptr)) {
        GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string dll = besideProgram("cssfilter.dll");
    unsigned long runs = 7;
    std::vector<std::string_view> cases;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--dll=")) {
            dll = arg.substr(6);
        } else if (arg == "--tsv") {
            tsv = true;
        } else if (arg.starts_with("--runs=")) {
            if (!positive(arg.substr(7), runs)) return usage();
        } else if (arg.starts_with("import=") || arg.starts_with("export=") || arg.starts_with("styles=")) {
            cases.push_back(arg);
        } else {
            return usage();
        }
    }
    if (cases.empty()) return usage();

    warmWindowing();
    HMODULE module = LoadLibraryA(dll.c_str());
    if (module == nullptr && dll == besideProgram("cssfilter.dll")) module = LoadLibraryA("cssfilter.dll");
    if (module == nullptr) fail("LoadLibrary(\"" + dll + "\") failed with error " + std::to_string(GetLastError()));
    Bench bench(module, static_cast<int>(runs));

    for (const std::string_view c : cases) {
        const std::string value(c.substr(7));
        if (c.starts_with("import=")) {
            bench.importSheet(value);
        } else if (c.starts_with("export=")) {
            bench.exportBlock(baseName(value), readFile(value));
        } else {
            unsigned long styles = 0;
            if (!positive(value, styles) || styles > cssfilter::bench::kMaxStyles) return usage();
            bench.exportBlock("styles " + value, cssfilter::bench::syntheticStyleBlock(styles));
        }
    }
    return 0;
}

#include <string>

#include "cli/cli.h"
#include "cli/filter_binding.h"

namespace cssfilter::cli {

namespace {

// The DLL that sits next to the running program, so a copy elsewhere on the path is never used.
std::wstring filterPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"cssfilter.dll";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"cssfilter.dll";
}

template <typename Fn>
Fn entryPoint(HMODULE module, const char* name) {
    FARPROC proc = GetProcAddress(module, name);
    if (!proc) fileFailure(std::string("cssfilter.dll has no entry point ") + name);
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

FilterEntryPoints bindFilter() {
    HMODULE module = LoadLibraryW(filterPath().c_str());
    if (!module) {
        fileFailure("cannot load cssfilter.dll from the program's directory (error " +
                    std::to_string(GetLastError()) + ")");
    }
    // The module stays loaded until the process ends.
    FilterEntryPoints entry;
    entry.getFilterInfo = entryPoint<GetFilterInfoFn>(module, "GetFilterInfo");
    entry.import = entryPoint<ImportFn>(module, "QV_Import");
    entry.exportStyles = entryPoint<ExportFn>(module, "QV_Export");
    return entry;
}

}  // namespace cssfilter::cli

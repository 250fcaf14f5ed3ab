#pragma once
// The filter's three entry points as the tool calls them: through function pointers with
// the WINAPI convention, bound by name. The native build takes them from the linked
// filter; the Win32 build loads cssfilter.dll from the program's directory.
#include "platform/platform.h"

namespace cssfilter::cli {

using GetFilterInfoFn = void(WINAPI*)(void* info);
using ImportFn = WORD(WINAPI*)(DWORD a1, DWORD a2, const char* cssText, HGLOBAL* phStyles, DWORD a5, DWORD a6);
using ExportFn = WORD(WINAPI*)(HGLOBAL hStyles, HANDLE hFile, HGLOBAL* phText, const void* hostRecord,
                               DWORD* pcbWritten);

struct FilterEntryPoints {
    GetFilterInfoFn getFilterInfo = nullptr;
    ImportFn import = nullptr;
    ExportFn exportStyles = nullptr;
};

// A file failure when the filter cannot be loaded or lacks an entry point.
FilterEntryPoints bindFilter();

}  // namespace cssfilter::cli

#pragma once
// The three functions the host calls. Exported by the DLL at fixed ordinals with the
// WINAPI convention; the native build links them directly.
#include "platform/platform.h"

extern "C" {

void WINAPI GetFilterInfo(void* info);
WORD WINAPI QV_Import(DWORD a1, DWORD a2, const char* cssText, HGLOBAL* phStyles, DWORD a5, DWORD a6);
WORD WINAPI QV_Export(HGLOBAL hStyles, HANDLE hFile, HGLOBAL* phText, const void* hostRecord, DWORD* pcbWritten);
}

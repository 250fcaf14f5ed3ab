// version_of FILE: the version resource of FILE as Windows reads it (GetFileVersionInfo),
// one "NAME VALUE" line each: the fixed file and product versions, then the strings of the
// first translation the resource lists.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// Each DWORD packs two 16-bit parts, the high word first: most 0x00010002 and least 0x00030004
// print as 1.2.3.4.
void printFixed(const char* name, DWORD most, DWORD least) {
    std::printf("%s %u.%u.%u.%u\n", name, static_cast<unsigned>(HIWORD(most)), static_cast<unsigned>(LOWORD(most)),
                static_cast<unsigned>(HIWORD(least)), static_cast<unsigned>(LOWORD(least)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: version_of FILE\n", stderr);
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    // Zero is how the size call reports failure, so GetLastError is read here before another call
    // can replace it.
    if (size == 0) {
        std::fprintf(stderr, "version_of: %s has no version resource (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(argv[1], 0, size, data.data())) {
        std::fprintf(stderr, "version_of: cannot read the version resource of %s\n", argv[1]);
        return 1;
    }
    void* value = nullptr;
    UINT length = 0;
    // The path "\\" asks for the root block. The pointer returned leads into data, so data must
    // outlive each use of value, and the length check makes the cast below valid.
    if (!VerQueryValueA(data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::fprintf(stderr, "version_of: %s has no fixed file information\n", argv[1]);
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    printFixed("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    printFixed("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    // The translation list is made of pairs of WORDs, a language and a code page, so four bytes
    // are the least that hold one pair.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
        std::fprintf(stderr, "version_of: %s lists no translation\n", argv[1]);
        return 1;
    }
    const auto* translation = static_cast<const WORD*>(value);
    const char* const names[] = {"FileVersion", "ProductVersion", "OriginalFilename", "LegalCopyright"};
    for (const char* name : names) {
        char path[96];
        // Both words are written as four hex digits: 0x0409 and 0x04b0 give
        // \StringFileInfo\040904b0\FileVersion. The longest name makes 41 characters, well within
        // path.
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
        if (VerQueryValueA(data.data(), path, &value, &length) && length > 0) {
            std::printf("%s %s\n", name, static_cast<const char*>(value));
        } else {
            // A string that is absent or empty still gets its line, with the name alone, and does
            // not change the exit code.
            std::printf("%s\n", name);
        }
    }
    return 0;
}

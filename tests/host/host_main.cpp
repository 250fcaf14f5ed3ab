// The host test program: `host_tests [gtest options] [--dll=PATH]`.
#include <cstdio>
#include <cstring>
#include <string>

#include "host_loader.h"

// Lets googletest take its own options out of argv first, then reads what is left: --dll=PATH or
// --dll PATH sets the library to load, and another argument ends the run with 2.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--dll=", 0) == 0) {
            cssfilter::host::setDllPath(arg.substr(std::strlen("--dll=")));
        } else if (arg == "--dll" && i + 1 < argc) {
            cssfilter::host::setDllPath(argv[++i]);
        } else {
            std::fprintf(stderr, "host_tests: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}

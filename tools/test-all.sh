#!/usr/bin/env bash
# Builds and runs every test: the native build, then the Win32 build with its tests under wine.
# On Debian, installs the compilers, GoogleTest and wine first when any of them is missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh all
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --workflow --preset native --fresh
cmake --workflow --preset win32 --fresh
echo "test-all: native and Win32 tests passed"

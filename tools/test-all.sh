#!/usr/bin/env bash
# Builds and runs every test: the native build, then the Win32 build with its tests under wine.
# On Debian, installs the compilers, GoogleTest and wine first when any of them is missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

native_arch=$(dpkg --print-architecture 2>/dev/null || echo unknown)
wine32=wine32
if [[ $native_arch != i386 ]]; then wine32=wine32:i386; fi
packages=(cmake g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev gperf
          g++-mingw-w64-i686-posix wine "$wine32")

installed() {
  [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
}

if command -v dpkg-query >/dev/null; then
  missing=()
  for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "test-all: installing ${missing[*]}"
    sudo=()
    if ((EUID != 0)); then
      command -v sudo >/dev/null || { echo "test-all: run as root to install ${missing[*]}" >&2; exit 1; }
      sudo=(sudo)
    fi
    if [[ $native_arch != i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      "${sudo[@]}" dpkg --add-architecture i386
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  fi
fi

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --workflow --preset native --fresh
cmake --workflow --preset win32 --fresh
echo "test-all: native and Win32 tests passed"

#!/usr/bin/env bash
# Installs on Debian what the builds need and the machine lacks; does nothing when all is there.
# Usage: install-deps.sh native   (cmake, g++, GoogleTest, python3 with jsonschema, chromium
#                                  for the previews' browser test)
#        install-deps.sh all      (also mingw-w64 for i686 and wine)
#        install-deps.sh ci       (all of that, and clang with its sanitizer and libFuzzer
#                                  runtimes, llvm-symbolizer and valgrind)
set -euo pipefail

native_arch=$(dpkg --print-architecture 2>/dev/null || echo unknown)
wine32=wine32
if [[ $native_arch != i386 ]]; then wine32=wine32:i386; fi

packages=(cmake g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev python3 python3-jsonschema
          chromium)
# The man page's test renders it with groff and man; the release package test runs gdb on the debug file.
packages+=(groff-base man-db gdb)
case "${1:-all}" in
  native) ;;
  all) packages+=(g++-mingw-w64-i686-posix wine "$wine32") ;;
  ci) packages+=(g++-mingw-w64-i686-posix wine "$wine32" clang libclang-rt-14-dev llvm valgrind) ;;
  *) echo "usage: $0 native|all|ci" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "install-deps: not a Debian system; install ${packages[*]} by hand" >&2
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "install-deps: run as root to install ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
if [[ " ${missing[*]} " == *" wine32:i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"

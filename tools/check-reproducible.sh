#!/usr/bin/env bash
# Builds the release twice from the same sources and compares what a user gets, byte for byte:
# the DLL, cssfilter.exe and cssfilter, their debug files, SHA256SUMS, the man page and the
# packages with their .sha256 files. Any difference fails.
# The two builds differ in everything that must not matter: the checkout's directory (this
# one, then a copy of its tracked files at another path), the build directory, the time, the
# time zone, the umask, and whether SOURCE_DATE_EPOCH comes from the environment or from the
# commit. Tests and fuzz targets are left out of both builds, which only the products need.
# Usage: tools/check-reproducible.sh [win32|native|all] (default all); WORK_DIR to keep the builds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

case "${1:-all}" in
  win32) presets=(win32-release) ;;
  native) presets=(native-release) ;;
  all) presets=(native-release win32-release) ;;
  *) echo "usage: $0 [win32|native|all]" >&2; exit 2 ;;
esac

commit_time=$(git log -1 --format=%ct)
work=${WORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/cssfilter-repro.XXXXXX")}
if [[ -z ${WORK_DIR:-} ]]; then trap 'rm -rf "$work"' EXIT; fi
mkdir -p "$work"

# The second checkout: the tracked files as they are now, deeper and under another name.
copy=$work/second/a/longer/path/cssfilter-copy
rm -rf "$copy"
mkdir -p "$copy"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"

# build SOURCE BUILD_DIR PRESET: configure, build and package, quietly unless it fails.
build() {
  local log=$2.log
  mkdir -p "$(dirname "$2")"
  if ! { cmake -S "$1" -B "$2" --preset "$3" --fresh -DCSSFILTER_BUILD_TESTS=OFF -DCSSFILTER_BUILD_FUZZERS=OFF &&
         cmake --build "$2" &&
         cpack --config "$2/CPackConfig.cmake" -B "$2/package"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "check-reproducible: the build in $2 failed (log: $log)" >&2
    return 1
  fi
}

# The files compared, relative to the build directory.
products() {
  (cd "$1" && ls cssfilter.dll cssfilter.dll.debug cssfilter.exe cssfilter.exe.debug SHA256SUMS \
                 cssfilter cssfilter.debug man/cssfilter.1 package/*.zip package/*.tar.gz package/*.sha256 2>/dev/null) || true
}

status=0
for preset in "${presets[@]}"; do
  first=$work/first/build-$preset
  second=$work/second/out/$preset.other-name
  echo "check-reproducible: $preset, first build in $first"
  (unset SOURCE_DATE_EPOCH; export TZ=UTC; umask 022; build "$source_dir" "$first" "$preset")
  sleep 1  # the second build starts at another second at least, as the first took minutes
  echo "check-reproducible: $preset, second build in $second"
  (export SOURCE_DATE_EPOCH=$commit_time TZ=Pacific/Kiritimati LC_ALL=C.UTF-8; umask 002
   build "$copy" "$second" "$preset")

  mapfile -t files < <(products "$first")
  mapfile -t other < <(products "$second")
  if [[ ${#files[@]} -eq 0 ]]; then
    echo "check-reproducible: $preset built none of the files to compare" >&2
    status=1
    continue
  fi
  if [[ "${files[*]}" != "${other[*]}" ]]; then
    echo "check-reproducible: $preset: the builds made different files: [${files[*]}] and [${other[*]}]" >&2
    status=1
    continue
  fi
  for file in "${files[@]}"; do
    read -r hash _ < <(sha256sum "$first/$file")
    if cmp -s "$first/$file" "$second/$file"; then
      printf '  same %s  %s (%s bytes)\n' "$hash" "$file" "$(stat -c %s "$first/$file")"
    else
      read -r other_hash _ < <(sha256sum "$second/$file")
      printf '  DIFFERENT %s: %s and %s\n' "$file" "$hash" "$other_hash" >&2
      status=1
    fi
  done
done

if ((status)); then
  echo "check-reproducible: the two builds differ; keep them with WORK_DIR=dir and compare with diffoscope" >&2
  exit 1
fi
echo "check-reproducible: both builds of ${presets[*]} are identical"

#!/usr/bin/env bash
# Inputs at the limits, outside CI (a few minutes, up to about 1 GB of memory): a million
# selectors in one rule, 65,535 records imported, exported and imported again, natively through
# the cssfilter tool and through the DLL under wine, and selector lists of 2 and 3 million
# names, which exhaust the DLL's 32-bit address space and must give a clean 3. Each case runs
# as a process of its own; the report gives its result and its peak memory (maximum resident
# set). Builds the native and win32 presets when their programs are missing.
# Usage: tools/large-inputs.sh [WORK_DIR]   (default build/large)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
work=${1:-build/large}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
[[ -x build/native/cssfilter ]] || { cmake --preset native >/dev/null && cmake --build --preset native --target cssfilter; }
[[ -f build/win32/tests/host/host_tests.exe ]] || { cmake --preset win32 >/dev/null && cmake --build --preset win32 --target host_tests; }
mkdir -p "$work"
rm -f "$work"/*.list "$work"/*.block "$work"/*.out.css
cli=$root/build/native/cssfilter
failed=0

# peak COMMAND...: runs it, leaves "SECONDS s, N MiB" in $measured and its status in $status.
peak() {
  status=0
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
  read -r seconds kb <"$work/time"
  measured="$seconds s, $((kb / 1024)) MiB peak"
}
fail() { echo "large: FAILED: $*" >&2; failed=$((failed + 1)); }
record_count() { od -An -tu4 -j8 -N4 "$1" | tr -d ' '; }

python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
with open(f"{work}/million.css", "w") as f:
    f.write(",".join(f"s{i}" for i in range(1000000)) + " { color: red }\n")
with open(f"{work}/rules65535.css", "w") as f:
    for i in range(65535):
        f.write(f"r{i} {{ margin-left: {i % 100}pt; font-weight: bold; color: #{100000 + i % 900000} }}\n")
EOF

echo "large: native cssfilter"
peak "$cli" import "$work/million.css" -o "$work/million.list"
n=$( ((status == 0)) && record_count "$work/million.list" || echo none)
echo "  a million selectors in one rule: import exit $status, $n records ($measured)"
[[ $status == 0 && $n == 1000000 ]] || fail "a million selectors natively"

peak "$cli" import "$work/rules65535.css" -o "$work/rules65535.list"
n=$( ((status == 0)) && record_count "$work/rules65535.list" || echo none)
echo "  65,535 rules: import exit $status, $n records ($measured)"
[[ $status == 0 && $n == 65535 ]] || fail "65,535 records natively"
"$cli" wrap "$work/rules65535.list" -o "$work/rules65535.block"
peak "$cli" export "$work/rules65535.block" -o "$work/rules65535.out.css"
rules=$(grep -c ' {' "$work/rules65535.out.css" || true)
echo "  65,535 styles: export exit $status, $rules rules ($measured)"
[[ $status == 0 && $rules == 65535 ]] || fail "65,535 styles exported natively"
peak "$cli" import "$work/rules65535.out.css" -o "$work/rules65535.again.list"
n=$( ((status == 0)) && record_count "$work/rules65535.again.list" || echo none)
echo "  their CSS imported again: exit $status, $n records ($measured)"
[[ $status == 0 && $n == 65535 ]] || fail "65,535 records imported again natively"

echo "large: cssfilter.dll under wine (host_tests, each case alone; the test keeps copies of its own)"
for case in AMillionSelectorsInOneRuleGiveAMillionRecords RecordsToTheStyleBlocksCountGoOutAndComeBackWhole \
  SelectorListsBeyondTheAddressSpaceGiveACleanThree; do
  CSSFILTER_LARGE_TESTS=1 peak tools/wine-run.sh "$root/build/win32/wineprefix" build/win32/tests/host/host_tests.exe \
    "--dll=Z:$root/build/win32/cssfilter.dll" "--gtest_filter=LargeInputHostTest.$case"
  grep '^\[ large' "$work/stdout" | grep -v 'peak working set' | sed 's/^\[ large    \]/   /'
  echo "  $case: $( ((status == 0)) && echo passed || echo FAILED) ($measured)"
  ((status == 0)) || { grep -A6 Failure "$work/stdout" >&2 || true; fail "$case"; }
done

if ((failed)); then
  echo "large: $failed failed" >&2
  exit 1
fi
echo "large: all passed"

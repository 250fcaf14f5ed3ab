#!/usr/bin/env bash
# Builds the libFuzzer programs (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each target for a bounded time from its seed corpus,
# with its dictionary. New inputs collect in build/fuzz/corpus/<target>; a crash, a leak or a
# failed check stops that target and leaves its input in build/fuzz/artifacts/<target>/, to be
# added to fuzz/corpus/<target>/ as a regression seed once the fault is fixed.
# Usage: tools/fuzz.sh [TARGET...]              (default: import export roundtrip dump)
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_PARALLEL  targets run at once (default: the number of processors, at most 4)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${FUZZ_SECONDS:-60}
targets=("$@")
((${#targets[@]})) || targets=(import export roundtrip dump)
parallel=${FUZZ_PARALLEL:-$(nproc)}
((parallel > 4)) && parallel=4

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

dictionary_of() {
  case $1 in
    import | roundtrip) echo fuzz/dict/css.dict ;;
    *) echo fuzz/dict/blocks.dict ;;
  esac
}

run_target() {
  local target=$1
  local corpus=build/fuzz/corpus/$target artifacts=build/fuzz/artifacts/$target log=build/fuzz/fuzz-$target.log
  mkdir -p "$corpus" "$artifacts"
  local status=0
  build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -dict="$(dictionary_of "$target")" -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$target" \
    >"$log" 2>&1 || status=$?
  local executions
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if ((status != 0)); then
    echo "fuzz: $target FAILED after ${executions:-?} executions (status $status); the input is in $artifacts/" >&2
    grep -E "ERROR|fuzz check failed|SUMMARY|^    #[0-9]" "$log" | head -40 >&2
    return 1
  fi
  echo "fuzz: $target ran ${executions:-?} executions in ${seconds} s, no failure"
}

for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  rm -f "build/fuzz/fuzz-$target.passed"
  (run_target "$target" && touch "build/fuzz/fuzz-$target.passed") &
done
wait
failed=0
for target in "${targets[@]}"; do
  [[ -f build/fuzz/fuzz-$target.passed ]] || failed=$((failed + 1))
done
if ((failed)); then
  echo "fuzz: $failed of ${#targets[@]} targets failed" >&2
  exit 1
fi

#!/usr/bin/env bash
# Builds the libFuzzer programs (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each target for a bounded time, continuing from the
# corpus kept in fuzz/corpus/<target>, with its dictionary and its structure-aware mutator;
# inputs up to 64 KiB. New inputs collect in WORK/corpus/<target>; a crash, a leak or a failed
# check leaves its input in WORK/artifacts/<target>/, to be added to fuzz/corpus/<target>/ as a
# regression seed once the fault is fixed.
# Usage: tools/fuzz.sh [--long HOURS] [--merge | --merge-only] [TARGET...]
#                                            (targets by default: import export roundtrip dump)
#   --long HOURS   a long run: HOURS (decimals allowed) per target, all targets at once; the
#                  programs are copied to WORK/bin first, so the tree may be rebuilt meanwhile; a
#                  finding is kept and the target started again for the time left; ends with a
#                  summary of executions and coverage per target (also in WORK/summary.txt)
#   --merge        afterwards, merge what the run found into fuzz/corpus/<target> (-merge=1:
#                  only inputs that add coverage, the smallest that do, within FUZZ_KEEP_KB)
#   --merge-only   no run: merge what an earlier run left in WORK/corpus, with the programs
#                  of that run (WORK/bin, where a long run keeps them)
#   FUZZ_SECONDS   seconds per target without --long (default 60)
#   FUZZ_PARALLEL  targets run at once (default: the number of processors, at most 4)
#   FUZZ_WORK      where corpora, findings and logs go (default build/fuzz; a long run beside a
#                  short one wants its own, e.g. build/fuzz-long)
#   FUZZ_MAX_LEN   the largest input in bytes (default 65536)
#   FUZZ_KEEP_KB   the most a merge leaves in a kept corpus directory, in KB of content (default 400)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

long_hours="" merge=0 run=1 targets=()
while (($#)); do
  case $1 in
    --long) long_hours=${2:?--long takes a number of hours}; shift 2 ;;
    --merge) merge=1; shift ;;
    --merge-only) merge=1 run=0; shift ;;
    -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=(import export roundtrip dump)
if [[ -n $long_hours ]]; then
  seconds=$(awk -v h="$long_hours" 'BEGIN { if (h + 0 <= 0) exit 1; printf "%d", h * 3600 }') ||
    { echo "fuzz: --long takes a positive number of hours" >&2; exit 2; }
else
  seconds=${FUZZ_SECONDS:-60}
fi
parallel=${FUZZ_PARALLEL:-$(nproc)}
((parallel > 4)) && parallel=4
work=${FUZZ_WORK:-build/fuzz}
max_len=${FUZZ_MAX_LEN:-65536}

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"
bin=build/fuzz/fuzz
if [[ -n $long_hours ]] && ((run)); then
  bin=$work/bin
  mkdir -p "$bin"
  for target in "${targets[@]}"; do cp build/fuzz/fuzz/fuzz_"$target" "$bin/"; done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

dictionary_of() {
  case $1 in
    import | roundtrip) echo fuzz/dict/css.dict ;;
    *) echo fuzz/dict/blocks.dict ;;
  esac
}

# One line of a target's log: "cov: N ft: N corp: N/SIZE" of libFuzzer's last status line.
status_field() { grep -E "^#[0-9]+.*$2:" "$1" | ${3:-tail} -1 | sed -n "s/.* $2: \([^ ]*\).*/\1/p"; }

run_target() {
  local target=$1
  local corpus=$work/corpus/$target artifacts=$work/artifacts/$target log=$work/fuzz-$target.log
  mkdir -p "$corpus" "$artifacts"
  : >"$log"
  local status=0 left=$seconds ended=$((SECONDS + seconds)) runs=0 findings=0
  while ((left > 0)); do
    status=0
    "$bin"/fuzz_"$target" -max_total_time="$left" -max_len="$max_len" -timeout=20 -print_final_stats=1 \
      -dict="$(dictionary_of "$target")" -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$target" \
      >>"$log" 2>&1 || status=$?
    runs=$((runs + 1))
    ((status == 0)) && break
    findings=$((findings + 1))
    echo "fuzz: $target FAILED (status $status); the input is in $artifacts/" >&2
    grep -E "ERROR|fuzz check failed|SUMMARY|^    #[0-9]" "$log" | tail -40 >&2
    # A short run stops at the first finding; a long one keeps it and goes on.
    [[ -n $long_hours ]] || break
    ((runs < 20)) || break
    left=$((ended - SECONDS))
  done
  local executions
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | awk '{ n += $1 } END { print n + 0 }')
  local summary
  summary=$(printf '%-9s %12s executions in %6d s; coverage %s -> %s edges, features %s -> %s; corpus %s (%s); findings %d; peak RSS %s MB' \
    "$target" "$executions" "$seconds" "$(status_field "$log" cov head)" "$(status_field "$log" cov)" \
    "$(status_field "$log" ft head)" "$(status_field "$log" ft)" "$(status_field "$log" corp)" \
    "$(du -sh "$corpus" | cut -f1)" "$findings" \
    "$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | sort -n | tail -1)")
  echo "$summary" >"$work/summary-$target.txt"
  if ((findings)); then
    echo "fuzz: $summary" >&2
    return 1
  fi
  echo "fuzz: $summary"
}

# Bytes of the files of a directory.
bytes_in() { find "$1" -maxdepth 1 -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }'; }

# What a run kept, merged into fuzz/corpus/<target> the smallest inputs first: inputs of up to
# 1, 4, 16 and 64 KiB in turn while the kept corpus stays within FUZZ_KEEP_KB (default 400) of
# content; the stage that passes it loses its largest new inputs and ends the merge.
merge_target() {
  local target=$1 kept=fuzz/corpus/$target stage=$work/merge/$target budget=$((${FUZZ_KEEP_KB:-400} * 1024))
  local before limit
  before=$(bytes_in "$kept")
  : >"$work/merge-$target.log"
  for limit in 1024 4096 16384 65536; do
    rm -rf "$stage"
    mkdir -p "$stage/offered" "$stage/saved"
    find "$work/corpus/$target" -maxdepth 1 -type f -size -$((limit + 1))c -exec cp -t "$stage/offered" {} +
    cp -a "$kept/." "$stage/saved/"
    "$bin"/fuzz_"$target" -merge=1 -max_len="$max_len" -dict="$(dictionary_of "$target")" "$kept" "$stage/offered" \
      >>"$work/merge-$target.log" 2>&1
    if (($(bytes_in "$kept") > budget)); then
      # The largest of the stage's new inputs go until the corpus is within the budget.
      local file
      while read -r file; do
        (($(bytes_in "$kept") > budget)) || break
        [[ -e $stage/saved/$(basename "$file") ]] || rm -f "$file"
      done < <(find "$kept" -maxdepth 1 -type f -printf '%s %p\n' | sort -rn | cut -d' ' -f2-)
      echo "fuzz: $target: inputs up to $limit bytes pass the budget; the largest of them left out" >&2
      break
    fi
  done
  rm -rf "$stage"
  echo "fuzz: merged $target into $kept: $((before / 1024)) KB -> $(($(bytes_in "$kept") / 1024)) KB," \
    "$(find "$kept" -maxdepth 1 -type f | wc -l) files"
}

if ((!run)); then
  [[ -d $work/bin ]] && bin=$work/bin
  for target in "${targets[@]}"; do merge_target "$target"; done
  exit 0
fi

mkdir -p "$work"
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  rm -f "$work/fuzz-$target.passed"
  (run_target "$target" && touch "$work/fuzz-$target.passed") &
done
wait
failed=0
for target in "${targets[@]}"; do
  [[ -f $work/fuzz-$target.passed ]] || failed=$((failed + 1))
done
if [[ -n $long_hours ]]; then
  for target in "${targets[@]}"; do cat "$work/summary-$target.txt"; done >"$work/summary.txt"
  { echo "fuzz: summary of the long run ($long_hours h per target, up to $max_len bytes an input):"; cat "$work/summary.txt"; }
fi
if ((merge)); then
  for target in "${targets[@]}"; do merge_target "$target"; done
fi
if ((failed)); then
  echo "fuzz: $failed of ${#targets[@]} targets failed" >&2
  exit 1
fi

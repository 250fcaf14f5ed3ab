#!/usr/bin/env bash
# Runs the command-line tool under valgrind (memcheck, full leak check) on every seed of the
# fuzz corpora: each sheet imported, its StyleList dumped (text and JSON), wrapped, the block
# exported to a file and to memory and dumped, the sheet taken round trip and previewed; each StyleList and
# StyleBlock seed dumped, wrapped and exported. A run passes when memcheck reports nothing and
# the tool ends with the status it has without valgrind.
# Usage: tools/valgrind-cli.sh [CSSFILTER]     (default build/native/cssfilter, built if missing)
# VALGRIND_JOBS runs that many at once (default: the number of processors).
# VALGRIND_CORPUS_INPUTS: of the inputs fuzzing kept (named by their hash), this many per corpus
# directory, spread over it (default 10); the named seeds all run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cli=${1:-build/native/cssfilter}
if [[ ! -x $cli ]]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target cssfilter
fi
if ! command -v valgrind >/dev/null; then
  echo "valgrind-cli: valgrind is missing; tools/install-deps.sh ci installs it" >&2
  exit 1
fi
jobs=${VALGRIND_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: the tool's arguments, its output files under $work/<n>/.
run_one() {
  local n=$1
  shift
  local dir=$work/$n plain=0 status=0
  mkdir -p "$dir"
  (cd "$dir" && "$cli" "$@" >/dev/null 2>&1) || plain=$?
  rm -f "$dir"/out.*
  (cd "$dir" && valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --log-file=memcheck.log \
    "$cli" "$@" >/dev/null 2>stderr.txt) || status=$?
  if [[ -s $dir/memcheck.log ]] || ((status != plain)); then
    {
      echo "valgrind-cli: FAILED: cssfilter $* (status $status under valgrind, $plain without)"
      cat "$dir/memcheck.log"
    } >"$dir/failed"
  fi
}

cli=$(realpath "$cli")
commands=()

# The named seeds of corpus directories and an even spread of the inputs fuzzing kept.
seeds() {
  local dir kept=() step
  for dir in "$@"; do
    find "$dir" -maxdepth 1 -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' | LC_ALL=C sort
    mapfile -t kept < <(find "$dir" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' | LC_ALL=C sort)
    step=$(((${#kept[@]} + ${VALGRIND_CORPUS_INPUTS:-10} - 1) / ${VALGRIND_CORPUS_INPUTS:-10}))
    for ((i = 0; i < ${#kept[@]}; i += step > 0 ? step : 1)); do echo "${kept[i]}"; done
  done
}
add() { commands+=("$(printf '%q ' "$@")"); }

# Sheets: every step of the tool on what each one gives.
for sheet in $(seeds fuzz/corpus/import fuzz/corpus/roundtrip); do
  sheet=$(realpath "$sheet")
  list=$work/lists/$(basename "$sheet").stylelist
  block=$work/blocks/$(basename "$sheet").styleblock
  mkdir -p "$work/lists" "$work/blocks"
  "$cli" import "$sheet" -o "$list" 2>/dev/null || true
  [[ -f $list ]] && "$cli" wrap "$list" -o "$block" 2>/dev/null || true
  add import "$sheet" -o out.stylelist
  add roundtrip "$sheet"
  add roundtrip "$sheet" --check --skip-refused
  add explain "$sheet" --summary
  add preview "$sheet" -o out.html
  if [[ -f $list ]]; then
    add dump "$list"
    add dump "$list" --json
    add wrap "$list" -o out.styleblock
  fi
  if [[ -f $block ]]; then
    add export "$block" -o out.css
    add export "$block" --memory -o out.css
    add export "$block" --skip-refused -o out.css
    add dump "$block"
  fi
done
# Host blocks and lists as they are.
for file in $(seeds fuzz/corpus/export fuzz/corpus/dump); do
  file=$(realpath "$file")
  add dump "$file"
  add dump "$file" --json
  add export "$file" -o out.css
  add export "$file" --memory -o out.css
  add wrap "$file" -o out.styleblock
done

n=0
for command in "${commands[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  eval "run_one $n $command" &
  n=$((n + 1))
done
wait

failed=0
for report in "$work"/*/failed; do
  [[ -f $report ]] || continue
  cat "$report" >&2
  failed=$((failed + 1))
done
if ((failed)); then
  echo "valgrind-cli: $failed of $n runs failed" >&2
  exit 1
fi
echo "valgrind-cli: $n runs of cssfilter under valgrind, no memory error and no leak"

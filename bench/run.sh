#!/bin/bash
# Whole-process benchmarks of cssfilter import and export, run side by side with a plain
# counting pass over the same files (and, with --lightningcss, the lightningcss CLI), so
# that ratios are taken in one run on one machine. Prints the median of the runs with their
# spread (lowest and highest), MB/s of CSS, records or styles per second, and peak memory.
#
# Usage: bench/run.sh [--runs N] [--lightningcss] [--markdown] [--no-build] [--quick]
#   --runs N         runs of every case (default 7)
#   --lightningcss   also install the lightningcss CLI (pinned) and time it on the corpus
#   --markdown       print the summary table for the README as well
#   --no-build       use build/bench as it is
#   --quick          only the corpus files and the largest generated inputs
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build/bench"
runs=7
lightning=0
markdown=0
rebuild=1
quick=0
lightning_version=1.33.0
node_dir=${CSSFILTER_BENCH_NODE:-/tmp/cssfilter-bench-node}

while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift ;;
        --lightningcss) lightning=1 ;;
        --markdown) markdown=1 ;;
        --no-build) rebuild=0 ;;
        --quick) quick=1 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is needed (apt-get install time)" >&2; exit 1; }

if [ "$rebuild" = 1 ]; then
    cmake --preset bench -S "$root" >/dev/null
    cmake --build "$build" -j4 --target cssfilter bench_gen count_pass >/dev/null
fi
cssfilter="$build/cssfilter"
gen="$build/bench/bench_gen"
count="$build/bench/count_pass"
"$here/fetch-corpus.sh" >/dev/null

work=$(mktemp -d /tmp/cssfilter-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

lightningcss=""
if [ "$lightning" = 1 ]; then
    if [ ! -x "$node_dir/node_modules/.bin/lightningcss" ]; then
        mkdir -p "$node_dir"
        npm install --silent --no-audit --no-fund --prefix "$node_dir" "lightningcss-cli@$lightning_version" >/dev/null
    fi
    lightningcss="$node_dir/node_modules/.bin/lightningcss"
fi

# ---- inputs ----
corpus="$root/bench/corpus/frameworks.css"
corpus_big="$root/bench/corpus/frameworks-x14.css"
sheet_sizes="1000 10000 100000"
style_sizes="1000 10000 65535"
[ "$quick" = 1 ] && sheet_sizes="1000 100000" && style_sizes="1000 65535"
for n in $sheet_sizes; do "$gen" sheet "$n" >"$work/sheet-$n.css"; done
for n in $style_sizes; do "$gen" styles "$n" >"$work/styles-$n.blk"; done

# ---- timing ----
# One run: wall time in seconds (from the shell's clock, to the microsecond) and peak
# resident memory in KiB (from /usr/bin/time), appended to the file $1.
measure() {
    local out=$1
    shift
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" || {
        echo "run.sh: failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(tail -n 1 "$work/rss")" >>"$out"
}

# Every case is run once per round, the cases one after the other, so that a slow moment of
# the machine touches all of them alike.
declare -a names=() commands=() sizes=() items=()
add_case() {  # name bytes items command...
    names+=("$1"); sizes+=("$2"); items+=("$3")
    shift 3
    commands+=("$(printf '%q ' "$@")")
}

records_of() {  # the record count of a StyleList (u32 at offset 8)
    od -An -t u4 -j 8 -N 4 "$1" | tr -d ' '
}
bytes_of() { wc -c <"$1" | tr -d ' '; }

"$cssfilter" import "$corpus" -o "$work/corpus.lst"
"$cssfilter" import "$corpus_big" -o "$work/corpus-big.lst"
add_case "import corpus" "$(bytes_of "$corpus")" "$(records_of "$work/corpus.lst")" "$cssfilter" import "$corpus" -o "$work/out.lst"
add_case "count corpus" "$(bytes_of "$corpus")" 0 "$count" "$corpus"
# The preview's page against the two commands it stands for, import and explain.
add_case "explain corpus" "$(bytes_of "$corpus")" "$(records_of "$work/corpus.lst")" "$cssfilter" explain "$corpus"
add_case "preview corpus" "$(bytes_of "$corpus")" "$(records_of "$work/corpus.lst")" "$cssfilter" preview "$corpus" -o "$work/out.html"
add_case "import corpus x14" "$(bytes_of "$corpus_big")" "$(records_of "$work/corpus-big.lst")" "$cssfilter" import "$corpus_big" -o "$work/out.lst"
add_case "count corpus x14" "$(bytes_of "$corpus_big")" 0 "$count" "$corpus_big"
if [ -n "$lightningcss" ]; then
    add_case "lightningcss corpus" "$(bytes_of "$corpus")" 0 "$lightningcss" --error-recovery "$corpus" -o /dev/null
    add_case "lightningcss corpus x14" "$(bytes_of "$corpus_big")" 0 "$lightningcss" --error-recovery "$corpus_big" -o /dev/null
fi
for n in $sheet_sizes; do
    add_case "import sheet $n" "$(bytes_of "$work/sheet-$n.css")" "$n" "$cssfilter" import "$work/sheet-$n.css" -o "$work/out.lst"
done
for n in $style_sizes; do
    "$cssfilter" export "$work/styles-$n.blk" -o "$work/styles-$n.css"
    css=$(bytes_of "$work/styles-$n.css")
    add_case "export styles $n to file" "$css" "$n" "$cssfilter" export "$work/styles-$n.blk" -o "$work/out.css"
    add_case "export styles $n to memory" "$css" "$n" "$cssfilter" export --memory "$work/styles-$n.blk" -o "$work/out.css"
done

for ((round = 0; round < runs; ++round)); do
    for ((i = 0; i < ${#names[@]}; ++i)); do
        eval "measure \"$work/case-$i\" ${commands[$i]}"
    done
done

# ---- report ----
# Per case: median, lowest and highest time, median peak memory.
stats() {  # file -> "median min max rss"
    local t r
    t=$(cut -d' ' -f1 "$1" | sort -n | awk '{v[NR]=$1} END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%d %d %d", m, v[1], v[NR] }')
    r=$(cut -d' ' -f2 "$1" | sort -n | awk '{v[NR]=$1} END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%d", m }')
    echo "$t $r"
}

declare -A median=()
printf '%s, %s cores, %d runs each (time: median [lowest-highest])\n' "$(uname -sr)" "$(nproc)" "$runs"
printf '%-30s %10s %24s %10s %14s %10s\n' case size "time ms" MB/s "items/s" "peak MiB"
for ((i = 0; i < ${#names[@]}; ++i)); do
    read -r med lo hi rss < <(stats "$work/case-$i")
    median[${names[$i]}]=$med
    awk -v name="${names[$i]}" -v size="${sizes[$i]}" -v items="${items[$i]}" -v med="$med" -v lo="$lo" -v hi="$hi" -v rss="$rss" 'BEGIN {
        mbs = size / med;  # bytes per microsecond = MB/s
        rate = items > 0 ? sprintf("%.0f", items / (med / 1e6)) : "-";
        printf "%-30s %8.1fMB %9.1f [%6.1f-%6.1f] %10.1f %14s %10.1f\n", name, size / 1e6, med / 1000, lo / 1000, hi / 1000, mbs, rate, rss / 1024 }'
done

ratio() { awk -v a="${median[$1]}" -v b="${median[$2]}" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "import corpus x14 / count corpus x14: $(ratio "import corpus x14" "count corpus x14") (target at most 2.5)"
if [ -n "$lightningcss" ]; then
    echo "lightningcss corpus x14 / import corpus x14: $(ratio "lightningcss corpus x14" "import corpus x14") (target at least 8)"
fi
big_sheet=${sheet_sizes##* }
echo "import sheet $big_sheet / import sheet 1000: $(ratio "import sheet $big_sheet" "import sheet 1000") (target at most 120)"
big_styles=${style_sizes##* }
echo "export styles $big_styles / export styles 1000, to file: $(ratio "export styles $big_styles to file" "export styles 1000 to file")," \
     "to memory: $(ratio "export styles $big_styles to memory" "export styles 1000 to memory") (target at most $((120 * big_styles / 100000)) for $big_styles styles)"

if [ "$markdown" = 1 ]; then
    echo
    echo "| Input | Size | Time (median, lowest-highest) | MB/s | Peak memory |"
    echo "|---|---:|---:|---:|---:|"
    for ((i = 0; i < ${#names[@]}; ++i)); do
        read -r med lo hi rss < <(stats "$work/case-$i")
        awk -v name="${names[$i]}" -v size="${sizes[$i]}" -v med="$med" -v lo="$lo" -v hi="$hi" -v rss="$rss" 'BEGIN {
            printf "| %s | %.1f MB | %.0f ms (%.0f-%.0f) | %.0f | %.0f MiB |\n", name, size / 1e6, med / 1000, lo / 1000, hi / 1000, size / med, rss / 1024 }'
    done
fi

#!/usr/bin/env bash
# Whole-process benchmarks of cssfilter import and export, run side by side with a plain
# counting pass over the same files, a writing pass that stores as many bytes as their
# StyleList in a file the way the import does (and, with --lightningcss, the lightningcss
# CLI), so that ratios are taken in one run on one machine. Prints the median of the runs with their
# spread (lowest and highest), MB/s of CSS, records or styles per second, and peak memory.
# The leading input is the corpus copied 8 times with its class and id names renamed per
# copy (bench_gen distinct): distinct selectors, as in a real sheet of that size. The corpus
# repeated 14 times is the merge case: 13 of its copies merge into records that exist.
#
# Usage: bench/run.sh [--runs N] [--lightningcss] [--win32] [--markdown] [--no-build] [--quick]
#   --runs N         runs of every case (default 7)
#   --lightningcss   also install the lightningcss CLI (pinned) and time it on the corpus
#   --win32          also time the DLL in process under wine (build/win32, dll_bench)
#   --markdown       print the summary table for the README as well
#   --no-build       use build/bench (and build/win32) as they are
#   --quick          only the corpus files and the largest generated inputs
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build/bench"
runs=7
lightning=0
win32=0
markdown=0
rebuild=1
quick=0
lightning_version=1.33.0
node_dir=${CSSFILTER_BENCH_NODE:-/tmp/cssfilter-bench-node}

usage() { echo "usage: $0 [--runs N] [--lightningcss] [--win32] [--markdown] [--no-build] [--quick]" >&2; exit 2; }

while (($#)); do
    case "$1" in
        --runs) (($# > 1)) || usage; runs=$2; shift ;;
        --lightningcss) lightning=1 ;;
        --win32) win32=1 ;;
        --markdown) markdown=1 ;;
        --no-build) rebuild=0 ;;
        --quick) quick=1 ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "run.sh: unknown option $1" >&2; usage ;;
    esac
    shift
done

[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is needed (apt-get install time)" >&2; exit 1; }

if [ "$rebuild" = 1 ]; then
    cmake --preset bench -S "$root" >/dev/null
    cmake --build "$build" -j4 --target cssfilter bench_gen count_pass write_pass >/dev/null
fi
if [ "$win32" = 1 ] && [ "$rebuild" = 1 ]; then
    cmake --preset win32 -S "$root" >/dev/null
    cmake --build "$root/build/win32" -j4 --target dll_bench >/dev/null
fi
cssfilter="$build/cssfilter"
gen="$build/bench/bench_gen"
count="$build/bench/count_pass"
write="$build/bench/write_pass"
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
distinct="$work/distinct-x8.css"
"$gen" distinct 8 "$corpus" >"$distinct"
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

"$cssfilter" import "$distinct" -o "$work/distinct.lst"
"$cssfilter" import "$corpus" -o "$work/corpus.lst"
"$cssfilter" import "$corpus_big" -o "$work/corpus-big.lst"
# Renamed copies add records where repeated ones merge: fewer than 7 copies' worth means the
# distinct sheet is not what its label says.
if [ "$(records_of "$work/distinct.lst")" -lt $((7 * $(records_of "$work/corpus.lst"))) ]; then
    echo "run.sh: the distinct sheet gives $(records_of "$work/distinct.lst") records, the corpus $(records_of "$work/corpus.lst")" >&2
    exit 1
fi
add_case "import distinct x8" "$(bytes_of "$distinct")" "$(records_of "$work/distinct.lst")" "$cssfilter" import "$distinct" -o "$work/out.lst"
add_case "count distinct x8" "$(bytes_of "$distinct")" 0 "$count" "$distinct"
add_case "write distinct x8" "$(bytes_of "$distinct")" 0 "$write" "$distinct" "$(bytes_of "$work/distinct.lst")" "$work/out.lst"
add_case "import corpus" "$(bytes_of "$corpus")" "$(records_of "$work/corpus.lst")" "$cssfilter" import "$corpus" -o "$work/out.lst"
add_case "count corpus" "$(bytes_of "$corpus")" 0 "$count" "$corpus"
add_case "write corpus" "$(bytes_of "$corpus")" 0 "$write" "$corpus" "$(bytes_of "$work/corpus.lst")" "$work/out.lst"
# The preview's page against the two commands it stands for, import and explain.
add_case "explain corpus" "$(bytes_of "$corpus")" "$(records_of "$work/corpus.lst")" "$cssfilter" explain "$corpus"
add_case "preview corpus" "$(bytes_of "$corpus")" "$(records_of "$work/corpus.lst")" "$cssfilter" preview "$corpus" -o "$work/out.html"
add_case "import corpus x14 (merge)" "$(bytes_of "$corpus_big")" "$(records_of "$work/corpus-big.lst")" "$cssfilter" import "$corpus_big" -o "$work/out.lst"
add_case "count corpus x14 (merge)" "$(bytes_of "$corpus_big")" 0 "$count" "$corpus_big"
if [ -n "$lightningcss" ]; then
    add_case "lightningcss distinct x8" "$(bytes_of "$distinct")" 0 "$lightningcss" --error-recovery "$distinct" -o /dev/null
    add_case "lightningcss corpus" "$(bytes_of "$corpus")" 0 "$lightningcss" --error-recovery "$corpus" -o /dev/null
    add_case "lightningcss corpus x14 (merge)" "$(bytes_of "$corpus_big")" 0 "$lightningcss" --error-recovery "$corpus_big" -o /dev/null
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

declare -A median=() peak=() size=()
printf '%s, %s cores, %d runs each (time: median [lowest-highest])\n' "$(uname -sr)" "$(nproc)" "$runs"
printf '%-30s %10s %24s %10s %14s %10s\n' case size "time ms" MB/s "items/s" "peak MiB"
for ((i = 0; i < ${#names[@]}; ++i)); do
    read -r med lo hi rss < <(stats "$work/case-$i")
    median[${names[$i]}]=$med
    peak[${names[$i]}]=$rss
    size[${names[$i]}]=${sizes[$i]}
    awk -v name="${names[$i]}" -v size="${sizes[$i]}" -v items="${items[$i]}" -v med="$med" -v lo="$lo" -v hi="$hi" -v rss="$rss" 'BEGIN {
        mbs = size / med;  # bytes per microsecond = MB/s
        rate = items > 0 ? sprintf("%.0f", items / (med / 1e6)) : "-";
        printf "%-30s %8.1fMB %9.1f [%6.1f-%6.1f] %10.1f %14s %10.1f\n", name, size / 1e6, med / 1000, lo / 1000, hi / 1000, mbs, rate, rss / 1024 }'
done

ratio() { awk -v a="${median[$1]}" -v b="${median[$2]}" 'BEGIN { printf "%.2f", a / b }'; }
mbs() { awk -v s="${size[$1]}" -v t="${median[$1]}" 'BEGIN { printf "%.0f", s / t }'; }
memory() { awk -v s="${size[$1]}" -v r="${peak[$1]}" 'BEGIN { printf "%.1f", r * 1024 / s }'; }
echo
echo "import distinct x8: $(mbs "import distinct x8") MB/s (target at least 150)," \
     "peak memory $(memory "import distinct x8") times the input (target at most 4)"
echo "import distinct x8 / count distinct x8: $(ratio "import distinct x8" "count distinct x8") (target at most 2.5)"
echo "write distinct x8 / count distinct x8: $(ratio "write distinct x8" "count distinct x8")," \
     "write corpus / count corpus: $(ratio "write corpus" "count corpus") (reading the input and storing the StyleList alone);" \
     "import distinct x8 / write distinct x8: $(ratio "import distinct x8" "write distinct x8")," \
     "import corpus / write corpus: $(ratio "import corpus" "write corpus")"
echo "import corpus x14 (merge) / count corpus x14 (merge): $(ratio "import corpus x14 (merge)" "count corpus x14 (merge)")," \
     "peak memory $(memory "import corpus x14 (merge)") times the input"
if [ -n "$lightningcss" ]; then
    echo "lightningcss corpus / import corpus: $(ratio "lightningcss corpus" "import corpus") (target at least 8)"
    echo "lightningcss distinct x8 / import distinct x8: $(ratio "lightningcss distinct x8" "import distinct x8")," \
         "lightningcss corpus x14 (merge) / import corpus x14 (merge): $(ratio "lightningcss corpus x14 (merge)" "import corpus x14 (merge)")"
fi
big_sheet=${sheet_sizes##* }
echo "import sheet $big_sheet / import sheet 1000: $(ratio "import sheet $big_sheet" "import sheet 1000") (target at most 120)"
big_styles=${style_sizes##* }
echo "export styles $big_styles / export styles 1000, to file: $(ratio "export styles $big_styles to file" "export styles 1000 to file")," \
     "to memory: $(ratio "export styles $big_styles to memory" "export styles 1000 to memory") (target at most $((120 * big_styles / 100000)) for $big_styles styles)"

# ---- the DLL in process under wine ----
# dll_bench times each call inside one process (the first call, which also pays for wine's
# lazy set-up, is shown apart); its lines follow the native ones, same inputs.
declare -a dll_rows=()
if [ "$win32" = 1 ]; then
    prefix="$root/build/win32/wineprefix"
    echo
    echo "the DLL in process under wine ($runs calls each, time: median [lowest-highest], first call apart):"
    big_styles=${style_sizes##* }
    big_sheet=${sheet_sizes##* }
    # The names of the native cases, in the order of dll_bench's lines. Without process start,
    # the smallest and largest generated inputs show how the calls themselves scale.
    labels=("DLL import distinct x8" "DLL import corpus" "DLL import sheet 1000" "DLL import sheet $big_sheet"
            "DLL export styles 1000 to file" "DLL export styles 1000 to memory"
            "DLL export styles $big_styles to file" "DLL export styles $big_styles to memory")
    line=0
    while IFS=$'\t' read -r call input bytes calls med lo hi first; do
        label=${labels[$line]}
        line=$((line + 1))
        median[$label]=$med
        dll_rows+=("$label"$'\t'"$bytes"$'\t'"$med"$'\t'"$lo"$'\t'"$hi")
        awk -v name="$label" -v size="$bytes" -v med="$med" -v lo="$lo" -v hi="$hi" -v first="$first" 'BEGIN {
            printf "%-40s %8.1fMB %9.1f [%6.1f-%6.1f] %10.1f   first %.1f ms\n", name, size / 1e6, med / 1000, lo / 1000, hi / 1000, size / med, first / 1000 }'
    done < <("$root/tools/wine-run.sh" "$prefix" "$root/build/win32/dll_bench.exe" --tsv "--runs=$runs" \
                 "import=Z:$distinct" "import=Z:$corpus" "import=Z:$work/sheet-1000.css" "import=Z:$work/sheet-$big_sheet.css" \
                 "export=Z:$work/styles-1000.blk" "export=Z:$work/styles-$big_styles.blk")
    [ "$line" = "${#labels[@]}" ] || { echo "run.sh: dll_bench gave $line results of ${#labels[@]}" >&2; exit 1; }
    echo "DLL import distinct x8 / import distinct x8: $(ratio "DLL import distinct x8" "import distinct x8")," \
         "DLL import corpus / import corpus: $(ratio "DLL import corpus" "import corpus") (the DLL's target: at least 120 MB/s on both)"
    echo "DLL import sheet $big_sheet / DLL import sheet 1000: $(ratio "DLL import sheet $big_sheet" "DLL import sheet 1000")," \
         "DLL export styles $big_styles / DLL export styles 1000, to file:" \
         "$(ratio "DLL export styles $big_styles to file" "DLL export styles 1000 to file")," \
         "to memory: $(ratio "DLL export styles $big_styles to memory" "DLL export styles 1000 to memory")" \
         "(in process: at most 120, and $((120 * big_styles / 100000)) for $big_styles styles)"
fi

if [ "$markdown" = 1 ]; then
    echo
    echo "| Input | Size | Time (median, lowest-highest) | MB/s | Peak memory |"
    echo "|---|---:|---:|---:|---:|"
    for ((i = 0; i < ${#names[@]}; ++i)); do
        read -r med lo hi rss < <(stats "$work/case-$i")
        awk -v name="${names[$i]}" -v size="${sizes[$i]}" -v med="$med" -v lo="$lo" -v hi="$hi" -v rss="$rss" 'BEGIN {
            printf "| %s | %.1f MB | %.0f ms (%.0f-%.0f) | %.0f | %.0f MiB |\n", name, size / 1e6, med / 1000, lo / 1000, hi / 1000, size / med, rss / 1024 }'
    done
    for row in "${dll_rows[@]}"; do
        IFS=$'\t' read -r label bytes med lo hi <<<"$row"
        awk -v name="$label" -v size="$bytes" -v med="$med" -v lo="$lo" -v hi="$hi" 'BEGIN {
            printf "| %s | %.1f MB | %.0f ms (%.0f-%.0f) | %.0f | |\n", name, size / 1e6, med / 1000, lo / 1000, hi / 1000, size / med }'
    done
fi

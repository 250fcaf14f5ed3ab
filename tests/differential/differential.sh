#!/usr/bin/env bash
# The two builds checked against each other: the same inputs through the native cssfilter and
# through cssfilter.exe (and so cssfilter.dll) under wine, compared byte for byte. Style
# sheets go through import (the StyleList), dump of that list and roundtrip; blocks through
# dump and export to a file and to memory. The wine prefix gets the system colours of the
# native platform layer's table, so the system colour keywords are compared too.
# Usage: differential.sh NATIVE_CLI WIN32_EXE WINEPREFIX SOURCE_DIR WORK_DIR
#   DIFFERENTIAL_CORPUS_INPUTS  inputs taken from each fuzz corpus directory (default 100)
# Exits 77 (skipped) when the native build is missing.
set -euo pipefail

native=$1 exe=$2 prefix=$3 source=$4 work=$5
per_corpus=${DIFFERENTIAL_CORPUS_INPUTS:-100}
here=$source/tests/differential

if [[ ! -x $native ]]; then
  echo "differential: no native cssfilter at $native; build the native preset first" >&2
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/in" "$work/native" "$work/win32"
cd "$work"

# Every n-th file of a directory, sorted, up to `count` of them.
spread() {
  local dir=$1 count=$2
  local files=()
  mapfile -t files < <(find "$dir" -maxdepth 1 -type f | LC_ALL=C sort)
  local n=${#files[@]} step=1
  ((n > count)) && step=$(((n + count - 1) / count))
  for ((i = 0; i < n; i += step)); do echo "${files[i]}"; done
}

sheets=() blocks=()
add() {  # kind file: copies it in under a short name of its own
  local kind=$1 file=$2 name
  name=$(printf '%s%04d' "$kind" $((${#sheets[@]} + ${#blocks[@]})))
  cp "$file" "in/$name"
  if [[ $kind == s ]]; then sheets+=("$name"); else blocks+=("$name"); fi
}
for f in "$source"/examples/*.css "$here"/sheets/*; do add s "$f"; done
for dir in import roundtrip; do
  while read -r f; do add s "$f"; done < <(spread "$source/fuzz/corpus/$dir" "$per_corpus")
done
for dir in export dump; do
  while read -r f; do add b "$f"; done < <(spread "$source/fuzz/corpus/$dir" "$per_corpus")
done

# The prefix of this test, with the colours set before the first program of the test runs.
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f $prefix/.cssfilter-colours ]] || ! cmp -s "$here/system-colours.reg" "$prefix/.cssfilter-colours"; then
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  wineboot --init >/dev/null 2>&1 </dev/null
  wine regedit /S "Z:$here/system-colours.reg" >/dev/null 2>&1
  wineserver --wait
  cp "$here/system-colours.reg" "$prefix/.cssfilter-colours"
fi
cp "$exe" "$(dirname "$exe")/cssfilter.dll" "$work/"
# One wine server for all the runs, gone when the test ends.
wineserver --persistent=30
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT

# The commands, one line each: ID then the arguments; outputs are named after the ID.
{
  for s in "${sheets[@]}"; do
    echo "$s.import import in/$s -o @/$s.list"
    echo "$s.roundtrip roundtrip in/$s -o @/$s.roundtrip"
  done
  for b in "${blocks[@]}"; do
    echo "$b.dump dump in/$b"
    echo "$b.export export in/$b -o @/$b.css"
    echo "$b.memory export in/$b --memory -o @/$b.memory.css"
  done
} >commands

# run SIDE ID ARGS...: standard output and the exit status go to SIDE/ID.out and SIDE/ID.status.
cat >run-one <<'EOF'
#!/usr/bin/env bash
side=$1 id=$2
shift 2
args=("${@//@/$side}")
if [[ $side == native ]]; then program=(./native-cssfilter); else program=(wine ./cssfilter.exe); fi
status=0
"${program[@]}" "${args[@]}" >"$side/$id.out" 2>"$side/$id.err" </dev/null || status=$?
echo "$status" >"$side/$id.status"
EOF
chmod +x run-one
cp "$native" native-cssfilter

jobs=$(nproc)
((jobs > 4)) && jobs=4
started=$SECONDS
while read -r id args; do echo "native $id $args"; echo "win32 $id $args"; done <commands |
  xargs -P "$jobs" -L 1 ./run-one
echo "differential: ${#sheets[@]} sheets and ${#blocks[@]} blocks, $(wc -l <commands) commands on each side in $((SECONDS - started)) s"

# The dump of each import's list, on the side that made it (the list is the same when the imports agree).
for s in "${sheets[@]}"; do
  for side in native win32; do
    [[ -f $side/$s.list ]] && echo "$side $s.listdump dump $side/$s.list"
  done
done | xargs -P "$jobs" -L 1 ./run-one

# Sheets in UTF-16 or UTF-8 with characters the code page lacks: Windows converts them with its
# best-fit table (a superscript 4 becomes "4"), the native layer with the default character "?".
# They are counted and left out, not compared.
python3 - "${sheets[@]}" >best-fit <<'PY'
import sys
c1 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}  # the bytes Windows-1252 leaves undefined map to these
for name in sys.argv[1:]:
    data = open("in/" + name, "rb").read()
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        body = data[2:len(data) - len(data) % 2]
        units = body.decode("utf-16-le" if data[:1] == b"\xff" else "utf-16-be", errors="surrogatepass")
    elif data[:3] == b"\xef\xbb\xbf":
        units = data[3:].decode("utf-8", errors="replace")
    else:
        continue
    units = units.split("\0")[0]
    def lacking(ch):
        try:
            ch.encode("cp1252")
            return False
        except UnicodeEncodeError:
            return ord(ch) not in c1
    if any(lacking(ch) for ch in units):
        print(name)
PY
skipped() { grep -qx "${1%%.*}" best-fit; }

failed=0
for status in native/*.status; do
  id=$(basename "$status" .status)
  skipped "$id" && continue
  for part in status out; do
    if ! cmp -s "native/$id.$part" "win32/$id.$part"; then
      echo "differential: $id: the $part differs (native $(cat "native/$id.status"), win32 $(cat "win32/$id.status" 2>/dev/null))" >&2
      failed=$((failed + 1))
      continue 2
    fi
  done
done
for side_file in native/*.list native/*.roundtrip native/*.css; do
  [[ -e $side_file ]] || continue
  skipped "$(basename "$side_file")" && continue
  other=win32/${side_file#native/}
  if ! cmp -s "$side_file" "$other"; then
    echo "differential: ${side_file#native/} differs between the builds" >&2
    cmp "$side_file" "$other" >&2 || true
    failed=$((failed + 1))
  fi
done
for other in win32/*.list win32/*.roundtrip win32/*.css; do
  skipped "$(basename "$other")" && continue
  [[ -e $other && ! -e native/${other#win32/} ]] && { echo "differential: only win32 wrote ${other#win32/}" >&2; failed=$((failed + 1)); }
done

# The comparison must have had something to compare: successes on both sides, system colours among them.
successes=$(grep -lx 0 native/*.status | wc -l)
outputs=$(find native -name '*.list' -o -name '*.roundtrip' -o -name '*.css' | wc -l)
echo "differential: $successes commands succeeded, $outputs output files compared;" \
  "$(wc -l <best-fit) UTF-16 or UTF-8 sheets with characters the code page lacks left out (best fit)"
if ((successes < 50 || outputs < 20)); then
  echo "differential: too few successful runs to compare" >&2
  failed=$((failed + 1))
fi
if ((failed)); then
  echo "differential: $failed differences; the outputs are in $work" >&2
  exit 1
fi
echo "differential: the native build and the DLL under wine agree byte for byte"

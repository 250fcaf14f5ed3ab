#!/bin/sh
# Fetches the benchmark corpus: the unminified style sheet of 15 CSS frameworks at pinned
# versions from the npm registry, each framework's whole distribution sheet (no .min.css,
# no source maps, no rtl variants), concatenated into bench/corpus/frameworks.css (about
# 4 MB) and repeated into bench/corpus/frameworks-x14.css (about 57 MB).
# Usage: bench/fetch-corpus.sh [--force]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
corpus="$here/corpus"
repeats=14

# package@version  path of the sheet inside the package
sheets='
bootstrap@5.3.9                      package/dist/css/bootstrap.css
bulma@1.0.4                          package/css/bulma.css
foundation-sites@6.9.0               package/dist/css/foundation.css
semantic-ui-css@2.5.0                package/semantic.css
@primer/css@22.3.2                   package/dist/primer.css
tachyons@4.12.0                      package/css/tachyons.css
uikit@3.25.29                        package/dist/css/uikit.css
materialize-css@1.0.0                package/dist/css/materialize.css
@fortawesome/fontawesome-free@7.3.1  package/css/all.css
animate.css@4.1.1                    package/animate.css
normalize.css@8.0.1                  package/normalize.css
github-markdown-css@5.9.0            package/github-markdown.css
purecss@3.1.0                        package/build/pure.css
spectre.css@0.5.9                    package/dist/spectre.css
milligram@1.4.1                      package/dist/milligram.css
'

if [ "${1:-}" != "--force" ] && [ -s "$corpus/frameworks-x$repeats.css" ]; then
    echo "corpus present: $corpus (use --force to fetch again)"
    exit 0
fi
command -v npm >/dev/null || { echo "fetch-corpus: npm is needed (apt-get install npm)" >&2; exit 1; }

mkdir -p "$corpus/sheets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "$sheets" | while read -r package path; do
    [ -n "$package" ] || continue
    (cd "$work" && npm pack --silent "$package" >tarball.txt)
    tarball="$work/$(tail -n 1 "$work/tarball.txt")"
    # bootstrap@5.3.9 -> bootstrap.css, @primer/css@22.3.2 -> primer-css.css
    name=$(echo "${package%@*}" | sed 's|^@||; s|/|-|g')
    tar -xzf "$tarball" -C "$work" "$path"
    # A byte-order mark would make the whole concatenation read as UTF-8.
    sed '1s/^\xEF\xBB\xBF//' "$work/$path" >"$corpus/sheets/$name.css"
    rm -rf "$work/package" "$tarball"
    printf '%-40s %9d bytes\n' "$package" "$(wc -c <"$corpus/sheets/$name.css")"
done

# The order of the list above, so the concatenation is the same on every machine.
: >"$corpus/frameworks.css"
echo "$sheets" | while read -r package path; do
    [ -n "$package" ] || continue
    name=$(echo "${package%@*}" | sed 's|^@||; s|/|-|g')
    cat "$corpus/sheets/$name.css" >>"$corpus/frameworks.css"
    printf '\n' >>"$corpus/frameworks.css"
done

: >"$corpus/frameworks-x$repeats.css"
i=0
while [ "$i" -lt "$repeats" ]; do
    cat "$corpus/frameworks.css" >>"$corpus/frameworks-x$repeats.css"
    i=$((i + 1))
done
printf '%-40s %9d bytes\n' frameworks.css "$(wc -c <"$corpus/frameworks.css")"
printf '%-40s %9d bytes\n' "frameworks-x$repeats.css" "$(wc -c <"$corpus/frameworks-x$repeats.css")"

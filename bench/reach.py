#!/usr/bin/env python3
"""How much of each sheet reaches a host record, from `cssfilter explain --json`.

Counts the declarations of real properties (custom-property definitions left out) and
those of them that reach a record: explain shows them as kept or spread (they change the
record's bytes), or a later declaration for the same style overrides what they give. The
last column counts, for comparison, the declarations the reader keeps at least one property
of, whatever the record makes of it: what explain called kept before it judged by the bytes.

    bench/reach.py [--cli build/native/cssfilter] [SHEET.css ...]

Without sheets it reads bench/corpus/sheets/*.css (fetch them with bench/fetch-corpus.sh).
"""
import argparse
import glob
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def reach(cli, sheet):
    out = subprocess.run([cli, "explain", "--json", sheet], check=True, capture_output=True).stdout
    doc = json.loads(out)
    total = reached = read = 0
    for item in doc["items"]:
        if item.get("type") != "rule":
            continue
        for declaration in item.get("declarations", []):
            if declaration.get("property", "").startswith("--"):
                continue
            total += 1
            fates = [p.get("fate") for p in declaration.get("properties", [])]
            if declaration.get("result") in ("kept", "spread", "overridden") or "overridden" in fates:
                reached += 1
            if fates:
                read += 1
    return total, reached, read


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", default=os.path.join(HERE, "..", "build", "native", "cssfilter"))
    parser.add_argument("sheets", nargs="*")
    args = parser.parse_args()
    sheets = args.sheets or sorted(glob.glob(os.path.join(HERE, "corpus", "sheets", "*.css")))
    if not sheets:
        sys.exit("reach.py: no sheets (run bench/fetch-corpus.sh)")
    print("| sheet | declarations | reach a record | kept by the reader |")
    print("|---|---:|---:|---:|")
    for sheet in sheets:
        total, reached, read = reach(args.cli, sheet)
        share = 100.0 * reached / total if total else 0.0
        kept = 100.0 * read / total if total else 0.0
        name = os.path.basename(sheet)[:-4]
        print(f"| {name} | {total:,} | {share:.1f}% | {kept:.1f}% |")


if __name__ == "__main__":
    main()

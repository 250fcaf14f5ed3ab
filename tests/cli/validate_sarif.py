"""Checks `cssfilter explain --format sarif` against what SARIF 2.1.0 consumers (editors,
code-scanning services) require of a log, on the example sheets and on a few sheets made
here, and checks that its results are exactly the lines of `explain --dropped`.

Usage: validate_sarif.py CSSFILTER SOURCE_DIR WORK_DIR"""
import glob
import json
import os
import re
import subprocess
import sys

cli, source, work = sys.argv[1:4]
cli = os.path.abspath(cli)
os.makedirs(work, exist_ok=True)
failures = []
LEVELS = {"none", "note", "warning", "error"}
# A relative URI reference: unreserved characters, "/" and percent escapes only.
URI = re.compile(r"^(?:[A-Za-z0-9._~/-]|%[0-9A-F]{2})+$")


def fail(what, message):
    failures.append("%s: %s" % (what, message))


def run(args, stdin=None, status=0):
    result = subprocess.run([cli] + args, input=stdin, capture_output=True, cwd=work)
    if result.returncode != status:
        raise SystemExit("cssfilter %s: status %d, expected %d: %s"
                         % (" ".join(args), result.returncode, status, result.stderr.decode(errors="replace")))
    return result.stdout.decode("utf-8")


def is_count(value, least):
    return isinstance(value, int) and not isinstance(value, bool) and value >= least


def check_log(what, log, dropped_lines, uri):
    if log.get("version") != "2.1.0":
        fail(what, "version is not 2.1.0")
    if not isinstance(log.get("$schema"), str):
        fail(what, "no $schema")
    runs = log.get("runs")
    if not isinstance(runs, list) or len(runs) != 1:
        return fail(what, "runs is not a list of one run")
    run_ = runs[0]
    driver = run_.get("tool", {}).get("driver", {})
    if not isinstance(driver.get("name"), str) or not driver["name"]:
        fail(what, "tool.driver.name is missing")
    rules = driver.get("rules", [])
    ids = [rule.get("id") for rule in rules]
    if len(set(ids)) != len(ids) or not all(isinstance(i, str) and i for i in ids):
        fail(what, "rule ids are missing or not unique: %r" % ids)
    for rule in rules:
        if not rule.get("shortDescription", {}).get("text"):
            fail(what, "rule %s has no shortDescription.text" % rule.get("id"))
    results = run_.get("results")
    if not isinstance(results, list):
        return fail(what, "results is not a list")
    seen = []
    for number, result in enumerate(results):
        where = "%s result %d" % (what, number)
        rule_id = result.get("ruleId")
        if rule_id not in ids:
            fail(where, "ruleId %r names no rule" % rule_id)
        elif "ruleIndex" in result and ids[result["ruleIndex"]] != rule_id:
            fail(where, "ruleIndex %r is not the rule %r" % (result["ruleIndex"], rule_id))
        if result.get("level") not in LEVELS:
            fail(where, "level %r" % result.get("level"))
        text = result.get("message", {}).get("text")
        if not isinstance(text, str) or not text:
            fail(where, "message.text is missing")
        locations = result.get("locations")
        if not isinstance(locations, list) or not locations:
            fail(where, "no locations")
            continue
        physical = locations[0].get("physicalLocation", {})
        artifact = physical.get("artifactLocation", {}).get("uri")
        if not isinstance(artifact, str) or not URI.match(artifact):
            fail(where, "artifactLocation.uri %r is no relative URI reference" % artifact)
        elif artifact != uri:
            fail(where, "artifactLocation.uri %r, expected %r" % (artifact, uri))
        region = physical.get("region", {})
        if not is_count(region.get("startLine"), 1) or not is_count(region.get("startColumn"), 1):
            fail(where, "region %r lacks a startLine and a startColumn from 1" % region)
            continue
        seen.append("%d:%d: %s" % (region["startLine"], region["startColumn"], text))
    expected = [line.split(":", 1)[1] for line in dropped_lines]
    if seen != expected:
        fail(what, "the results differ from explain --dropped:\n  %s\n  %s" % (seen[:5], expected[:5]))
    return None


def check_sheet(what, path, uri, stdin=None):
    args = ["explain", "--format", "sarif"] + ([path] if path else [])
    log = json.loads(run(args, stdin=stdin))
    dropped = run(["explain", "--dropped"] + ([path] if path else []), stdin=stdin).splitlines()
    # Lines are FILE:LINE:COL: warning: dropped: ...; keep LINE:COL: dropped: ... to compare.
    name = path if path else "<stdin>"
    dropped = [line[len(name):].replace(": warning: dropped: ", ": dropped: ", 1) for line in dropped]
    check_log(what, log, dropped, uri)
    return log


sheets = sorted(p for p in glob.glob(os.path.join(source, "examples", "*.css")) if not p.endswith(".roundtrip.css"))
total = 0
for sheet in sheets:
    relative = os.path.relpath(sheet, work)
    total += len(check_sheet(os.path.basename(sheet), relative, relative)["runs"][0]["results"])
if total == 0:
    fail("examples", "no example sheet gives a result")

spaced = os.path.join(work, "a sheet#1.css")
with open(spaced, "wb") as f:
    f.write(b"p { colour: red; margin-top: auto }\n")
log = check_sheet("a name to escape", "a sheet#1.css", "a%20sheet%231.css")
if len(log["runs"][0]["results"]) != 2:
    fail("a name to escape", "expected two results")
check_sheet("standard input", None, "stdin", stdin=b"h1 { letter-spacing: 2px }\n")
# A loss of every kind that a rule or the text outside rules gives: each is one of the rules.
odd = check_sheet("odd sheet", None, "stdin", stdin=b"<!--\n@import url(a.css);\n, { color: red }\n{ color: blue }\n"
                  b"p{}\nh1 { colour: red; margin: 1pt 2pt 3pt 4pt 5pt; color: ; }\nstray ;\nh2")
kinds = {result["ruleId"] for result in odd["runs"][0]["results"]}
for kind in ("at-rule", "block-without-selector", "empty-block", "unknown-property", "too-many-words",
             "no-value", "stray-text"):
    if kind not in kinds:
        fail("odd sheet", "no result of the rule " + kind)

# Each kind of what the host lacks, and each way a var() fails, is a rule of its own.
modern = check_sheet("modern losses", None, "stdin", stdin=(
    b":root { --a: var(--b); --b: var(--a); --big: xxxxxxxxxxxxxxxx; }\n"
    b"p { color: var(--nowhere); background-color: var(--a); font-style: oblique; font-size: calc(1pt + 2pt);"
    b" margin-left: 2em; background-color: transparent; }\n"
    b"h2 { font-size: smaller; }\n"
    b"h1 { display: block; padding-top: 3pt; border-top-style: dotted; }\n"
    b"td { text-indent: 3pt; vertical-align: top; }\n"
    b"col { display: table-column; color: red; }\n"
    b"q { color: var(--x; }\n"
    b"s { color: var(--nowhere, var(--a)); }\n"))
kinds = {result["ruleId"] for result in modern["runs"][0]["results"]}
for kind in ("var-undefined", "var-cycle", "var-malformed", "var-fallback-failed", "no-oblique", "no-calc", "relative-length",
             "transparent-background", "no-border-line", "no-relative-size", "table-parts-only", "table-part-indent",
             "element-kind-only"):
    if kind not in kinds:
        fail("modern losses", "no result of the rule %s (rules given: %s)" % (kind, sorted(kinds)))

# A failed import still gives a valid log, with the run marked as failed.
failed = json.loads(run(["explain", "--format", "sarif", "-"], stdin=b"<html><body>x</body></html>", status=9))
invocations = failed["runs"][0].get("invocations", [])
if not invocations or invocations[0].get("executionSuccessful") is not False:
    fail("a failed import", "the run is not marked as failed")

# The other two forms are the ones explain gives without --format.
sheet = os.path.relpath(os.path.join(source, "examples", "dropped.css"), work)
if run(["explain", "--format", "json", sheet]) != run(["explain", "--json", sheet]):
    fail("--format json", "differs from --json")
if run(["explain", "--format", "text", sheet]) != run(["explain", sheet]):
    fail("--format text", "differs from explain's lines")

for args in (["explain", "--format", "xml"], ["explain", "--format", "sarif", "--json"]):
    run(args + ["-"], stdin=b"p { color: red }", status=2)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("validate_sarif: %d results of %d example sheets agree with explain --dropped" % (total, len(sheets)))

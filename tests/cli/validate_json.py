"""Checks the JSON of `cssfilter dump --json` and `cssfilter explain --json` against the
schemas in schema/, on the example sheets and on a few sheets made here, and checks that
the JSON's dropped list says what `explain --dropped` says.

Usage: validate_json.py CSSFILTER SOURCE_DIR WORK_DIR
jsonschema must be importable (tools/install-deps.sh installs python3-jsonschema)."""
import glob
import json
import os
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    print("validate_json: the python3 module jsonschema is missing; tools/install-deps.sh installs it")
    sys.exit(1)

cli, source, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)


def run(args, stdin=None, status=0):
    result = subprocess.run([cli] + args, input=stdin, capture_output=True)
    if result.returncode != status:
        raise SystemExit("cssfilter %s: status %d, expected %d: %s"
                         % (" ".join(args), result.returncode, status, result.stderr.decode(errors="replace")))
    return result.stdout


def schema(name):
    with open(os.path.join(source, "schema", name), encoding="utf-8") as f:
        document = json.load(f)
    jsonschema.Draft202012Validator.check_schema(document)
    return jsonschema.Draft202012Validator(document)


dump_schema = schema("dump.schema.json")
explain_schema = schema("explain.schema.json")
failures = []


def check(validator, text, what):
    document = json.loads(text.decode("utf-8"))
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    for error in errors:
        failures.append("%s: %s at %s" % (what, error.message, "/".join(str(p) for p in error.path)))
    return document


def put(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


sheets = sorted(p for p in glob.glob(os.path.join(source, "examples", "*.css")) if not p.endswith(".roundtrip.css"))
made = {
    "odd.css": (b"<!--\n@import url(a.css);\n, { color: red }\n{ color: blue }\np{}\nh1 { colour: red; margin: 1pt 2pt 3pt 4pt 5pt;"
                b" border: 1px solid red wobbly; color: ; }\nh1 { color: green }\nstray ;\ncol { display: table-column; color: red }\n"
                b"-->\n/* end */\np.last { font: bold 12pt/foo Arial"),
    "long.css": b"p" * 40000 + b" { color: red }\nh1 { color: blue }\n",
    "page.html": b"<html><body>no styles</body></html>\n",
    "utf16.css": "\ufeffh1 { font-family: \"Caf\u00e9\"; margin-top: auto }\n".encode("utf-16-le"),
}
statuses = {"page.html": 9}
for name, data in made.items():
    sheets.append(put(name, data))

for sheet in sheets:
    name = os.path.basename(sheet)
    status = statuses.get(name, 0)
    document = check(explain_schema, run(["explain", sheet, "--json"], status=status), "explain " + name)
    lines = run(["explain", sheet, "--dropped"], status=status).decode("utf-8").splitlines()
    from_json = ["%s:%d:%d: warning: dropped: %s" % (sheet, d["line"], d["column"], d["message"]) for d in document["dropped"]]
    if from_json != lines:
        failures.append("explain %s: the JSON's dropped list is not what --dropped shows:\n%s\n%s"
                        % (name, "\n".join(from_json), "\n".join(lines)))
    offsets = [item["offset"] for item in document["items"]]
    if offsets != sorted(offsets):
        failures.append("explain %s: the items are not in document order" % name)
    if document["result"] != status:
        failures.append("explain %s: result %d, expected %d" % (name, document["result"], status))

with open(os.path.join(source, "examples", "dropped.css"), "rb") as f:
    piped = check(explain_schema, run(["explain", "-", "--json"], stdin=f.read()), "explain <stdin>")
if piped["file"] != "<stdin>":
    failures.append("explain of standard input names it %r" % piped["file"])

listing = put("document.lst", run(["import", os.path.join(source, "examples", "document.css")]))
block = put("document.blk", run(["wrap", listing]))
for path, kind in ((listing, "StyleList"), (block, "StyleBlock")):
    document = check(dump_schema, run(["dump", path, "--json"]), "dump " + kind)
    if document["kind"] != kind or document["recordCount"] != len(document["records"]):
        failures.append("dump %s: kind %s with %d records" % (kind, document["kind"], document["recordCount"]))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("validate_json: %d sheets and 2 dumps match their schemas" % len(sheets))

#!/usr/bin/env python3
"""The previews of the example sheets in a real browser: Debian's chromium, headless.

For every example sheet: `cssfilter preview` writes the page, chromium takes a screenshot of
it (NAME.preview.png in OUT_DIR) and loads a copy with check_panes.js, which compares the
computed styles of each card's two panes; any difference in a property that the card says
reached the record fails the test. A copy with one host pane altered must fail the check, so
the check is known to see a difference.

  preview_browser_test.py CSSFILTER SOURCE_DIR OUT_DIR
  preview_browser_test.py --screenshot SHEET PNG CSSFILTER   (the README's picture)

chromium is found through CSSFILTER_CHROMIUM or on PATH. Without it the test is skipped, except
when CI=true, where it fails.
"""
import glob
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP_MESSAGE = "chromium is missing: the previews are not checked in a browser"


def find_chromium():
    named = os.environ.get("CSSFILTER_CHROMIUM")
    if named:
        return named if os.path.isfile(named) and os.access(named, os.X_OK) else None
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run_chromium(chromium, url, extra):
    with tempfile.TemporaryDirectory(prefix="cssfilter-chromium-") as profile:
        command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + profile, "--hide-scrollbars"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.append("--no-sandbox")
        result = subprocess.run(command + extra + [url], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError("chromium failed (%d) on %s:\n%s" % (result.returncode, url, result.stderr[-2000:]))
    return result.stdout


def preview(cli, sheet, out):
    subprocess.run([cli, "preview", sheet, "-o", out], check=True)


def screenshot(chromium, page, png, height=2400):
    run_chromium(chromium, "file://" + os.path.abspath(page),
                 ["--window-size=1280,%d" % height, "--screenshot=" + os.path.abspath(png)])
    if not os.path.isfile(png) or os.path.getsize(png) == 0:
        raise RuntimeError("no screenshot written for " + page)


def check(chromium, page_html, path):
    with open(os.path.join(HERE, "check_panes.js"), encoding="utf-8") as script:
        checker = script.read()
    at = page_html.rindex("</body>")
    with open(path, "w", encoding="utf-8") as out:
        out.write(page_html[:at] + "<script>\n" + checker + "\n</script>\n" + page_html[at:])
    dom = run_chromium(chromium, "file://" + os.path.abspath(path), ["--dump-dom"])
    found = re.search(r'<pre id="pane-check">(.*?)</pre>', dom, re.S)
    if not found:
        raise RuntimeError("the page check wrote no verdict into " + path)
    return json.loads(html.unescape(found.group(1)))


def main(argv):
    if len(argv) == 5 and argv[1] == "--screenshot":
        chromium = find_chromium()
        if not chromium:
            print(SKIP_MESSAGE)
            return 1
        sheet, png, cli = argv[2], argv[3], argv[4]
        with tempfile.TemporaryDirectory() as work:
            page = os.path.join(work, "preview.html")
            preview(cli, sheet, page)
            screenshot(chromium, page, png, height=1500)
        print("wrote " + png)
        return 0
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    cli, source, out_dir = argv[1:]
    chromium = find_chromium()
    if not chromium:
        if os.environ.get("CI") == "true":
            print("chromium is missing, and CI needs it: run tools/install-deps.sh", file=sys.stderr)
            return 1
        print(SKIP_MESSAGE)
        return 0
    os.makedirs(out_dir, exist_ok=True)
    failed = False
    sheets = sorted(s for s in glob.glob(os.path.join(source, "examples", "*.css")) if not s.endswith(".roundtrip.css"))
    for sheet in sheets:
        name = os.path.splitext(os.path.basename(sheet))[0]
        page = os.path.join(out_dir, name + ".preview.html")
        preview(cli, sheet, page)
        screenshot(chromium, page, os.path.join(out_dir, name + ".preview.png"))
        with open(page, encoding="utf-8") as f:
            page_html = f.read()
        verdict = check(chromium, page_html, os.path.join(out_dir, name + ".check.html"))
        print("%s: %d cards, %d properties compared, %d differ" %
              (name, verdict["cards"], verdict["comparisons"], len(verdict["failures"])))
        for refused in verdict["refused"]:
            print("  %(card)s: %(property)s: the browser refuses the declaration as written; not compared" % refused)
        for failure in verdict["failures"]:
            print("  %(card)s: %(property)s: browser %(browser)r, word processor %(host)r" % failure)
        if verdict["failures"] or verdict["cards"] == 0 or verdict["comparisons"] == 0:
            failed = True

        if name == "document":
            # The filter box: one style is named h1, one (ul) loses list-style-position.
            wanted = {"visible": True, "byName": 1, "byLost": 1, "all": verdict["cards"]}
            if verdict["filter"] != wanted:
                print("document: the filter box gives %r, expected %r" % (verdict["filter"], wanted))
                failed = True
            # The check must see a difference: the host pane of h1 given another size.
            altered = page_html.replace("font-size: 20pt;", "font-size: 21pt;", 1)
            if altered == page_html:
                print("document: the page to alter has no 'font-size: 20pt;'")
                failed = True
            else:
                verdict = check(chromium, altered, os.path.join(out_dir, name + ".altered.html"))
                caught = [f for f in verdict["failures"] if f["property"] == "font-size" and f["card"] == "style-h1"]
                print("document, altered: %d differ (h1 font-size %s)" %
                      (len(verdict["failures"]), "caught" if caught else "NOT caught"))
                failed = failed or not caught
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

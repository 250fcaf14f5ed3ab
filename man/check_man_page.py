#!/usr/bin/env python3
"""Checks the man page against the program it describes.

usage: check_man_page.py CSSFILTER PAGE

groff, and man where it is installed, render the page without a warning; the rendered text
holds every line that `cssfilter --help` and `cssfilter help COMMAND` print for each listed
command (whitespace aside; "Usage:" and "Exit status:" become section titles), and the page
names the version `cssfilter --version` prints.
"""
import os
import re
import shutil
import subprocess
import sys


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def output_of(cli, *args):
    result = run([cli, *args])
    if result.returncode != 0:
        sys.exit(f"{cli} {' '.join(args)} exited with {result.returncode}: {result.stderr}")
    return result.stdout


def collapse(text):
    return " ".join(text.split())


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, page = sys.argv[1], sys.argv[2]
    failures = []
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")

    groff = shutil.which("groff")
    if not groff:
        sys.exit("groff is missing (tools/install-deps.sh installs it)")
    checks = [[groff, "-man", "-ww", "-Tutf8", "-z", page]]
    if shutil.which("man"):
        checks.append(["man", "--warnings", "-E", "UTF-8", "-l", page])
    for check in checks:
        result = run(check, env=env)
        if result.returncode != 0 or result.stderr:
            failures.append(f"{' '.join(check)} (exit {result.returncode}) warns:\n{result.stderr}")

    rendered = run([groff, "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-P-o", page], env=env).stdout
    # A line may break after the hyphen inside a word.
    text = collapse(re.sub(r"(\w)-\n\s*", r"\1-", rendered))

    tool_help = output_of(cli, "--help")
    commands = []
    listing = False
    for line in tool_help.splitlines():
        if line == "Commands:":
            listing = True
        elif listing and line.startswith("  ") and line.strip():
            commands.append(line.split()[0])
        else:
            listing = False
    if not commands:
        failures.append("cssfilter --help lists no commands")
    helps = [("cssfilter --help", tool_help)]
    helps += [(f"cssfilter help {name}", output_of(cli, "help", name)) for name in commands]
    heading = re.compile(r"^[A-Z][A-Za-z -]*:$")
    for source, help_text in helps:
        for line in help_text.splitlines():
            if not line.strip() or heading.match(line):
                continue
            for prefix in ("Usage:", "Exit status:"):
                if line.startswith(prefix):
                    line = line[len(prefix):]
            wanted = collapse(line)
            if wanted and wanted not in text:
                failures.append(f"{source}: the page lacks the line: {wanted}")

    version = output_of(cli, "--version").split()[-1]
    with open(page, encoding="utf-8") as handle:
        title = next((line for line in handle if line.startswith(".TH ")), "")
    if f'"cssfilter {version}"' not in title:
        failures.append(f"the title line does not name cssfilter {version}: {title.strip()}")
    if f"cssfilter {version}" not in text:
        failures.append(f"the rendered page does not name cssfilter {version}")

    if failures:
        print("\n".join(failures))
        return 1
    print(f"{page}: renders without warnings, holds the help of {len(commands)} commands and version {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks of the manual pages.

usage: manual_pages_test.py lint PAGE
       manual_pages_test.py render PAGE...
       manual_pages_test.py options PAGE SEAL

lint:    Debian's mandoc finds nothing to warn about.
render:  man(1) formats the page, as lintian does, without a warning.
options: every option that `seal --help` lists is described in the page.
"""

import os
import re
import shutil
import subprocess
import sys


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def need(tool):
    if shutil.which(tool) is None:
        fail(f"{tool} is not installed (scripts/install-deps)")


def lint(page):
    need("mandoc")
    checked = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", page], capture_output=True, text=True)
    messages = (checked.stdout + checked.stderr).strip()
    if checked.returncode != 0 or messages:
        fail(f"mandoc -T lint (status {checked.returncode}):\n{messages}")


def render(*pages):
    need("man")
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    for page in pages:
        shown = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page], env=env,
                               capture_output=True)
        if shown.returncode != 0 or shown.stderr:
            fail(f"man -l {page} (status {shown.returncode}):\n{shown.stderr.decode(errors='replace')}")
        text = subprocess.run(["man", "-l", page], env=env, capture_output=True).stdout.decode()
        name = os.path.basename(page).split(".")[0]
        if not re.search(rf"^NAME\n\s+{re.escape(name)} \u2014 \S", text, re.MULTILINE):
            fail(f"the formatted page {page} has no NAME line for {name}:\n{text[:400]}")


def options(page, seal):
    help_text = subprocess.run([seal, "--help"], capture_output=True, text=True, check=True).stdout
    source = open(page, encoding="utf-8").read()
    wanted = sorted(set(re.findall(r"(?<![\w-])--([a-z][a-z-]*)", help_text)))
    short = sorted(set(re.findall(r"^\s+-([A-Za-z0-9])\b", help_text, re.MULTILINE)))
    missing = [f"--{name}" for name in wanted if not re.search(rf"\bFl -{re.escape(name)}\b", source)]
    missing += [f"-{letter}" for letter in short if not re.search(rf"\bFl {letter}\b", source)]
    if not wanted:
        fail(f"no options found in {seal} --help")
    if missing:
        fail(f"{page} does not describe {', '.join(missing)}")


def main():
    checks = {"lint": (lint, 1), "render": (render, None), "options": (options, 2)}
    if len(sys.argv) < 3 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    count = checks[sys.argv[1]][1]
    if count is not None and len(sys.argv) != 2 + count:
        sys.exit(__doc__)
    check, _ = checks[sys.argv[1]]
    check(*sys.argv[2:])
    print(f"PASS: {sys.argv[1]} {sys.argv[2]}")


if __name__ == "__main__":
    main()

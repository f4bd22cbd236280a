#!/usr/bin/env python3
"""Checks of the manual pages.

usage: manual_pages_test.py lint PAGE
       manual_pages_test.py render PAGE...
       manual_pages_test.py options PAGE SEAL
       manual_pages_test.py targets PAGE SEAL COMPLETION SITE_INDEX

lint:    Debian's mandoc finds nothing to warn about.
render:  man(1) formats the page, as lintian does, without a warning.
options: every option that `seal --help` lists is described in the page,
         and every option the formatted page shows is one that seal takes
         (a long one, or a cluster of short ones).
targets: the targets that `seal --help` lists (from seal's table of stub
         kinds), in its order, are those of --target in the page (with the
         stub each is looked for at), the usage, the bash completion and the
         web page's target list.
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
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    shown = subprocess.run(["man", "-l", page], env=env, capture_output=True, check=True).stdout.decode()
    unknown = [f"--{name}" for name in re.findall(r"(?<![\w-])--([a-z][a-z-]*)", shown) if name not in wanted]
    unknown += [f"-{cluster}" for cluster in re.findall(r"(?<![\w-])-([A-Za-z]{2,})\b", shown)
                if any(letter not in short for letter in cluster)]
    if unknown:
        fail(f"the formatted {page} shows options that seal does not take: {', '.join(sorted(set(unknown)))}")


def listed_targets(help_text):
    """The targets of the help's last lines, "  linux  PATH", with the first path of each."""
    section = help_text.split("Stubs looked for by this seal, by --target", 1)
    if len(section) != 2:
        fail(f"seal --help lists no stubs by --target:\n{help_text[-400:]}")
    return re.findall(r"^  (\S+) +(\S+)$", section[1], re.MULTILINE)


def targets(page, seal, completion, site_index):
    help_text = subprocess.run([seal, "--help"], capture_output=True, text=True, check=True).stdout
    listed = listed_targets(help_text)
    names = [name for name, _ in listed]
    if not names:
        fail(f"no targets found in {seal} --help")
    source = open(page, encoding="utf-8").read()
    found = {}
    for synopsis in re.findall(r"^\.(?:Op|It) Fl -target Ns = Ns Cm (.+)$", source, re.MULTILINE):
        found[f"{page}: --target={synopsis}"] = synopsis.split(" | ")
    described = re.findall(r"^\.It Cm (\S+)\n\.Pa (\S+)$", source, re.MULTILINE)
    found[f"{page}: the stubs by target"] = [name for name, _ in described]
    for (name, path), (_, looked_at) in zip(described, listed):
        if not looked_at.endswith(path.removeprefix("../")):
            fail(f"{page} looks for the {name} stub at {path}, seal --help at {looked_at}")
    usage = re.search(r"--target=TARGET +(.+?):", help_text)
    found["seal --help: --target"] = usage.group(1).replace(" (default)", "").split(" or ") if usage else []
    words = re.search(r"--target\)\n\s+COMPREPLY=\(\$\(compgen -W '([^']*)'", open(completion).read())
    found[f"{completion}: --target"] = words.group(1).split() if words else []
    select = re.search(r'<select id="target">(.*?)</select>', open(site_index, encoding="utf-8").read(), re.DOTALL)
    found[f"{site_index}: the target list"] = re.findall(r'<option value="([^"]+)"', select.group(1)) if select else []
    wrong = [f"{where} lists {listed_names}" for where, listed_names in found.items() if listed_names != names]
    if wrong:
        fail(f"seal's targets are {names}, but " + "; ".join(wrong))


def main():
    checks = {"lint": (lint, 1), "render": (render, None), "options": (options, 2), "targets": (targets, 4)}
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

#!/usr/bin/env python3
"""Release 1.0's Linux self-extractor, with names that its unseal takes
otherwise than this release's (a middle part of one dot and blanks, or an
empty one): seal -l, -t and -x refuse it as ambiguous and write nothing.
With names that both take alike, seal -x writes exactly what running the
file writes, and -l marks as not extracted what running it leaves out.

usage: earlier_names_test.py SEAL

The file is made from release 1.0's own stub (tests/archive/fixtures), and
run: that is release 1.0's program itself.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from sealed_image import archive, encipher, uncut_elf, with_image  # noqa: E402

FIXTURE = os.path.join(HERE, "..", "archive", "fixtures", "linux-1.0.sfx")
KEYWORD = b"fixture"

# What: the members' names, and whether seal refuses the file.
CASES = [
    ("one file written twice through '. '", [b". \\x.txt", b". \\x.txt"], True),
    ("a '. ' directory", [b". \\x.txt"], True),
    ("a ' .' directory below another", [b"a\\ .\\x.txt"], True),
    ("a '.' directory", [b"a/./x.txt"], True),
    ("an empty part", [b"a\\\\x.txt"], True),
    ("names both take alike", [b"a\\x.txt", b"..\\x.txt", b"a\\. ", b"b\\", b"x.txt", b"a/y.txt"], False),
]


def tree(directory):
    """Every file below directory: its path and its bytes."""
    found = {}
    for root, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as data:
                found[os.path.relpath(path, directory)] = data.read()
    return found


def seal(seal_binary, work, *arguments):
    keyword_file = os.path.join(work, "keyword")
    with open(keyword_file, "wb") as out:
        out.write(KEYWORD + b"\n")
    return subprocess.run([seal_binary, f"--keyword-file={keyword_file}", *arguments], capture_output=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), check=False)


def check(seal_binary, work, what, names, refused):
    image = encipher(archive([(name, b"data of " + name) for name in names]), KEYWORD)
    with open(FIXTURE, "rb") as fixture:
        program = with_image(uncut_elf(fixture.read()), image)
    path = os.path.join(work, "made-by-1.0")
    with open(path, "wb") as out:
        out.write(program)
    os.chmod(path, 0o755)
    failures = []
    listed = seal(seal_binary, work, "-l", path)
    tested = seal(seal_binary, work, "-t", path)
    extracted_into = os.path.join(work, "by-seal")
    os.mkdir(extracted_into)
    extracted = seal(seal_binary, work, "-x", "-C", extracted_into, path)
    if refused:
        for command, result in (("-l", listed), ("-t", tested), ("-x", extracted)):
            if result.returncode != 1 or b"ambiguous archive" not in result.stderr:
                failures.append(f"{what}: seal {command} gave {result.returncode}, "
                                f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
        if tree(extracted_into):
            failures.append(f"{what}: seal -x wrote {sorted(tree(extracted_into))}")
        return failures
    ran_in = os.path.join(work, "by-running")
    os.mkdir(ran_in)
    subprocess.run([path], input=KEYWORD + b"\n", cwd=ran_in, capture_output=True, check=False)
    written, expected = tree(extracted_into), tree(ran_in)
    if written != expected:
        failures.append(f"{what}: seal -x wrote {sorted(written)}, running the file {sorted(expected)}")
    listing = listed.stdout.decode(errors="replace")
    for name in names:
        shown = name.decode().replace("\\", "/")
        line = next((line for line in listing.splitlines() if line.endswith(" " + shown) or
                     (" " + shown + "  (not extracted") in line), None)
        left_out = line is not None and "(not extracted" in line
        if line is None or left_out != (shown not in expected):
            failures.append(f"{what}: {shown!r} listed as {line!r}; running the file wrote {sorted(expected)}")
    return failures


def main():
    seal_binary = sys.argv[1]
    failures = []
    for what, names, refused in CASES:
        with tempfile.TemporaryDirectory() as work:
            failures += check(seal_binary, work, what, names, refused)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"earlier names: {len(CASES)} files of release 1.0, each refused or extracted as running it does")


if __name__ == "__main__":
    main()

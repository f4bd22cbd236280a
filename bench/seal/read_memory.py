#!/usr/bin/env python3
"""Prints what seal -l, -t and -x cost on Linux self-extractors whose members
decode to far more than the file holds: the time and peak memory of each
(maximum resident set, by GNU time) against the file's size plus 16 MiB,
for 64 members of 16 MiB of zeros and for text (the figure of
bench/unseal/large_figures.py).

usage: read_memory.py [BUILD_DIR [MEGABYTES [RUNS]]]   (default build/default, 100 MB of text, 3 runs)

Each time is the best of RUNS runs; the peak is that of the same runs' largest.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "unseal"))
from large_figures import KEYWORD, text_of, timed  # noqa: E402

MEMBER = (1 << 24) - 1  # the most bytes a member holds
ZERO_MEMBERS = 64
ALLOWANCE = 16 << 20  # what reading may hold beyond the file itself


def make_inputs(folder, chunks):
    """Writes each chunk (bytes, or a size for that many zeros) as a member file; their names."""
    os.mkdir(folder)
    names = []
    for index, chunk in enumerate(chunks):
        names.append(f"part{index:02d}.dat")
        with open(os.path.join(folder, names[-1]), "wb") as out:
            if isinstance(chunk, int):
                out.truncate(chunk)
            else:
                out.write(chunk)
    return names


def measure(seal, sfx, work, runs):
    """Prints the time and peak of -l, -t and -x on sfx."""
    size = os.path.getsize(sfx)
    bound = (size + ALLOWANCE) / 1024
    for command in ("-l", "-t", "-x"):
        best, peak = None, 0
        for _ in range(runs):
            out = os.path.join(work, "out")
            arguments = [seal, command, sfx] + (["-C", out] if command == "-x" else [])
            seconds, kilobytes = timed(arguments, input=KEYWORD)
            shutil.rmtree(out, ignore_errors=True)
            best = seconds if best is None else min(best, seconds)
            peak = max(peak, kilobytes)
        verdict = "within" if peak <= bound else "OVER"
        print(f"    seal {command} {best:6.2f} s, peak {peak:9d} KB; file + 16 MiB {bound:9.0f} KB: {verdict}")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    seal = os.path.abspath(os.path.join(build, "bin", "seal"))
    work = tempfile.mkdtemp(prefix="read-memory-")
    try:
        text = text_of(megabytes << 20)
        member = 15 << 20
        figures = [
            (f"{ZERO_MEMBERS} members of {MEMBER} zero bytes", "lh1", [MEMBER] * ZERO_MEMBERS),
            (f"{len(text) / 1e6:.0f} MB of text", "lh1", [text[i:i + member] for i in range(0, len(text), member)]),
        ]
        del text
        for number, (title, method, chunks) in enumerate(figures):
            inputs = os.path.join(work, f"in{number}")
            names = make_inputs(inputs, chunks)
            del chunks
            sfx = os.path.join(work, f"sfx{number}")
            timed([seal, "--method", method, "-o", sfx, *names], cwd=inputs, input=KEYWORD)
            shutil.rmtree(inputs)
            print(f"{title} in {len(names)} members: a self-extractor of {os.path.getsize(sfx)} bytes")
            measure(seal, sfx, work, runs)
            os.remove(sfx)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

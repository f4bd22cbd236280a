#!/usr/bin/env python3
"""Prints what seal -t of a tiny self-extractor costs beside gzip -t of a
tiny .gz: for so small a file nearly all of it is the start (the dynamic
loader, the locale, finding and comparing the stubs), which a user feels on
every listing. The goal is at most 1.3x gzip -t's time.

usage: start_figures.py [BUILD_DIR [RUNS]]   (default build/default, 301 runs)

The two commands take turns; each time is the median of RUNS runs, and the
ratio the median of the runs' pairs, so that a machine whose speed drifts
moves both alike. Instructions are counted with perf stat where the machine
counts them, else with valgrind's callgrind, where it is installed.
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KEYWORD = b"figures\n"
GOAL = 1.3


def timed(command, cwd):
    """(wall seconds, minor page faults) of one run, its output dropped."""
    with open(os.devnull, "wb") as null:
        started = time.perf_counter()
        process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit(f"{command} failed ({process.returncode})")
    return seconds, usage.ru_minflt


def instructions(command, cwd):
    """The instructions one run executes, and what counted them; None where nothing can."""
    if shutil.which("perf"):
        done = subprocess.run(["perf", "stat", "-x,", "-e", "instructions:u", *command], cwd=cwd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for line in done.stderr.decode(errors="replace").splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
                return int(fields[0]), "perf stat"
    if shutil.which("valgrind"):
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command],
                              cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        found = re.search(rb"refs:\s+([\d,]+)", done.stderr)
        if found:
            return int(found.group(1).replace(b",", b"")), "callgrind"
    return None


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 301
    seal = os.path.abspath(os.path.join(build, "bin", "seal"))
    work = tempfile.mkdtemp(prefix="seal-start-")
    try:
        with open(os.path.join(work, "A.TXT"), "wb") as out:
            out.write(b"a tiny file\n")
        with open(os.path.join(work, "keyword"), "wb") as out:
            out.write(KEYWORD)
        subprocess.run([seal, "--keyword-file=keyword", "-o", "tiny.sfx", "A.TXT"], cwd=work, check=True)
        subprocess.run(["gzip", "-k", "A.TXT"], cwd=work, check=True)
        commands = [[seal, "-t", "--keyword-file=keyword", "tiny.sfx"], ["gzip", "-t", "A.TXT.gz"]]
        for command in commands:
            timed(command, work)  # a first run fills the page cache
        times = [[], []]
        faults = [[], []]
        for _ in range(runs):
            for index, command in enumerate(commands):
                seconds, minor = timed(command, work)
                times[index].append(seconds)
                faults[index].append(minor)
        ratios = [sealed / gzipped for sealed, gzipped in zip(*times)]
        size = os.path.getsize(os.path.join(work, "tiny.sfx"))
        print(f"seal -t of a {size}-byte self-extractor beside gzip -t of a tiny .gz, median of {runs} runs")
        for name, index in (("seal -t", 0), ("gzip -t", 1)):
            counted = instructions(commands[index], work)
            told = f", {counted[0]:,} instructions ({counted[1]})" if counted else ""
            print(f"  {name}: {statistics.median(times[index]) * 1e3:6.3f} ms, "
                  f"{statistics.median(faults[index]):4.0f} page faults{told}")
        print(f"  seal -t / gzip -t: {statistics.median(ratios):4.2f}x (goal at most {GOAL}x)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

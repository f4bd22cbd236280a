#!/usr/bin/env python3
"""Prints seal's wall time making a self-extractor (seal -o), side by side:
with one job and with one a core, on 8 and on as many files as there are
cores (2 MiB of text each), the speed-up and its goal of 0.7 x min(cores,
files); and seal's speed beside gzip -9's on 16 MB of text (manual pages) and
on a line repeated to 16 MB, with the sizes, page faults and peak memory.

usage: seal_figures.py [BUILD_DIR [RUNS]]   (default build/default, 5 runs)

Each figure is the median of RUNS runs; seal and gzip take turns.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KEYWORD = b"figures\n"
CORES = os.cpu_count() or 1


def manual_text(size):
    """The manual pages, uncompressed, as seal_bench reads them."""
    command = ("find /usr/share/man/man1 -name '*.gz' | LC_ALL=C sort | xargs zcat 2>/dev/null | head -c "
               + str(size))
    text = subprocess.run(["sh", "-c", command], stdout=subprocess.PIPE, check=True).stdout
    while len(text) < size:
        text += text[:size - len(text)]
    return text


def run(command, cwd=None, input=b""):
    """(seconds, page faults, peak KB) of one run: the wall time by this
    script's own clock, since GNU time gives whole hundredths only, and the
    faults and peak by GNU time."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%e %R %M", *command], cwd=cwd, input=input,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = done.stderr.decode(errors="replace").strip().splitlines()
    if done.returncode != 0 or not lines:
        raise SystemExit(f"{command} failed ({done.returncode}): {done.stderr.decode(errors='replace')[-400:]}")
    seconds = time.perf_counter() - start
    _, faults, peak = lines[-1].split()
    return seconds, int(faults), int(peak)


def median_of(runs, commands):
    """The median (seconds, faults, peak) of each command, the commands taking turns."""
    results = [[] for _ in commands]
    for _ in range(runs):
        for index, (command, cwd, given) in enumerate(commands):
            results[index].append(run(command, cwd, given))
    return [tuple(statistics.median(column) for column in zip(*result)) for result in results]


def write_files(folder, chunks):
    os.mkdir(folder)
    names = []
    for index, chunk in enumerate(chunks):
        names.append(f"part{index:02d}.txt")
        with open(os.path.join(folder, names[-1]), "wb") as out:
            out.write(chunk)
    return names


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    seal = os.path.abspath(os.path.join(build, "bin", "seal"))
    work = tempfile.mkdtemp(prefix="seal-figures-")
    try:
        size = 16 * 1000 * 1000
        text = manual_text(size)
        line = b"the quick brown fox jumps over the lazy dog, again and again\n"
        repeated = (line * (size // len(line) + 1))[:size]
        piece = 2 << 20
        print(f"seal -o on {CORES} cores, median of {runs}")
        helped = subprocess.run([seal, "--help"], stdout=subprocess.PIPE).stdout
        for files in sorted({8, CORES}) if b"--jobs" in helped else []:
            folder = os.path.join(work, f"files{files}")
            chunks = [text[(index * piece) % (size - piece):][:piece] for index in range(files)]
            names = write_files(folder, chunks)
            out = os.path.join(work, "out")
            commands = [([seal, f"--jobs={jobs}", "--overwrite", "-o", out, *names], folder, KEYWORD)
                        for jobs in (1, CORES)]
            one, many = median_of(runs, commands)
            goal = 0.7 * min(CORES, files)
            print(f"  {files:3d} files of 2 MiB: --jobs=1 {one[0]:6.3f} s, --jobs={CORES} {many[0]:6.3f} s: "
                  f"{one[0] / many[0]:5.2f}x faster (goal {goal:.1f}x)")
        for title, data in (("16 MB of text", text), ("a line repeated to 16 MB", repeated)):
            folder = os.path.join(work, title.replace(" ", "_"))
            names = write_files(folder, [data])
            out = os.path.join(work, "out")
            commands = [([seal, "--overwrite", "-o", out, *names], folder, KEYWORD),
                        (["sh", "-c", f"gzip -9 -c {names[0]} > {work}/out.gz"], folder, b"")]
            sealed, gzipped = median_of(runs, commands)
            seal_size = os.path.getsize(out)
            gzip_size = os.path.getsize(os.path.join(work, "out.gz"))
            print(f"  {title}: seal {sealed[0]:5.3f} s ({size / 1e6 / sealed[0]:5.1f} MB/s, {sealed[1]:6.0f} faults, "
                  f"peak {sealed[2] / 1024:5.1f} MiB, {seal_size} bytes); gzip -9 {gzipped[0]:5.3f} s "
                  f"({gzipped[1]:4.0f} faults, {gzip_size} bytes): speed {gzipped[0] / sealed[0]:4.2f}x gzip -9's, "
                  f"size {seal_size / gzip_size:4.2f}x")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints what a Linux self-extractor of a large image costs: the time seal
takes to make it, the time and peak memory of running it (output MB/s,
maximum resident set against the image's size, by GNU time) and of seal -t,
for a text archive (-lh1-) and one of stored members (-lh0-); and, for
scale, the time of gzip -d writing the same text (from gzip -6) to a file.
Each run's time is the median of RUNS runs; the peak is the largest.

usage: large_figures.py [BUILD_DIR [MEGABYTES [RUNS]]]   (default build/default, 100, 3)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

KEYWORD = b"figures\n"


def text_of(size):
    """Text as people send it: the system's licence texts and manual pages, repeated."""
    sources = []
    for folder in ("/usr/share/common-licenses", "/usr/share/doc/mojiview", "/usr/share/dict"):
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    sources.append(open(path, "rb").read())
    corpus = b"".join(sources) or b"the quick brown fox jumps over the lazy dog\n"
    out = bytearray()
    while len(out) < size:
        out += corpus
    return bytes(out[:size])


def timed(command, cwd=None, input=b""):
    """(seconds, peak resident kilobytes) of one run of command, as GNU time
    measures it: a child of its own, whose peak is its own run's."""
    done = subprocess.run(["/usr/bin/time", "-f", "%e %M", *command], cwd=cwd, input=input,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = done.stderr.decode(errors="replace").strip().splitlines()
    if done.returncode not in (0, 255) or not lines:
        raise SystemExit(f"{command[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')[-400:]}")
    seconds, peak = lines[-1].split()
    return float(seconds), int(peak)


def median_of(runs, command, cwd=None, input=b"", before=None):
    """(median seconds, largest peak kilobytes) of runs runs of command; before
    is called ahead of each run."""
    results = []
    for _ in range(runs):
        if before:
            before()
        results.append(timed(command, cwd=cwd, input=input))
    times = sorted(seconds for seconds, _ in results)
    return times[len(times) // 2], max(peak for _, peak in results)


def gzip_seconds(work, inputs, names, runs):
    """The median time of gzip -d writing the members' text, as one file."""
    whole = os.path.join(work, "text")
    with open(whole, "wb") as out:
        for name in names:
            with open(os.path.join(inputs, name), "rb") as member:
                out.write(member.read())
    subprocess.run(["gzip", "-6", whole], check=True)
    command = ["sh", "-c", f"gzip -dc '{whole}.gz' > '{whole}'"]
    seconds, _ = median_of(runs, command)
    os.remove(whole)
    os.remove(whole + ".gz")
    return seconds


def write_text_members(inputs, megabytes):
    """Writes megabytes MiB of text into the new folder inputs as members of
    15 MiB (under the 16 MiB a DOS member holds); their names and the size."""
    os.mkdir(inputs)
    member = 15 << 20
    data = text_of(megabytes << 20)
    names = []
    for index in range(0, len(data), member):
        names.append(f"part{index // member:02d}.txt")
        with open(os.path.join(inputs, names[-1]), "wb") as out:
            out.write(data[index:index + member])
    return names, len(data)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    seal = os.path.abspath(os.path.join(build, "bin", "seal"))
    work = tempfile.mkdtemp(prefix="large-figures-")
    try:
        inputs = os.path.join(work, "in")
        names, total = write_text_members(inputs, megabytes)
        print(f"{total / 1e6:.0f} MB of text in {len(names)} members")
        gzip_time = gzip_seconds(work, inputs, names, runs)
        print(f"gzip -d {gzip_time:6.2f} s ({total / 1e6 / gzip_time:6.1f} MB/s of output)")
        for method in ("lh1", "lh0"):
            sfx = os.path.join(work, f"sfx-{method}")
            seconds, _ = timed([seal, "--method", method, "-o", sfx, *names], cwd=inputs, input=KEYWORD)
            image = os.path.getsize(sfx)
            print(f"-{method}-: seal {seconds:6.2f} s ({total / 1e6 / seconds:6.1f} MB/s), "
                  f"self-extractor {image / 1e6:7.1f} MB")
            out = os.path.join(work, f"out-{method}")

            def empty_out():
                shutil.rmtree(out, ignore_errors=True)
                os.mkdir(out)
            # A child of its own for each run, so that the peak is that run's.
            seconds, peak = median_of(runs, [sfx], cwd=out, input=KEYWORD, before=empty_out)
            print(f"        unseal {seconds:6.2f} s ({total / 1e6 / seconds:6.1f} MB/s of output, "
                  f"{seconds / gzip_time:.2f}x gzip -d's time), "
                  f"peak memory {peak / 1024:7.1f} MiB for an image of {image / 2**20:7.1f} MiB "
                  f"({peak / 1024 - image / 2**20:+.1f} MiB)")
            shutil.rmtree(out)
            seconds, _ = timed([seal, "-t", sfx], input=KEYWORD)
            print(f"        seal -t {seconds:5.2f} s")
            os.remove(sfx)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

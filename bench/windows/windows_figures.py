#!/usr/bin/env python3
"""Prints what a Windows self-extractor costs beside the Linux one: the
Windows stub's bytes over its image, and the time of extracting a large
text archive (-lh1-) with each, the Windows one under wine. wine's own
start-up (a run of a self-extractor of one empty member, in the same
prefix with its server kept running) is measured apart and taken out.

usage: windows_figures.py [BUILD_DIR [MEGABYTES]]   (default build/default, 100)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "unseal"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "windows"))
from large_figures import write_text_members  # noqa: E402
from windows_sfx import seal_windows  # noqa: E402

KEYWORD = b"figures\n"


def best_of(runs, command, cwd, env, clean):
    """The shortest wall time of runs runs of command, the folder emptied before each."""
    best = None
    for _ in range(runs):
        clean()
        started = time.monotonic()
        done = subprocess.run(command, cwd=cwd, env=env, input=KEYWORD, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        seconds = time.monotonic() - started
        if done.returncode != 255:
            raise SystemExit(f"{command[-1]} failed with status {done.returncode}")
        best = seconds if best is None else min(best, seconds)
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    seal = os.path.abspath(os.path.join(build, "bin", "seal"))
    unseal = os.path.abspath(os.path.join(build, "bin", "unseal"))
    stub_path = os.path.abspath(os.path.join(build, "windows", "bin", "UNSEAL.EXE"))
    if shutil.which("wine") is None or not os.path.exists(stub_path):
        raise SystemExit("needs wine and the Windows tree's UNSEAL.EXE")
    with open(stub_path, "rb") as source:
        stub = source.read()
    work = tempfile.mkdtemp(prefix="windows-figures-")
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="", LC_ALL="C.UTF-8")
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    try:
        os.makedirs(env["WINEPREFIX"])
        subprocess.run(["wineserver", "-p"], env=env, check=True, **quiet)
        subprocess.run(["wineboot", "-i"], env=env, check=True, **quiet)
        inputs = os.path.join(work, "in")
        names, total = write_text_members(inputs, megabytes)
        open(os.path.join(inputs, "empty"), "wb").close()
        images = {}
        for kind, members in (("text", names), ("empty", ["empty"])):
            image = os.path.join(work, f"{kind}.img")
            subprocess.run([seal, "--payload", "--method", "lh1", "--keyword-file", "/dev/stdin", "-o", image,
                            *members], cwd=inputs, input=KEYWORD, check=True, capture_output=True)
            images[kind] = image
        sfx = {}
        for kind, image in images.items():
            with open(image, "rb") as source:
                sealed = seal_windows(stub, source.read())
            sfx[kind] = os.path.join(work, f"{kind}.exe")
            with open(sfx[kind], "wb") as out:
                out.write(sealed)
        linux = os.path.join(work, "text-sfx")
        subprocess.run([seal, "--image", images["text"], "--stub", unseal, "-o", linux], input=KEYWORD,
                       check=True, capture_output=True)
        image_size = os.path.getsize(images["text"])
        print(f"Windows stub: {len(stub)} bytes over its image "
              f"({os.path.getsize(sfx['text']) - image_size} in the self-extractor)")
        print(f"{total / 1e6:.0f} MB of text in {len(names)} members, image {image_size / 1e6:.1f} MB")
        out = os.path.join(work, "out")
        os.mkdir(out)

        def clean():
            shutil.rmtree(out)
            os.mkdir(out)

        start_up = best_of(5, ["wine", sfx["empty"]], out, env, clean)
        windows = best_of(3, ["wine", sfx["text"]], out, env, clean) - start_up
        on_linux = best_of(3, [linux], out, env, clean)
        print(f"wine's start-up {start_up:.2f} s (taken out)")
        print(f"Windows unseal under wine {windows:6.2f} s ({total / 1e6 / windows:6.1f} MB/s of output)")
        print(f"Linux unseal              {on_linux:6.2f} s ({total / 1e6 / on_linux:6.1f} MB/s of output)")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, **quiet)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

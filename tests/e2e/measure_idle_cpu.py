#!/usr/bin/env python3
"""Prints how much CPU mojiview uses while a page waits for a key.

usage: measure_idle_cpu.py MOJIVIEW [SECONDS]

Runs the viewer under a private Xvfb on a generated text, once with its
standard input still open (a pipe nobody writes to) and once with it at its
end, waits until the first page's prompt shows, and reads utime + stime from
/proc over the given time (10 s by default). Screenshots are taken with
grab_window from the build tree's tests/e2e, named by MOJI_GRAB_WINDOW.
"""

import os
import sys
import tempfile
import time

from e2e_support import CYAN, Failure, Viewer, Xserver, cpu_ticks, wait_key_waits


def measure(xserver, binary, workdir, seconds, close_stdin):
    viewer = Viewer(xserver, binary, "long.txt", workdir)
    try:
        viewer.send(b" ")
        if close_stdin:
            viewer.close_stdin()
        viewer.wait_window()
        viewer.wait_screen(lambda s: (s.marker_row() or (0, 0, 0))[:2] == (33, CYAN), "the more prompt")
        wait_key_waits(viewer.process, 3, "at the first page")
        before = cpu_ticks(viewer.process.pid)
        started = time.monotonic()
        time.sleep(seconds)
        used = (cpu_ticks(viewer.process.pid) - before) / os.sysconf("SC_CLK_TCK")
        elapsed = time.monotonic() - started
        viewer.window_key("Escape")
        status, _, _ = viewer.finish()
        if status != 0:
            raise Failure(f"mojiview ended with {status}")
        return used, elapsed
    finally:
        viewer.kill()


def main():
    binary = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    xserver = Xserver()
    try:
        with tempfile.TemporaryDirectory() as workdir:
            with open(os.path.join(workdir, "long.txt"), "wb") as text:
                text.write(b"".join(b"line %d\n" % n for n in range(200)))
            for close_stdin, label in ((False, "stdin open (pipe)"), (True, "stdin at its end")):
                used, elapsed = measure(xserver, binary, workdir, seconds, close_stdin)
                print(f"waiting at a page prompt, {label}: {used:.2f} s CPU in {elapsed:.1f} s "
                      f"= {100 * used / elapsed:.2f} % of one core")
    finally:
        xserver.stop()


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)

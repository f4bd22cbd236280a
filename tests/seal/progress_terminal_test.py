#!/usr/bin/env python3
"""seal's progress line as a user sees it: on a terminal (a pseudo-terminal)
it shows how far seal and seal -x have got and is gone at the end, leaving
the screen with only seal's own lines; into a pipe nothing of it goes.

usage: progress_terminal_test.py SEAL

The line is drawn only once the work has taken a second. So that it surely
has, seal is stopped (SIGSTOP) for a while as soon as it says that its first,
small member is done, while the large one is still ahead of it.
"""

import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

COLUMNS = 100


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def screen_of(output):
    """The lines a terminal shows after output: a carriage return goes back to the line's start,
    ESC [ K erases the rest of the line."""
    lines, line, column = [], [], 0
    index = 0
    while index < len(output):
        if output.startswith("\x1b[K", index):
            del line[column:]
            index += 3
            continue
        char = output[index]
        index += 1
        if char == "\r":
            column = 0
        elif char == "\n":
            lines.append("".join(line))
            line, column = [], 0
        else:
            line[column:column + 1] = [char]
            column += 1
    if line:
        lines.append("".join(line))
    return lines


def run(command, folder, first_line, error_to_terminal):
    """Runs command on a new terminal (standard error too, or else into a pipe), stops it for 1.5 s
    once first_line has been shown, and gives what the terminal and the pipe got."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, COLUMNS, 0, 0))
    process = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=slave,
                               stderr=slave if error_to_terminal else subprocess.PIPE,
                               env=dict(os.environ, LC_ALL="C.UTF-8"), start_new_session=True)
    os.close(slave)
    received = {master: b"", process.stderr.fileno() if process.stderr else -1: b""}
    open_ends = [master] + ([process.stderr.fileno()] if process.stderr else [])
    stopped = False
    while open_ends:
        ready, _, _ = select.select(open_ends, [], [], 60)
        expect(ready, f"{command[1:]}: no output for a minute: {received!r}")
        for end in ready:
            try:
                data = os.read(end, 65536)
            except OSError:  # the terminal's last writer is gone
                data = b""
            if not data:
                open_ends.remove(end)
            received[end] += data
        if not stopped and any(first_line.encode() in data for data in received.values()):
            os.kill(process.pid, signal.SIGSTOP)
            time.sleep(1.5)  # the work then has taken more than a second, on any machine
            os.kill(process.pid, signal.SIGCONT)
            stopped = True
    shown = received[master]
    piped = received[process.stderr.fileno()] if process.stderr else b""
    status = process.wait(60)
    os.close(master)
    if process.stderr:
        process.stderr.close()
    expect(status == 0, f"{command[1:]}: status {status}: {shown!r} {piped!r}")
    expect(stopped, f"{command[1:]}: never showed '{first_line}': {shown!r} {piped!r}")
    return shown.decode().replace("\r\n", "\n"), piped.decode()


def main():
    seal = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="seal-progress-")
    failures = 0
    try:
        with open(os.path.join(folder, "key"), "w") as key:
            key.write("progress\n")
        with open(os.path.join(folder, "small.txt"), "w") as small:
            small.write("a small member, done at once\n")
        # 15 MB that compress: long enough to pack and to write that seal is
        # stopped within it.
        with open(os.path.join(folder, "large.txt"), "wb") as large:
            large.write(b"".join(b"line %d of a long text that packs well enough\n" % n for n in range(300000)))
        members = ["small.txt", "large.txt"]
        seal_lines = [f"seal: {name}  -lh" for name in members]
        cases = (
            # what, command, the line to stop after, the progress that must show, seal's own lines
            ("seal -v", [seal, "--keyword-file", "key", "-v", "-o", "sfx", *members], seal_lines[0],
             ("seal: packing ", "seal: checking "), seal_lines + ["seal: archive image", "seal: self-extractor"]),
            ("seal -x -v", [seal, "-x", "-v", "--keyword-file", "key", "-C", "out", "sfx"], "small.txt\r\n",
             ("seal: writing ",), members),
        )
        for what, command, first_line, progress, lines in cases:
            for error_to_terminal in (True, False):
                where = f"{what}, standard error {'on the terminal' if error_to_terminal else 'into a pipe'}"
                try:
                    shutil.rmtree(os.path.join(folder, "out"), ignore_errors=True)
                    if what == "seal -v" and os.path.exists(os.path.join(folder, "sfx")):
                        os.remove(os.path.join(folder, "sfx"))
                    shown, piped = run(command, folder, first_line, error_to_terminal)
                    said = shown if error_to_terminal else shown + piped
                    if error_to_terminal:
                        expect(any(line in shown for line in progress),
                               f"{where}: no progress line ({progress}) in {shown!r}")
                    else:
                        expect("\r" not in piped and "\x1b" not in piped, f"{where}: the pipe got {piped!r}")
                    screen = screen_of(said)
                    expect(len(screen) == len(lines) and all(row.startswith(line) for row, line in zip(screen, lines)),
                           f"{where}: the screen ends as {screen}, not as {lines}")
                except Failure as failure:
                    print(f"FAIL: {failure}")
                    failures += 1
    finally:
        shutil.rmtree(folder)
    if failures:
        return 1
    print("progress on a terminal: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""An interrupting signal while members are written: seal -x and the
self-extractor that seal makes remove the temporary file they are writing
before they end by the signal, and a file that was there keeps its content.

usage: interrupt_test.py SEAL UNSEAL

Each try stops the program (SIGSTOP) as soon as a temporary file shows in the
directory, checks that one is still there, sends the signal and lets the
program go on; a try in which the program got past its temporary file first
is run again.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KEYWORD = b"interrupted\n"
MEMBERS = 14  # of 192,000 compressible bytes each: the image stays under 64 KiB
TRIES = 30
OLD_CONTENT = b"the user's own file\n"


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def member_data(index):
    return (b"%02d pattern of a member " % index) * 8000


def temporaries(directory, pattern):
    return [name for name in os.listdir(directory) if pattern.fullmatch(name)]


def interrupt_once(command, directory, pattern, number, stdin):
    """Runs command in directory and sends it the signal while a temporary
    file exists. True when that happened, False when the program was not
    caught with one."""
    with open(stdin, "rb") as keyword:
        process = subprocess.Popen(command, cwd=directory, stdin=keyword, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    caught = False
    deadline = time.monotonic() + 20
    try:
        while process.poll() is None and time.monotonic() < deadline:
            if not temporaries(directory, pattern):
                continue
            os.kill(process.pid, signal.SIGSTOP)
            caught = bool(temporaries(directory, pattern))
            if caught:
                os.kill(process.pid, number)
            os.kill(process.pid, signal.SIGCONT)
            if caught:
                break
        status = process.wait(timeout=20)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    left = temporaries(directory, pattern)
    expect(not left, f"{command[0]}: {left} left behind ({signal.Signals(number).name if caught else 'no signal'})")
    if caught:
        expect(status == -number, f"{command[0]}: status {status}, not ended by {signal.Signals(number).name}")
    return caught


def check_members(directory):
    """Every member present is whole; the first is whole or the old file."""
    for index in range(MEMBERS):
        path = os.path.join(directory, f"m{index:02d}.bin")
        if not os.path.exists(path):
            continue
        with open(path, "rb") as member:
            content = member.read()
        allowed = (member_data(index), OLD_CONTENT) if index == 0 else (member_data(index),)
        expect(content in allowed, f"{path} holds {len(content)} bytes that are neither old nor new")


def run_case(name, command, pattern, work, stdin):
    # SIGPIPE: the reader of the program's output went away (| head).
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE):
        for attempt in range(TRIES):
            directory = tempfile.mkdtemp(prefix="out-", dir=work)
            with open(os.path.join(directory, "m00.bin"), "wb") as old:
                old.write(OLD_CONTENT)
            caught = interrupt_once(command, directory, pattern, number, stdin)
            check_members(directory)
            shutil.rmtree(directory)
            if caught:
                break
        else:
            raise Failure(f"{name}: never caught with a temporary file in {TRIES} tries")


def main():
    seal, unseal = (os.path.abspath(path) for path in sys.argv[1:3])
    work = tempfile.mkdtemp(prefix="seal-interrupt-")
    try:
        inputs = os.path.join(work, "in")
        os.mkdir(inputs)
        names = []
        for index in range(MEMBERS):
            names.append(f"m{index:02d}.bin")
            with open(os.path.join(inputs, names[-1]), "wb") as out:
                out.write(member_data(index))
        sfx = os.path.join(work, "sfx")
        keyword = os.path.join(work, "keyword")
        with open(keyword, "wb") as out:
            out.write(KEYWORD)
        subprocess.run([seal, "--stub", unseal, "--method", "lh1", "--keyword-file", keyword, "-o", sfx, *names],
                       cwd=inputs, check=True, capture_output=True, timeout=120)
        run_case("seal -x", [seal, "-x", "--overwrite", "--keyword-file", keyword, sfx],
                 re.compile(r"\.seal-\d+-\d+\.tmp"), work, keyword)
        run_case("unseal", [sfx], re.compile(r"\.unseal-\d+-\d+\.tmp"), work, keyword)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        shutil.rmtree(work)
    print("interrupt_test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

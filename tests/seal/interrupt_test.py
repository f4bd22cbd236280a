#!/usr/bin/env python3
"""A signal while a file is written: seal -x, seal -o and the self-extractor
that seal makes leave neither their temporary file nor a part of their target,
and a file that was there keeps its content.

usage: interrupt_test.py SEAL UNSEAL

Each try stops the program (SIGSTOP) as soon as it holds open a file that is
still being written in the output directory (an unnamed file, or one under
its temporary name), checks that it still does, sends the signal and lets the
program go on; a try in which the program got past its file first is run
again. Every program writes its files without a name where it can, so that
even SIGKILL leaves nothing; then again where it cannot and falls back on a
temporary name that its handler removes: with /proc out of sight, which the
naming needs, in a mount namespace of its own, and in a directory of a file
system without unnamed files, a bindfs (FUSE) mount. A form that cannot be
had here is said and left out.
"""

import errno
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

KEYWORD = b"interrupted\n"
MEMBERS = 14  # of 192,000 compressible bytes each: the image stays under 64 KiB
TRIES = 30
OLD_CONTENT = b"the user's own file\n"

# The signals that must leave nothing behind: those that end a program by
# default and that it may be sent by a shell (SIGPIPE: the reader of its
# output went away), by a timer (SIGALRM), by a file size limit (SIGXFSZ).
CAUGHT_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
                  signal.SIGUSR1, signal.SIGALRM, signal.SIGXFSZ)
# An unnamed file goes with the program however it ends.
ALL_SIGNALS = CAUGHT_SIGNALS + (signal.SIGKILL,)

UNNAMED = re.compile(r"#\d+ \(deleted\)")


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def member_data(index):
    return (b"%02d pattern of a member " % index) * 8000


def temporaries(directory, pattern):
    return [name for name in os.listdir(directory) if pattern.fullmatch(name)]


def file_being_written(pid, directory, pattern):
    """The name under which process pid holds open a regular file that it is
    still writing in directory, one whose name (or "#INODE (deleted)", for a
    file without a name) pattern matches, or None."""
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return None
    for descriptor in descriptors:
        link = f"/proc/{pid}/fd/{descriptor}"
        try:
            target = os.readlink(link)
            if not target.startswith(directory + "/") or not stat.S_ISREG(os.stat(link).st_mode):
                continue
        except OSError:
            continue
        name = target[len(directory) + 1:]
        if pattern.fullmatch(name):
            return name
    return None


def default_signals():
    """The signals at their default action in the program: one that it
    inherits ignored (as from a shell's background job) stays ignored."""
    for number in CAUGHT_SIGNALS:
        signal.signal(number, signal.SIG_DFL)


def interrupt_once(program, form, directory, number):
    """Runs the program with its output in directory and sends it the
    signal while it writes a file there in the form's way. The name of that
    file when that happened, None when the program was not caught at it."""
    with open(program.stdin, "rb") as keyword:
        process = subprocess.Popen(program.command(directory), cwd=directory, stdin=keyword,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   preexec_fn=default_signals)
    caught = None
    deadline = time.monotonic() + 20
    try:
        while process.poll() is None and time.monotonic() < deadline:
            writing = form.writing or program.pattern
            if file_being_written(process.pid, directory, writing) is None:
                continue
            os.kill(process.pid, signal.SIGSTOP)
            caught = file_being_written(process.pid, directory, writing)
            if form.writing is not None and temporaries(directory, program.pattern):
                # An unnamed file already linked to its temporary name, in
                # the instant before it replaces its target: that rename is
                # the one step no program can shield from SIGKILL.
                caught = None
            if caught is not None:
                os.kill(process.pid, number)
            os.kill(process.pid, signal.SIGCONT)
            if caught is not None:
                break
        status = process.wait(timeout=20)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    name = signal.Signals(number).name
    left = temporaries(directory, program.pattern)
    expect(not left, f"{program.name}: {left} left behind ({name if caught else 'no signal'})")
    if caught is not None:
        expect(status == -number, f"{program.name}: status {status}, not ended by {name}")
    return caught


class Program:
    """A program that writes files into the directory it is given."""

    def __init__(self, name, command, pattern, stdin, check):
        self.name = name
        self.command = command  # the command line for an output directory
        self.pattern = pattern  # its temporary names
        self.stdin = stdin
        self.check = check  # checks what an interrupted run left in a directory


def check_members(directory):
    """Every member present is whole; the first is whole or the old file."""
    expect(not [name for name in os.listdir(directory) if name.startswith(".")],
           f"{directory} holds {os.listdir(directory)}")
    for index in range(MEMBERS):
        path = os.path.join(directory, f"m{index:02d}.bin")
        if not os.path.exists(path):
            continue
        with open(path, "rb") as member:
            content = member.read()
        allowed = (member_data(index), OLD_CONTENT) if index == 0 else (member_data(index),)
        expect(content in allowed, f"{path} holds {len(content)} bytes that are neither old nor new")


def check_output(whole):
    def check(directory):
        expect(sorted(os.listdir(directory)) == ["m00.bin"], f"{directory} holds {os.listdir(directory)}")
        with open(os.path.join(directory, "m00.bin"), "rb") as output:
            content = output.read()
        expect(content in (OLD_CONTENT, whole), f"the output holds {len(content)} bytes that are neither old nor new")
    return check


def run_program(program, form, work):
    for number in form.signals:
        name = signal.Signals(number).name
        for attempt in range(TRIES):
            directory = tempfile.mkdtemp(prefix="out-", dir=work)
            with open(os.path.join(directory, "m00.bin"), "wb") as old:
                old.write(OLD_CONTENT)
            caught = interrupt_once(program, form, directory, number)
            program.check(directory)
            shutil.rmtree(directory)
            if caught is not None:
                break
        else:
            raise Failure(f"{program.name} ({form.name}): never caught writing a file in {TRIES} tries")


# --- the forms ----------------------------------------------------------------


def tmpfile_works(directory):
    try:
        os.close(os.open(directory, os.O_TMPFILE | os.O_WRONLY, 0o600))
        return True
    except OSError as error:
        if error.errno in (errno.EOPNOTSUPP, errno.EISDIR, errno.EINVAL):
            return False
        raise


class Form:
    """A way of writing files: unnamed (writing=UNNAMED: a program caught
    with a named file is not caught), or the named fallback (writing=None:
    the program's temporary names; the moment of an unnamed file, opened
    before the program finds that it cannot be linked, does not count)."""

    def __init__(self, name, signals, work, writing, wrap=lambda command: command):
        self.name = name
        self.signals = signals
        self.work = work
        self.writing = writing
        self.wrap = wrap  # the command line run in its place


def without_proc(command):
    """The command in a mount namespace of its own, /proc covered by an
    empty tmpfs. As root a mount namespace alone; else in a user namespace."""
    unshare = shutil.which("unshare") or "/usr/bin/unshare"
    namespaces = ["-m"] if os.geteuid() == 0 else ["-r", "-m"]
    return [unshare, *namespaces, "sh", "-c", 'mount -t tmpfs none /proc && exec "$0" "$@"', *command]


def proc_can_be_hidden():
    try:
        result = subprocess.run(without_proc(["sh", "-c", "test ! -e /proc/self"]), capture_output=True, timeout=20)
        return result.returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


def mount_bindfs(source, mount_point):
    """True when bindfs shows source at mount_point, on a file system that
    makes no unnamed file."""
    bindfs = shutil.which("bindfs")
    if bindfs is None or not os.path.exists("/dev/fuse"):
        return False
    try:
        result = subprocess.run([bindfs, source, mount_point], capture_output=True, timeout=20)
    except (OSError, subprocess.SubprocessError):
        return False
    return result.returncode == 0 and os.path.ismount(mount_point)


def unmount_bindfs(mount_point):
    for command in (["fusermount3", "-u", mount_point], ["fusermount", "-u", mount_point], ["umount", mount_point]):
        if shutil.which(command[0]) and subprocess.run(command, capture_output=True).returncode == 0:
            return


def main():
    seal, unseal = (os.path.abspath(path) for path in sys.argv[1:3])
    work = tempfile.mkdtemp(prefix="seal-interrupt-")
    mount_point = os.path.join(work, "bindfs")
    mounted = False
    try:
        inputs = os.path.join(work, "in")
        os.mkdir(inputs)
        names = []
        for index in range(MEMBERS):
            names.append(f"m{index:02d}.bin")
            with open(os.path.join(inputs, names[-1]), "wb") as out:
                out.write(member_data(index))
        sfx = os.path.join(work, "sfx")
        image = os.path.join(work, "image")
        keyword = os.path.join(work, "keyword")
        with open(keyword, "wb") as out:
            out.write(KEYWORD)
        subprocess.run([seal, "--stub", unseal, "--method", "lh1", "--keyword-file", keyword, "-o", sfx, *names],
                       cwd=inputs, check=True, capture_output=True, timeout=120)
        subprocess.run([seal, "--payload", "--method", "lh1", "--keyword-file", keyword, "-o", image, *names],
                       cwd=inputs, check=True, capture_output=True, timeout=120)
        with open(sfx, "rb") as whole:
            sealed = whole.read()

        seal_temporary = re.compile(r"\.seal-\d+-\d+\.tmp")
        forms = []
        if tmpfile_works(work):
            forms.append(Form("unnamed", ALL_SIGNALS, work, UNNAMED))
        else:
            print(f"note: {work} makes no unnamed file: the unnamed form is not tried")
        if proc_can_be_hidden():
            forms.append(Form("no /proc", CAUGHT_SIGNALS, work, None, without_proc))
        else:
            print("note: /proc cannot be hidden here (unshare): the form without it is not tried")
        os.mkdir(mount_point)
        source = os.path.join(work, "bindfs-source")
        os.mkdir(source)
        mounted = mount_bindfs(source, mount_point)
        if mounted and not tmpfile_works(mount_point):
            forms.append(Form("no O_TMPFILE", CAUGHT_SIGNALS, mount_point, None))
        else:
            print("note: no file system without unnamed files (bindfs) here: that form is not tried")

        for form in forms:
            # seal -x reads the bare image: without /proc, seal cannot find
            # the stubs that it compares a self-extractor's program with.
            programs = (
                Program("seal -x", lambda directory, wrap=form.wrap: wrap(
                    [seal, "-x", "--overwrite", "--keyword-file", keyword, image]),
                        seal_temporary, keyword, check_members),
                Program("unseal", lambda directory, wrap=form.wrap: wrap([sfx]),
                        re.compile(r"\.unseal-\d+-\d+\.tmp"), keyword, check_members),
                Program("seal -o", lambda directory, wrap=form.wrap: wrap(
                    [seal, "--stub", unseal, "--image", image, "--overwrite", "-o", os.path.join(directory, "m00.bin")]),
                        seal_temporary, keyword, check_output(sealed)),
            )
            for program in programs:
                run_program(program, form, form.work)
            print(f"{form.name}: every program was caught writing and left nothing behind")
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        if mounted:
            unmount_bindfs(mount_point)
        shutil.rmtree(work)
    print("interrupt_test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

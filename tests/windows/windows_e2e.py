#!/usr/bin/env python3
"""End-to-end tests of the Windows unseal under wine: its unit tests, and
self-extractors made from it by seal --target windows (or, for archives
that seal would not make, by tests/windows/windows_sfx.py, which appends the
image as seal does) extracted beside the Linux unseal's and seal -x.

usage: windows_e2e.py SEAL UNSEAL UNSEAL.EXE TEST_PROGRAMS PREFIX CASE

PREFIX is the wine prefix that the case `boot` makes once (wineboot, and a
wineserver kept running) and the case `stop` ends; the other cases share
it. Exits 77 (skipped) where wine or the Windows tree is missing.
"""

import calendar
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
sys.path.insert(0, HERE)
from sealed_image import encipher, stored_member  # noqa: E402
from windows_sfx import seal_windows  # noqa: E402

SKIPPED = 77
KEYWORD = b"open-sesame"
CUT_SHORT = b"Error: This self-extractor's file is cut short; download it again.\r\n"
# Summer and winter on either side of a change of summer time.
ZONE = "Europe/Berlin"


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        DISPLAY="", TZ=ZONE, LC_ALL="C.UTF-8")

    def run(self, program, cwd, stdin=KEYWORD + b"\n", env=None, timeout=120):
        return subprocess.run(["wine", program], input=stdin, cwd=cwd, env=dict(self.env, **(env or {})),
                              capture_output=True, timeout=timeout)


class Work:
    """The programs, a folder of the case's own and ways to make self-extractors."""

    def __init__(self, seal, unseal, stub, programs, wine):
        self.seal, self.unseal, self.stub, self.programs, self.wine = seal, unseal, stub, programs, wine
        self.dir = tempfile.mkdtemp(prefix="unseal-windows-")
        self.count = 0

    def folder(self, name):
        path = os.path.join(self.dir, name)
        os.makedirs(path)
        return path

    def windows_sfx(self, image, name="SFX.EXE"):
        with open(self.stub, "rb") as stub:
            data = seal_windows(stub.read(), image)
        path = os.path.join(self.dir, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def seal_windows(self, folder, names, name="SEALED.EXE"):
        """seal --target windows of the files, its stub found in the build tree."""
        path = os.path.join(self.dir, name)
        made = subprocess.run([self.seal, "--target", "windows", "--keyword-file", "/dev/stdin", "-o", path, *names],
                              input=KEYWORD + b"\n", cwd=folder, env=dict(os.environ, LC_ALL="C.UTF-8"),
                              capture_output=True, timeout=120)
        expect(made.returncode == 0, f"seal --target windows: {made.stderr!r}")
        return path

    def seal_read(self, *arguments, cwd=None):
        return subprocess.run([self.seal, *arguments, "--keyword-file", "/dev/stdin"], input=KEYWORD + b"\n",
                              cwd=cwd or self.dir, env=dict(os.environ, LC_ALL="C.UTF-8", TZ=ZONE),
                              capture_output=True, timeout=120)

    def linux_sfx(self, image_path, name="sfx"):
        path = os.path.join(self.dir, name)
        made = subprocess.run([self.seal, "--image", image_path, "--stub", self.unseal, "-o", path],
                              input=KEYWORD + b"\n", capture_output=True, timeout=60)
        expect(made.returncode == 0, f"seal --image: {made.stderr!r}")
        return path

    def image_of_files(self, folder, names, *options):
        image = os.path.join(self.dir, "image.bin")
        made = subprocess.run([self.seal, "--payload", *options, "--keyword-file", "/dev/stdin", "-o", image, *names],
                              input=KEYWORD + b"\n", cwd=folder, env=dict(os.environ, LC_ALL="C.UTF-8"),
                              capture_output=True, timeout=120)
        expect(made.returncode == 0, f"seal --payload: {made.stderr!r}")
        return image

    def image_of_members(self, members):
        plain = b"".join(stored_member(name, data, stamp=stamp) for name, data, stamp in members) + b"\0"
        return encipher(plain, KEYWORD)


def tree(root):
    """{relative path: (bytes or None for a folder, mtime)} of everything below root."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            data = None if os.path.isdir(path) else open(path, "rb").read()
            found[relative] = (data, None if data is None else os.stat(path).st_mtime)
    return found


def check_completed(run, where, line_end=b"\r\n"):
    # 255 at every end, as on the other targets.
    expect(run.returncode == 255, f"{where}: status {run.returncode}, output {run.stdout[-300:]!r}")
    expect(run.stdout.endswith(line_end + b"Completed." + line_end), f"{where}: {run.stdout[-300:]!r}")


# --- cases ---------------------------------------------------------------------


def case_unit_tests(work):
    """The walk's and the decoder's unit tests, cross-built, pass under wine."""
    for program in ("extractor_decoder_tests.exe", "unseal_walk_tests.exe"):
        run = work.wine.run(os.path.join(work.programs, program), work.dir, stdin=b"")
        expect(run.returncode == 0 and b"[  PASSED  ]" in run.stdout,
               f"{program} under wine: status {run.returncode}\n{run.stdout.decode(errors='replace')[-3000:]}")


def case_round_trip(work):
    """seal --target windows of Japanese names, folders, an empty file and several MB of random data:
    the Windows unseal under wine writes the files, names and times that the Linux unseal writes, and
    seal -x; the file is what --image and windows_sfx.py make of the same image, byte for byte."""
    inputs = work.folder("in")
    files = {
        "資料/説明.txt": "説明のテキスト\n".encode("cp932") * 50,
        "日本語.txt": b"".join(b"line %d of the text\n" % n for n in range(2000)),
        "folder/deeper/random.bin": os.urandom(5 * 1024 * 1024),
        "empty": b"",
        "winter.txt": b"dated in winter\n",
        "summer.txt": b"dated in summer\n",
    }
    stamps = {"winter.txt": (2024, 1, 15, 12, 30, 10), "summer.txt": (2024, 7, 15, 2, 30, 0)}
    for name, data in files.items():
        path = os.path.join(inputs, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
    os.environ["TZ"] = ZONE
    time.tzset()
    for name, fields in stamps.items():
        moment = time.mktime(fields + (0, 0, -1))
        os.utime(os.path.join(inputs, name), (moment, moment))
    image = work.image_of_files(inputs, sorted(files))
    sfx = work.seal_windows(inputs, sorted(files))
    with open(image, "rb") as source, open(sfx, "rb") as sealed:
        image_bytes, sealed_bytes = source.read(), sealed.read()
    made = subprocess.run([work.seal, "--image", image, "--target", "windows", "-o", os.path.join(work.dir, "I.EXE")],
                          input=KEYWORD + b"\n", capture_output=True, timeout=60)
    expect(made.returncode == 0, f"seal --image --target windows: {made.stderr!r}")
    with open(os.path.join(work.dir, "I.EXE"), "rb") as from_image:
        expect(from_image.read() == sealed_bytes, "seal --image makes another file of the same image")
    expect(work.windows_sfx(image_bytes, "BYHAND.EXE") and open(os.path.join(work.dir, "BYHAND.EXE"), "rb").read()
           == sealed_bytes, "windows_sfx.py makes another file of the same image")
    for command in ("-l", "-t"):
        read = work.seal_read(command, sfx)
        expect(read.returncode == 0, f"seal {command}: {read.stderr!r}")
    linux = work.linux_sfx(image)
    by_windows, by_linux, by_seal = work.folder("windows"), work.folder("linux"), work.folder("seal")
    check_completed(work.wine.run(sfx, by_windows), "under wine")
    check_completed(subprocess.run([linux], input=KEYWORD + b"\n", cwd=by_linux, capture_output=True, timeout=120,
                                   env=dict(os.environ, LC_ALL="C.UTF-8", TZ=ZONE)), "the Linux unseal", b"\n")
    extracted = work.seal_read("-x", sfx, "-C", by_seal)
    expect(extracted.returncode == 0, f"seal -x: {extracted.stderr!r}")
    written, expected = tree(by_windows), tree(by_linux)
    for other, by in ((tree(by_seal), "seal -x"), (written, "under wine")):
        expect(sorted(other) == sorted(expected), f"{by}: {sorted(other)}, by Linux: {sorted(expected)}")
        for name, (data, mtime) in expected.items():
            expect(other[name][0] == data, f"{name} by {by} differs from the Linux unseal's")
            expect(other[name][1] == mtime, f"{name} is dated {time.ctime(other[name][1] or 0)} by {by}, "
                                            f"{time.ctime(mtime or 0)} by Linux")
    for name, data in files.items():
        expect(expected[name][0] == data, f"{name} is not what was sealed")


def case_member_times(work):
    """Each member is dated by its header in local time; a time that is no moment leaves the write's."""
    stamped = [(b"DATED.TXT", (4 << 11 | 5 << 5 | 3, 21 << 9 | 2 << 5 | 3), (2001, 2, 3, 4, 5, 6)),
               (b"LEAP.TXT", (23 << 11 | 59 << 5 | 29, 20 << 9 | 2 << 5 | 29), (2000, 2, 29, 23, 59, 58)),
               (b"NODATE.TXT", (0, 0), None),
               (b"MONTH13.TXT", (0, 21 << 9 | 13 << 5 | 1), None),
               (b"FEB30.TXT", (0, 21 << 9 | 2 << 5 | 30), None),
               (b"FEB29.TXT", (0, 21 << 9 | 2 << 5 | 29), None),
               (b"HOUR24.TXT", (24 << 11, 21 << 9 | 2 << 5 | 3), None)]
    sfx = work.windows_sfx(work.image_of_members([(name, name, stamp) for name, stamp, _ in stamped]))
    out = work.folder("out")
    started = time.time()
    check_completed(work.wine.run(sfx, out, env={"TZ": "JST-9"}), "under wine")
    ended = time.time()
    for name, _, fields in stamped:
        mtime = os.stat(os.path.join(out, name.decode())).st_mtime
        if fields is None:
            expect(started - 2 <= mtime <= ended + 2, f"{name} is dated {time.ctime(mtime)}, not at its write")
        else:
            expected = calendar.timegm(fields + (0, 0, 0)) - 9 * 3600
            expect(mtime == expected, f"{name} is dated {time.ctime(mtime)}, expected {time.ctime(expected)}")


HOSTILE = [b"CON", b"nul.txt", b"AUX.DAT", b"COM1.TXT", b"lpt9", b"CLOCK$", b"SUB\\PRN.X", b"trailing.",
           b"trailing ", b"dir.\\x", b"a<b", b"a>b", b"a:b", b'a"b', b"a|b", b"a?b", b"a*b", b"tab\tx",
           b"ctl\x01x", b"\x82\xa0\x81", b"\x85\x40.txt", b"..\\up.txt", b"\\root.txt", b"C:drive.txt", b"sub\\..\\x.txt",
           b"Case.txt", b"\x82\x60.txt"]
# The names kept, in the order the walk meets them; each of the last two of HOSTILE meets the one before
# it here as Windows folds case.
KEPT = [b"case.txt", b"\x82\x81.TXT", b"good.txt", b"\x8e\x91\x97\xbf\\\x90\xe0\x96\xbe.txt"]


def case_hostile_names(work):
    """Device names, trailing dots and blanks, reserved and control bytes, paths out of the folder and
    names that meet another as Windows folds case are refused and not written; the others are."""
    members = [(name, b"kept " + name, (0, 0)) for name in KEPT[:2]]
    members += [(name, b"refused " + name, (0, 0)) for name in HOSTILE]
    members += [(name, b"kept " + name, (0, 0)) for name in KEPT[2:]]
    image = work.image_of_members(members)
    sfx = work.windows_sfx(image)
    # seal refuses to list the archive (two names meet as Windows folds case) or to seal its image for
    # Windows; without the two that meet, seal -l marks each of the others as not extracted.
    for arguments in (("-l", sfx), ("-t", sfx)):
        read = work.seal_read(*arguments)
        expect(read.returncode == 1 and b"ambiguous archive" in read.stderr, f"seal {arguments[0]}: {read.stderr!r}")
    with open(os.path.join(work.dir, "hostile.bin"), "wb") as out:
        out.write(image)
    made = subprocess.run([work.seal, "--image", os.path.join(work.dir, "hostile.bin"), "--target", "windows",
                           "-o", os.path.join(work.dir, "NOT.EXE")], input=KEYWORD + b"\n", capture_output=True,
                          timeout=60)
    expect(made.returncode == 1 and not os.path.exists(os.path.join(work.dir, "NOT.EXE")),
           f"seal --image --target windows took the names: {made.stderr!r}")
    without_clash = work.windows_sfx(work.image_of_members([m for m in members if m[0] not in (b"Case.txt", b"\x82\x60.txt")]),
                                     "NOCLASH.EXE")
    listed = work.seal_read("-l", without_clash)
    marked = listed.stdout.count(b"(not extracted: ")
    expect(listed.returncode == 1 and marked == len(HOSTILE) - 2,
           f"seal -l marks {marked} names of {len(HOSTILE) - 2}: {listed.stdout.decode(errors='replace')}")
    os.remove(without_clash)
    os.remove(os.path.join(work.dir, "hostile.bin"))
    out = work.folder("out")
    run = work.wine.run(sfx, out)
    check_completed(run, "under wine")
    refused = run.stdout.count(b"Error: File cannot create. (")
    expect(refused == len(HOSTILE), f"{refused} names refused of {len(HOSTILE)}:\n{run.stdout.decode('cp932', 'replace')}")
    written = tree(work.dir)
    expected_files = {"SFX.EXE"} | {"out/" + name.decode("cp932").replace("\\", "/") for name in KEPT}
    files = {name for name, (data, _) in written.items() if data is not None}
    expect(files == expected_files, f"written: {sorted(files)}")
    for name in KEPT:
        shown = name.decode("cp932").replace("\\", "/")
        with open(os.path.join(out, shown), "rb") as member:
            expect(member.read() == b"kept " + name, f"{shown} holds other bytes")


def case_links_stay_inside(work):
    """A link met on the member's way (here a link to a folder outside) is not followed."""
    outside = work.folder("outside")
    out = work.folder("out")
    os.symlink(outside, os.path.join(out, "link"))
    sfx = work.windows_sfx(work.image_of_members([(b"link\\escaped.txt", b"escaped\n", (0, 0)),
                                                  (b"inside.txt", b"inside\n", (0, 0))]))
    run = work.wine.run(sfx, out)
    check_completed(run, "under wine")
    expect(os.listdir(outside) == [], f"written through the link: {os.listdir(outside)}")
    expect(b"Error: File cannot create. (link\\escaped.txt)" in run.stdout, f"the run showed {run.stdout!r}")
    expect(os.path.exists(os.path.join(out, "inside.txt")), "inside.txt was not written")


def case_cut_short(work):
    """A self-extractor cut short anywhere in its image starts, says so and writes nothing; seal -l says
    it is cut short."""
    image = work.image_of_members([(b"A.TXT", os.urandom(20000), (0, 0))])
    whole = work.windows_sfx(image)
    with open(whole, "rb") as source:
        data = source.read()
    for cut in (1, len(image) // 2, len(image)):
        out = work.folder(f"cut{cut}")
        sfx = os.path.join(out, "CUT.EXE")
        with open(sfx, "wb") as target:
            target.write(data[:len(data) - cut])
        read = work.seal_read("-l", sfx)
        expect(read.returncode == 1 and b"cut short" in read.stderr, f"seal -l, cut by {cut}: {read.stderr!r}")
        run = work.wine.run(sfx, out)
        expect(run.returncode == 1 and run.stdout == CUT_SHORT, f"cut by {cut}: status {run.returncode}, "
                                                                f"output {run.stdout!r}")
        expect(os.listdir(out) == ["CUT.EXE"], f"cut by {cut}: {os.listdir(out)} written")


def case_interrupted(work):
    """A run ended while it writes a member leaves nothing of that member, neither its temporary file
    nor its name; the members before it stay whole."""
    inputs = work.folder("in")
    members = {f"PART{n}.BIN": os.urandom(15 * 1000 * 1000) for n in range(4)}
    for name, data in members.items():
        with open(os.path.join(inputs, name), "wb") as out:
            out.write(data)
    image = work.image_of_files(inputs, sorted(members), "--method=lh0")
    with open(image, "rb") as source:
        sfx = work.windows_sfx(source.read())
    out = work.folder("out")
    process = subprocess.Popen(["wine", sfx], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, cwd=out,
                               env=work.wine.env)
    process.stdin.write(KEYWORD + b"\n")
    process.stdin.close()
    # Ended once a member's bytes are going into its temporary file, which
    # is marked for deletion from the moment after it is made.
    def being_written():
        for name in os.listdir(out):
            if name.startswith(".unseal-"):
                try:
                    if os.stat(os.path.join(out, name)).st_size > 0:
                        return True
                except FileNotFoundError:
                    pass
        return False

    while not being_written():
        expect(process.poll() is None, "the run ended before a member's file was seen")
        time.sleep(0.001)
    # wine runs the program in the process it started as.
    os.kill(process.pid, signal.SIGKILL)
    process.wait(timeout=60)
    # The server closes the ended program's files, and so deletes the marked one, a moment after.
    polls = 0
    while any(name.startswith(".unseal-") for name in os.listdir(out)) and polls < 6000:
        polls += 1
        time.sleep(0.01)
    names = sorted(os.listdir(out))
    expect(len(names) < len(members) and names == sorted(members)[:len(names)], f"after the run was ended: {names}")
    for name in names:
        with open(os.path.join(out, name), "rb") as member:
            expect(member.read() == members[name], f"{name} is not whole")


class Console:
    """The self-extractor under wine at a terminal (a pty), where wine gives it a console."""

    def __init__(self, program, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe("wine", ["wine", program], env)
        self.seen = b""

    def read_until(self, text, timeout=60):
        end = time.monotonic() + timeout
        while text not in self.seen:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                raise Failure(f"{text!r} not shown; the console showed {self.seen[-500:]!r}")
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise Failure(f"the console ended before {text!r}: {self.seen[-500:]!r}")
            self.seen += chunk
            # wine's console draws at a terminal with escapes between the characters, and a blank as a
            # move of the cursor: what it shows is the text less those.
            self.seen = re.sub(rb"\x1b\[1C", b" ", self.seen)
            self.seen = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", self.seen)

    def wait_for_read(self, timeout=60):
        """Until wine's console takes the terminal's keys itself (the terminal's own echo and line
        editing off), which it does once the program reads: keys typed before would be the terminal's."""
        end = time.monotonic() + timeout
        while termios.tcgetattr(self.fd)[3] & termios.ECHO:
            if time.monotonic() > end:
                raise Failure("wine's console never read the terminal")
            time.sleep(0.001)

    def finish(self, timeout=60):
        try:
            self.read_until(b"\x00never", timeout)
        except Failure:
            pass
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


def make_locale(work, name, charmap):
    """A glibc locale of its own in a folder of the test's, for wine's terminal side."""
    locales = os.path.join(work.dir, "locales")
    os.makedirs(locales, exist_ok=True)
    made = subprocess.run(["localedef", "-c", "--no-warnings=ascii", "-i", "ja_JP", "-f", charmap,
                           os.path.join(locales, name)], capture_output=True, timeout=120)
    if not os.path.isdir(os.path.join(locales, name)):
        raise Failure(f"localedef made no {name}: {made.stderr!r}")
    return locales


def case_japanese_console(work):
    """Under a code page 932 locale the names show in Shift_JIS as DOS shows them: at a console (wine's,
    at a terminal), where the keyword is read without echo, and in a pipe, by the ANSI code page.
    Elsewhere the English console shows '?' for each Japanese character."""
    locales = make_locale(work, "ja_JP.SJIS", "SHIFT_JIS")
    name = "資料\\説明.txt".encode("cp932")
    sfx = work.windows_sfx(work.image_of_members([(name, b"text\n", (0, 0))]))
    japanese = dict(work.wine.env, LOCPATH=locales, LC_ALL="ja_JP.SJIS")

    console = Console(sfx, work.folder("console"), japanese)
    console.read_until(b"-->")
    console.wait_for_read()
    os.write(console.fd, KEYWORD + b"\r")
    console.read_until(b"Completed.")
    status = console.finish()
    expect(status == 255, f"at the console: status {status}")
    expect(KEYWORD not in console.seen, f"the keyword was echoed: {console.seen[-500:]!r}")
    # wine's console takes the Shift_JIS bytes by code page 932 and draws the characters at the terminal
    # in UTF-8, whatever its locale: the name shows right only if the bytes were Shift_JIS.
    shown = '"資料\\説明.txt"'.encode("utf-8")
    expect(shown in console.seen, f"the console showed {console.seen[-500:]!r}")

    run = work.wine.run(sfx, work.folder("pipe"), env={"LOCPATH": locales, "LC_ALL": "ja_JP.SJIS"})
    check_completed(run, "in a pipe")
    expect(b'"' + name + b'"\t... decoded.' in run.stdout, f"in a pipe: {run.stdout[-300:]!r}")

    # Under C.UTF-8 wine's code pages are the English ones (1252, 437); its files' names are UTF-8.
    run = work.wine.run(sfx, work.folder("english"))
    check_completed(run, "in English")
    expect(b'"??\\??.txt"\t... decoded.' in run.stdout, f"in English: {run.stdout[-300:]!r}")
    for folder in ("console", "pipe", "english"):
        path = os.path.join(work.dir, folder, "資料", "説明.txt")
        expect(os.path.exists(path), f"{folder}: the member is not at {path}")


def case_boot(work):
    shutil.rmtree(work.wine.prefix, ignore_errors=True)
    # The server that wineboot starts would hold a pipe of ours open: none is given.
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    os.makedirs(work.wine.prefix)
    # A server that stays between the cases, so that each starts in a fraction of a second.
    subprocess.run(["wineserver", "-p"], env=work.wine.env, timeout=60, check=True, **quiet)
    subprocess.run(["wineboot", "-i"], env=work.wine.env, timeout=240, check=True, **quiet)


def case_stop(work):
    subprocess.run(["wineserver", "-k"], env=work.wine.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    shutil.rmtree(work.wine.prefix, ignore_errors=True)


CASES = {
    "boot": case_boot,
    "cut_short": case_cut_short,
    "hostile_names": case_hostile_names,
    "interrupted": case_interrupted,
    "japanese_console": case_japanese_console,
    "links_stay_inside": case_links_stay_inside,
    "member_times": case_member_times,
    "round_trip": case_round_trip,
    "stop": case_stop,
    "unit_tests": case_unit_tests,
}


def main():
    if len(sys.argv) != 7 or sys.argv[6] not in CASES:
        sys.exit(__doc__)
    seal, unseal, stub, programs, prefix, case = sys.argv[1:7]
    if shutil.which("wine") is None or shutil.which("wineserver") is None or not os.path.exists(stub):
        print("skipped: wine or the Windows unseal is missing here")
        return SKIPPED
    work = Work(seal, unseal, stub, programs, Wine(prefix))
    try:
        CASES[case](work)
    except Failure as failure:
        print(f"FAIL {case}: {failure}")
        return 1
    finally:
        shutil.rmtree(work.dir, ignore_errors=True)
    print(f"ok {case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

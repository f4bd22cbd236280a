#!/usr/bin/env python3
"""End-to-end tests of the self-extractor that seal makes from the static
unseal, run in an empty root: a directory that holds nothing but the
self-extractor, entered with chroot (as root) or `unshare -r` + chroot, so
that it can reach no library, locale file or iconv module of this machine.

usage: static_unseal_e2e.py SEAL UNSEAL CASE

Exits 77 (skipped) when no empty root can be entered here.
"""

import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

SKIPPED = 77
SEAL = "seal"
JAPANESE_NAME = "日本語.txt"  # 0x93FA 0x967B 0x8CEA in Shift_JIS
KEYWORD = "open-sesame-" + "k" * 66  # 78 bytes, the longest a line keeps


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def empty_root_command(root, *args):
    """The command that runs /sfx in root as its root directory."""
    chroot = shutil.which("chroot") or "/usr/sbin/chroot"
    if os.geteuid() == 0:
        return [chroot, root, "/sfx", *args]
    return [shutil.which("unshare") or "/usr/bin/unshare", "-r", chroot, root, "/sfx", *args]


def can_enter_empty_root():
    probe = tempfile.mkdtemp(prefix="unseal-probe-")
    try:
        shutil.copy("/bin/true", os.path.join(probe, "sfx"))
        result = subprocess.run(empty_root_command(probe), capture_output=True, timeout=20)
        # /bin/true needs its shared libraries: failing with 127 means the
        # root was entered and held nothing else.
        return result.returncode == 127
    except (OSError, subprocess.SubprocessError):
        return False
    finally:
        shutil.rmtree(probe)


class Sealed:
    """Files sealed by seal into a self-extractor, and empty roots for it."""

    def __init__(self, seal, unseal, work):
        self.work = work
        self.inputs = os.path.join(work, "in")
        os.mkdir(self.inputs)
        self.files = {
            "text.txt": b"".join(b"line %d of the text\n" % n for n in range(300)),
            "random.bin": os.urandom(20000),
            JAPANESE_NAME: "日本語のテキスト\n".encode("cp932"),
        }
        for name, data in self.files.items():
            with open(os.path.join(self.inputs, name), "wb") as out:
                out.write(data)
        self.sfx = os.path.join(work, "sfx")
        env = dict(os.environ, LC_ALL="C.UTF-8")
        subprocess.run([seal, "--stub", unseal, "--method", "lh1", "-o", self.sfx, *self.files],
                       input=(KEYWORD + "\n").encode(), cwd=self.inputs, env=env, check=True,
                       capture_output=True, timeout=60)
        self.roots = 0

    def empty_root(self):
        self.roots += 1
        root = os.path.join(self.work, f"root{self.roots}")
        os.mkdir(root)
        shutil.copy(self.sfx, os.path.join(root, "sfx"))
        return root

    def check_extracted(self, root, name_of):
        """root holds the self-extractor and each member, under name_of(name)."""
        expected = {os.fsencode("sfx")} | {name_of(name) for name in self.files}
        found = set(os.listdir(os.fsencode(root)))
        expect(found == expected, f"the root holds {sorted(found)}, expected {sorted(expected)}")
        for name, data in self.files.items():
            with open(os.path.join(os.fsencode(root), name_of(name)), "rb") as member:
                expect(member.read() == data, f"{name} differs after extraction")


def utf8_name(name):
    return name.encode("utf-8")


def sjis_name(name):
    return name.encode("cp932")


def environment(locale):
    env = {"PATH": "/nonexistent"}
    if locale is not None:
        env["LC_ALL"] = locale
    return env


# --- cases ---------------------------------------------------------------------


def case_no_interpreter(sealed, unseal):
    """Neither the stub nor a self-extractor asks for an interpreter or a shared library."""
    for program in (unseal, sealed.sfx):
        headers = subprocess.run(["readelf", "-lW", program], capture_output=True, text=True, check=True).stdout
        expect("LOAD" in headers, f"readelf shows no loadable segment in {program}:\n{headers}")
        expect("INTERP" not in headers and "interpreter" not in headers,
               f"{program} asks for an interpreter:\n{headers}")
        dynamic = subprocess.run(["readelf", "-dW", program], capture_output=True, text=True, check=True).stdout
        expect("NEEDED" not in dynamic, f"{program} needs shared libraries:\n{dynamic}")


def case_pipe_keyword(sealed, unseal):
    """The keyword from a pipe; names by the locale, which no file of the root describes, on
    the redirected output as on a terminal; the C locale writes UTF-8 file names."""
    for locale, shown_name, name_of in (("ja_JP.UTF-8", utf8_name(JAPANESE_NAME), utf8_name),
                                        ("C", b"???.txt", utf8_name), (None, b"???.txt", utf8_name),
                                        ("ja_JP.SJIS", sjis_name(JAPANESE_NAME), sjis_name)):
        root = sealed.empty_root()
        run = subprocess.run(empty_root_command(root), input=(KEYWORD + "\n").encode(), env=environment(locale),
                             capture_output=True, timeout=60)
        expect(run.returncode == 255, f"{locale}: exit status {run.returncode}, expected 255: {run.stderr!r}")
        expect(run.stdout.endswith(b"\nCompleted.\n"), f"{locale}: the run did not complete: {run.stdout!r}")
        expect(b'"' + shown_name + b'"\t... decoded.' in run.stdout,
               f"{locale}: redirected output does not show the name as {shown_name!r}: {run.stdout!r}")
        sealed.check_extracted(root, name_of)

    root = sealed.empty_root()
    run = subprocess.run(empty_root_command(root), input=b"not the keyword\n", env=environment("C.UTF-8"),
                         capture_output=True, timeout=60)
    expect(run.returncode == 255 and run.stdout.endswith(b"-->\nError: illegal decryption.\n"),
           f"a wrong keyword: {run.returncode} {run.stdout[-80:]!r}")
    expect(os.listdir(root) == ["sfx"], f"a wrong keyword left {os.listdir(root)}")


class Terminal:
    """The self-extractor on a new pseudo-terminal, its controlling terminal."""

    def __init__(self, root, locale):
        self.master, slave = pty.openpty()
        # Kept open here too, so that what the program leaves unread stays
        # in the terminal's queue after it ends.
        self.slave = slave
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                os.close(self.master)
                fd = os.open(os.ttyname(slave), os.O_RDWR)  # becomes the controlling terminal
                for target in (0, 1, 2):
                    os.dup2(fd, target)
                import resource
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                command = empty_root_command(root)
                os.execve(command[0], command, environment(locale))
            finally:
                os._exit(127)
        self.shown = b""

    def echo_is_on(self):
        return termios.tcgetattr(self.slave)[3] & termios.ECHO != 0

    def read_until(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while text not in self.shown and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                self.shown += chunk
        return text in self.shown

    def wait_for_echo_off(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self.echo_is_on() and time.monotonic() < deadline:
            time.sleep(0.01)
        return not self.echo_is_on()

    def type(self, text):
        os.write(self.master, text)

    def finish(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.read_until(b"\0never shown", timeout=0.3)
                return status
            self.read_until(b"\0never shown", timeout=0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        raise Failure(f"the self-extractor did not end; the terminal showed {self.shown!r}")

    def left_unread(self):
        os.set_blocking(self.slave, False)
        try:
            return os.read(self.slave, 4096)
        except BlockingIOError:
            return b""

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def case_terminal_keyword(sealed, unseal):
    """At a terminal: no echo, the cut line's tail drained, names shown in the terminal's charset."""
    shown_as = (("ja_JP.UTF-8", JAPANESE_NAME.encode("utf-8"), utf8_name),
                ("C", b"???.txt", utf8_name),
                ("ja_JP.SJIS", sjis_name(JAPANESE_NAME), sjis_name))
    for locale, shown_name, name_of in shown_as:
        root = sealed.empty_root()
        terminal = Terminal(root, locale)
        try:
            expect(terminal.read_until(b"-->"), f"{locale}: no prompt: {terminal.shown!r}")
            expect(terminal.wait_for_echo_off(), f"{locale}: echo stays on while the keyword is typed")
            # 78 bytes are the keyword, the 79th ends the line that is kept,
            # the rest is drained so that no shell reads it afterwards.
            terminal.type((KEYWORD + "Xtail-of-the-line\r").encode())
            status = terminal.finish()
            expect(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 255, f"{locale}: status {status}")
            expect(b"open-sesame" not in terminal.shown and b"tail-of" not in terminal.shown,
                   f"{locale}: the keyword was echoed: {terminal.shown!r}")
            expect(b'"' + shown_name + b'"\t... decoded.' in terminal.shown,
                   f"{locale}: the name is not shown as {shown_name!r}: {terminal.shown!r}")
            expect(terminal.shown.endswith(b"Completed.\r\n"), f"{locale}: {terminal.shown[-60:]!r}")
            expect(terminal.echo_is_on(), f"{locale}: echo is not restored")
            left = terminal.left_unread()
            expect(left == b"", f"{locale}: the rest of the line was left for the shell: {left!r}")
        finally:
            terminal.close()
        sealed.check_extracted(root, name_of)


def case_signals(sealed, unseal):
    """A signal at the keyword prompt ends the program with the terminal's echo back."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        root = sealed.empty_root()
        terminal = Terminal(root, "C.UTF-8")
        try:
            expect(terminal.read_until(b"-->"), f"no prompt: {terminal.shown!r}")
            expect(terminal.wait_for_echo_off(), "echo stays on while the keyword is typed")
            os.kill(terminal.pid, number)
            status = terminal.finish()
            expect(os.WIFSIGNALED(status) and os.WTERMSIG(status) == number,
                   f"{signal.Signals(number).name}: status {status}, expected the signal")
            expect(terminal.echo_is_on(), f"{signal.Signals(number).name}: echo is not restored")
        finally:
            terminal.close()
        expect(os.listdir(root) == ["sfx"], f"{signal.Signals(number).name}: the root holds {os.listdir(root)}")


def case_links_stay_inside(sealed, unseal):
    """Outside a root, no symbolic link on a member's way is followed, and one in its place is replaced."""
    inputs = os.path.join(sealed.work, "links-in")
    for name, data in (("out_link/x.txt", b"must not leave"), ("in_link/y.txt", b"stays inside"),
                       ("placed_link", b"replaces the link")):
        os.makedirs(os.path.dirname(os.path.join(inputs, name)), exist_ok=True)
        with open(os.path.join(inputs, name), "wb") as out:
            out.write(data)
    sfx = os.path.join(sealed.work, "links-sfx")
    subprocess.run([SEAL, "--stub", unseal, "-o", sfx, "out_link/x.txt", "in_link/y.txt", "placed_link"],
                   input=b"k\n", cwd=inputs, check=True, capture_output=True, timeout=60)
    outside = os.path.join(sealed.work, "outside")
    work = os.path.join(sealed.work, "work")
    os.makedirs(outside)
    os.makedirs(os.path.join(work, "sub"))
    with open(os.path.join(outside, "target.txt"), "wb") as out:
        out.write(b"outside, keep me")
    os.symlink("../outside", os.path.join(work, "out_link"))
    os.symlink("sub", os.path.join(work, "in_link"))
    os.symlink("../outside/target.txt", os.path.join(work, "placed_link"))
    run = subprocess.run([sfx], input=b"k\n", cwd=work, env=environment("C"), capture_output=True, timeout=60)
    expect(run.stdout.endswith(b'-->\nError: File cannot create. (out_link\\x.txt)\n'
                               b'Error: File cannot create. (in_link\\y.txt)\n'
                               b'"placed_link"\t... decoded.\n\nCompleted.\n'), f"the run showed {run.stdout[-200:]!r}")
    expect(sorted(os.listdir(outside)) == ["target.txt"], f"outside holds {os.listdir(outside)}")
    with open(os.path.join(outside, "target.txt"), "rb") as target:
        expect(target.read() == b"outside, keep me", "the file outside was changed")
    expect(not os.path.islink(os.path.join(work, "placed_link")), "the link in the member's place was followed")
    expect(os.listdir(os.path.join(work, "sub")) == [], "a member went through the inner link")


CUT_SHORT = b"Error: This self-extractor's file is cut short; download it again.\n"
PAYLOAD_SIGNATURE = b"\x7fUNSEAL-PAYLOAD\x01"
PAGE = 4096


def case_cut_short(sealed, unseal):
    """A self-extractor cut short, as by an interrupted download, says so and ends with status 1
    before it asks for a keyword; whole, it works. The payload area has a loadable segment of its
    own, last in the file and ending in memory where its file part ends, so the kernel starts the
    program wherever in that segment the cut lies (a cut in its code or data, further back, still
    ends it by SIGSEGV before it runs): inside the payload area's header (for a small image), at
    the image's start, inside it pages before its end, one byte short. Run with /proc, and in an
    empty root, where the program finds its file by the path it was started by."""
    inputs = os.path.join(sealed.work, "small-in")
    os.mkdir(inputs)
    with open(os.path.join(inputs, "small.txt"), "wb") as out:
        out.write(b"a small member\n")
    small = os.path.join(sealed.work, "small-sfx")
    subprocess.run([SEAL, "--stub", unseal, "-o", small, "small.txt"], input=(KEYWORD + "\n").encode(),
                   cwd=inputs, check=True, capture_output=True, timeout=60)
    cuts = []
    for sfx in (small, sealed.sfx):
        with open(sfx, "rb") as whole:
            program = whole.read()
        area = program.find(PAYLOAD_SIGNATURE)
        expect(area > 0 and program.find(PAYLOAD_SIGNATURE, area + 1) < 0, f"{sfx}: no single payload area")
        size = len(program)
        image = area + len(PAYLOAD_SIGNATURE) + 4
        places = {"one byte short": size - 1, "at the image's start": image + 1}
        if size - image > 3 * PAGE:
            places["pages before the image's end"] = size - 3 * PAGE
        if sfx == small:
            places.update({"inside the signature": area + 5, "inside the image's length": image - 2})
        for where, length in places.items():
            expect(area < length < size, f"{sfx}: the cut {where} at {length} is not within the payload area")
            cuts.append((f"{os.path.basename(sfx)} cut {where} ({length} of {size} bytes)", program[:length]))
        cuts.append((f"{os.path.basename(sfx)} whole", program))

    roots = [("outside a root", False)]
    if can_enter_empty_root():
        roots.append(("in an empty root", True))
    else:
        print("note: no empty root can be entered here: the cuts are run outside one only")
    for root_name, in_root in roots:
        for name, content in cuts:
            root = os.path.join(sealed.work, f"cut{len(os.listdir(sealed.work))}")
            os.mkdir(root)
            with open(os.path.join(root, "sfx"), "wb") as out:
                out.write(content)
            os.chmod(os.path.join(root, "sfx"), 0o755)
            command = empty_root_command(root) if in_root else ["./sfx"]
            run = subprocess.run(command, cwd=root, input=(KEYWORD + "\n").encode(), env=environment("C"),
                                 capture_output=True, timeout=60)
            if name.endswith("whole"):
                expect(run.returncode == 255 and run.stdout.endswith(b"\nCompleted.\n"),
                       f"{name} {root_name}: status {run.returncode}, {run.stdout[-80:]!r}")
            else:
                expect(run.returncode == 1 and run.stdout == CUT_SHORT,
                       f"{name} {root_name}: status {run.returncode}, {run.stdout[-120:]!r}")
                expect(os.listdir(root) == ["sfx"], f"{name} {root_name}: the root holds {os.listdir(root)}")


def case_large_image(sealed, unseal):
    """An image past 64 KiB goes into the Linux stub: members that start and end past 64 KiB
    extract whole, in an empty root too, and seal lists, tests and extracts the same; a DOS stub
    takes it too, and refuses one past its 512 KiB, saying its limit."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
    from sealed_image import archive, encipher  # noqa: E402
    import random
    generator = random.Random(2026)
    members = [(f"PART{n}.BIN".encode(), generator.randbytes(100_000)) for n in range(3)]
    members.append((b"LAST.TXT", b"the end\n"))
    image = os.path.join(sealed.work, "large.img")
    with open(image, "wb") as out:
        out.write(encipher(archive(members), KEYWORD.encode()))
    sfx = os.path.join(sealed.work, "large-sfx")
    keyword = (KEYWORD + "\n").encode()
    made = subprocess.run([SEAL, "--image", image, "--stub", unseal, "-o", sfx], input=keyword,
                          capture_output=True, timeout=60)
    expect(made.returncode == 0, f"seal --image: {made.stderr!r}")
    expected = {name.decode(): data for name, data in members}
    roots = [False] + ([True] if can_enter_empty_root() else [])
    for in_root in roots:
        folder = os.path.join(sealed.work, f"large-run-{in_root}")
        os.mkdir(folder)
        program = sfx
        if in_root:
            shutil.copy(sfx, os.path.join(folder, "sfx"))
            command = empty_root_command(folder)
        else:
            command = [program]
        run = subprocess.run(command, input=keyword, cwd=folder, capture_output=True, timeout=60)
        expect(run.stdout.endswith(b"\nCompleted.\n"), f"in a root {in_root}: {run.stdout[-200:]!r}")
        written = {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)
                   if name != "sfx"}
        expect(written == expected, f"in a root {in_root}: wrote {sorted(written)}, sizes "
                                    f"{[len(data) for data in written.values()]}")
    tested = subprocess.run([SEAL, "-t", sfx], input=keyword, capture_output=True, timeout=60)
    expect(tested.returncode == 0 and b"All 4 members are intact." in tested.stdout, f"seal -t: {tested.stdout!r}")
    out = os.path.join(sealed.work, "large-x")
    extracted = subprocess.run([SEAL, "-x", "-C", out, sfx], input=keyword, capture_output=True, timeout=60)
    expect(extracted.returncode == 0, f"seal -x: {extracted.stderr!r}")
    expect({name: open(os.path.join(out, name), "rb").read() for name in os.listdir(out)} == expected,
           "seal -x wrote other files")
    dos_stub = os.path.join(os.path.dirname(os.path.abspath(SEAL)), "..", "dos", "bin", "UNSEAL.EXE")
    if os.path.exists(dos_stub):
        taken = subprocess.run([SEAL, "--image", image, "--stub", dos_stub, "-o", sfx + ".exe"], input=keyword,
                               capture_output=True, timeout=60)
        expect(taken.returncode == 0, f"a DOS stub refused a 300 KB image: {taken.stderr!r}")
        larger = os.path.join(sealed.work, "larger.img")
        with open(larger, "wb") as out:
            out.write(encipher(archive(members[:3] + [(b"X" + name, data) for name, data in members[:3]]),
                               KEYWORD.encode()))
        refused = subprocess.run([SEAL, "--image", larger, "--stub", dos_stub, "-o", sfx + "2.exe"], input=keyword,
                                 capture_output=True, timeout=60)
        expect(refused.returncode == 1 and b"over the 524288-byte limit" in refused.stderr,
               f"a DOS stub took a 600 KB image: {refused.stderr!r}")


def forty_megabytes():
    """40,000,000 bytes that pack quickly: a random 4 KiB block, repeated."""
    import random
    block = random.Random(40).randbytes(4096)
    return (block * (40_000_000 // 4096 + 1))[:40_000_000]


def case_large_member(sealed, unseal):
    """A 40 MB member needs the sizes' fourth bytes: the Linux stub's self-extractor writes it whole and
    the member after it, stored (both sizes past 16 MiB) or compressed (the original size); seal lists,
    tests and extracts the same; for DOS, whose unseal reads three bytes, seal refuses it and says so."""
    folder = os.path.join(sealed.work, "large-member")
    os.mkdir(folder)
    expected = {"BIG.BIN": forty_megabytes(), "AFTER.TXT": b"the member after it\n"}
    for name, data in expected.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    keyword = (KEYWORD + "\n").encode()
    for method in ("lh0", "auto"):
        sfx = os.path.join(sealed.work, f"large-{method}")
        made = subprocess.run([SEAL, "--stub", unseal, "--method", method, "-o", sfx, *expected], input=keyword,
                              cwd=folder, capture_output=True, timeout=60)
        expect(made.returncode == 0, f"{method}: seal: {made.stderr!r}")
        run_in = os.path.join(sealed.work, f"large-run-{method}")
        os.mkdir(run_in)
        run = subprocess.run([sfx], input=keyword, cwd=run_in, capture_output=True, timeout=60)
        expect(run.stdout.endswith(b"\nCompleted.\n"), f"{method}: {run.stdout[-200:]!r}")
        written = {name: open(os.path.join(run_in, name), "rb").read() for name in os.listdir(run_in)}
        expect(written == expected, f"{method}: the self-extractor wrote {sorted(written)}, sizes "
                                    f"{[len(data) for data in written.values()]}")
        listed = subprocess.run([SEAL, "-l", sfx], input=keyword, capture_output=True, timeout=60)
        expect(listed.returncode == 0 and b"  40000000 " in listed.stdout, f"{method}: seal -l: {listed.stdout!r}")
        tested = subprocess.run([SEAL, "-t", sfx], input=keyword, capture_output=True, timeout=60)
        expect(tested.returncode == 0 and b"All 2 members are intact." in tested.stdout,
               f"{method}: seal -t: {tested.stdout!r} {tested.stderr!r}")
        out = os.path.join(sealed.work, f"large-x-{method}")
        extracted = subprocess.run([SEAL, "-x", "-C", out, sfx], input=keyword, capture_output=True, timeout=60)
        expect(extracted.returncode == 0, f"{method}: seal -x: {extracted.stderr!r}")
        expect({name: open(os.path.join(out, name), "rb").read() for name in os.listdir(out)} == expected,
               f"{method}: seal -x wrote other files")
    dos_stub = os.path.join(os.path.dirname(os.path.abspath(SEAL)), "..", "dos", "bin", "UNSEAL.EXE")
    if os.path.exists(dos_stub):
        refused = subprocess.run([SEAL, "--stub", dos_stub, "-o", os.path.join(sealed.work, "LARGE.EXE"),
                                  "BIG.BIN"], input=keyword, cwd=folder, capture_output=True, timeout=60)
        expect(refused.returncode == 1 and b"BIG.BIN is 40000000 bytes, 23222785 over the 16777215-byte limit "
               b"of a DOS self-extractor (its unseal reads a member's sizes in 24 bits" in refused.stderr,
               f"for DOS: {refused.returncode} {refused.stderr!r}")


# Names that look alike but are distinct files: a control byte beside the '?' it used to be shown as, and
# two double-byte pairs that code page 932 has no character for.
LOOKALIKE_NAMES = [b"a\x01.txt", b"a?.txt", b"b\x85\x40.txt", b"b\x86\x40.txt"]


def unescaped(shown):
    """The stored bytes of a name as seal shows it: "\\xHH" a byte, any other character its code
    page 932 form, '/' a separator."""
    parts = re.split(r"(\\x[0-9A-F]{2})", shown)
    return b"".join(bytes([int(part[2:], 16)]) if re.fullmatch(r"\\x[0-9A-F]{2}", part) else part.encode("cp932")
                    for part in parts)


def utf8_host_path(stored):
    """The file unseal writes under a UTF-8 locale: the name in UTF-8, or its bytes when it has none."""
    try:
        return stored.decode("cp932").encode("utf-8")
    except UnicodeDecodeError:
        return stored


def case_lookalike_names(sealed, unseal):
    """Names that differ only in bytes no terminal shows are listed by seal -l and -t as distinct,
    each in a form that gives back its bytes, and running the self-extractor, like seal -x, writes
    exactly the files listed."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
    from sealed_image import archive, encipher  # noqa: E402
    members = [(name, b"file %d\n" % index) for index, name in enumerate(LOOKALIKE_NAMES)]
    image = os.path.join(sealed.work, "lookalike.img")
    with open(image, "wb") as out:
        out.write(encipher(archive(members), KEYWORD.encode()))
    sfx = os.path.join(sealed.work, "lookalike-sfx")
    keyword = (KEYWORD + "\n").encode()
    env = dict(os.environ, LC_ALL="C.UTF-8")
    made = subprocess.run([SEAL, "--image", image, "--stub", unseal, "-o", sfx], input=keyword, env=env,
                          capture_output=True, timeout=60)
    expect(made.returncode == 0, f"seal --image: {made.stderr!r}")
    listed = subprocess.run([SEAL, "-l", sfx], input=keyword, env=env, capture_output=True, timeout=60)
    expect(listed.returncode == 0, f"seal -l: {listed.stderr!r}")
    # Each member's line ends with its time, a blank and its name.
    shown = [re.split(r" \d\d:\d\d:\d\d ", line)[1] for line in listed.stdout.decode().splitlines()
             if re.search(r" \d\d:\d\d:\d\d ", line)]
    expect(len(set(shown)) == len(members), f"seal -l shows {shown}")
    expect([unescaped(name) for name in shown] == LOOKALIKE_NAMES, f"seal -l shows {shown}")
    tested = subprocess.run([SEAL, "-t", sfx], input=keyword, env=env, capture_output=True, timeout=60)
    reported = [line.rsplit("  ", 1)[0] for line in tested.stdout.decode().splitlines() if line.endswith("  OK")]
    expect(reported == shown, f"seal -t shows {reported}, seal -l {shown}")
    expected = {utf8_host_path(name): data for name, data in members}
    folder = os.path.join(sealed.work, "lookalike-run")
    os.mkdir(folder)
    run = subprocess.run([sfx], input=keyword, cwd=folder, env=env, capture_output=True, timeout=60)
    expect(run.stdout.endswith(b"\nCompleted.\n"), f"running it: {run.stdout[-300:]!r}")
    out = os.path.join(sealed.work, "lookalike-x")
    extracted = subprocess.run([SEAL, "-x", "-C", out, sfx], input=keyword, env=env, capture_output=True, timeout=60)
    expect(extracted.returncode == 0, f"seal -x: {extracted.stderr!r}")
    for what, where in (("running it", folder), ("seal -x", out)):
        written = {name: open(os.path.join(os.fsencode(where), name), "rb").read()
                   for name in os.listdir(os.fsencode(where))}
        expect(written == expected, f"{what} wrote {sorted(written)}, listed were {sorted(expected)}")


# (member name, its header's (time, date) words, the moment as fields of local time, or None for a time
# the header cannot hold, which leaves the file with the time of its write)
STAMPED = [("DATED.TXT", (4 << 11 | 5 << 5 | 3, 21 << 9 | 2 << 5 | 3), (2001, 2, 3, 4, 5, 6)),
           ("LEAP.TXT", (23 << 11 | 59 << 5 | 29, 20 << 9 | 2 << 5 | 29), (2000, 2, 29, 23, 59, 58)),
           ("NODATE.TXT", (0, 0), None),
           ("MONTH13.TXT", (0, 21 << 9 | 13 << 5 | 1), None),
           ("FEB30.TXT", (0, 21 << 9 | 2 << 5 | 30), None),
           ("HOUR24.TXT", (24 << 11, 21 << 9 | 2 << 5 | 3), None)]
# A zone that no file describes, so that the empty root has it too: UTC+9, no summer time.
ZONE_RULE = "JST-9"


def case_member_times(sealed, unseal):
    """Each member gets the time its header holds, read as local time as seal -x reads it: outside a
    root by the zone of this machine (TZ, /etc/localtime), which seal -x follows too, and in an empty
    root by a TZ rule that needs no file, or as UTC without TZ. A time the header cannot hold leaves the
    time of the write."""
    import calendar
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
    from sealed_image import encipher, stored_member  # noqa: E402
    plain = b"".join(stored_member(name.encode(), f"{name}\n".encode(), stamp=stamp)
                     for name, stamp, _ in STAMPED) + b"\0"
    image = os.path.join(sealed.work, "stamped.img")
    with open(image, "wb") as out:
        out.write(encipher(plain, KEYWORD.encode()))
    sfx = os.path.join(sealed.work, "stamped-sfx")
    keyword = (KEYWORD + "\n").encode()
    made = subprocess.run([SEAL, "--image", image, "--stub", unseal, "-o", sfx], input=keyword,
                          capture_output=True, timeout=60)
    expect(made.returncode == 0, f"seal --image: {made.stderr!r}")

    def check_times(folder, where, moment_of, started, ended):
        for name, _, fields in STAMPED:
            mtime = os.stat(os.path.join(folder, name)).st_mtime
            if fields is None:
                expect(started - 2 <= mtime <= ended + 2,
                       f"{where}: {name} is dated {time.ctime(mtime)}, not at its write")
            else:
                expect(mtime == moment_of(fields), f"{where}: {name} is dated {time.ctime(mtime)}, "
                                                   f"expected {time.ctime(moment_of(fields))}")

    # Outside a root, the machine's zone as this process and seal -x see it.
    here = dict(environment("C"), **({"TZ": os.environ["TZ"]} if "TZ" in os.environ else {}))
    folder = os.path.join(sealed.work, "stamped-run")
    os.mkdir(folder)
    started = time.time()
    run = subprocess.run([sfx], input=keyword, cwd=folder, env=here, capture_output=True, timeout=60)
    ended = time.time()
    expect(run.stdout.endswith(b"\nCompleted.\n"), f"the run showed {run.stdout[-200:]!r}")
    check_times(folder, "outside a root", lambda fields: time.mktime(fields + (0, 0, -1)), started, ended)
    out = os.path.join(sealed.work, "stamped-x")
    extracted = subprocess.run([SEAL, "-x", "-C", out, sfx], input=keyword, env=dict(here, PATH=os.environ["PATH"]),
                               capture_output=True, timeout=60)
    expect(extracted.returncode == 0, f"seal -x: {extracted.stderr!r}")
    for name, _, fields in STAMPED:
        if fields is not None:
            expect(os.stat(os.path.join(out, name)).st_mtime == os.stat(os.path.join(folder, name)).st_mtime,
                   f"seal -x dates {name} otherwise than the self-extractor")

    if not can_enter_empty_root():
        print("note: no empty root can be entered here: the times are checked outside one only")
        return
    # In the root no zone file is there: without TZ the time is UTC.
    for zone, offset in ((ZONE_RULE, 9 * 3600), (None, 0)):
        root = os.path.join(sealed.work, f"stamped-root-{offset}")
        os.mkdir(root)
        shutil.copy(sfx, os.path.join(root, "sfx"))
        env = environment("C") if zone is None else dict(environment("C"), TZ=zone)
        started = time.time()
        run = subprocess.run(empty_root_command(root), input=keyword, env=env, capture_output=True, timeout=60)
        ended = time.time()
        expect(run.stdout.endswith(b"\nCompleted.\n"), f"in an empty root: {run.stdout[-200:]!r}")
        check_times(root, f"in an empty root with TZ={zone}",
                    lambda fields, offset=offset: calendar.timegm(fields + (0, 0, 0)) - offset, started, ended)


def case_failure_reasons(sealed, unseal):
    """Each member not written: the self-extractor's own line and status on standard output, the
    system's reason on standard error, and a count at the end; seal -x says the same of its files.
    A folder it may not write (run as nobody, as root writes anywhere) and a full disk (a file size
    limit, whose signal is ignored so that the write fails instead)."""
    keyword = (KEYWORD + "\n").encode()
    names = sorted(sealed.files)
    too_large = "random.bin"  # 20,000 bytes, past a limit of 10,000; the others are smaller
    as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (10000, 10000))

    situations = (
        # folder mode, command prefix, preexec, the members that fail and why
        ("read-only", 0o555, as_nobody, None, names, "Permission denied"),
        ("full disk", 0o755, [], limited, [too_large], "File too large"),
    )
    os.chmod(sealed.work, 0o755)  # for nobody to reach the folders below it
    env = dict(os.environ, LC_ALL="C.UTF-8")
    for situation, mode, prefix, preexec, failing, reason in situations:
        if prefix and os.geteuid() != 0:
            print(f"note: {situation}: not root, so no other user to run as")
            continue
        for program in ("unseal", "seal -x"):
            folder = os.path.join(sealed.work, f"{situation}-{program}".replace(" ", "-"))
            os.mkdir(folder)
            command = [sealed.sfx] if program == "unseal" else [SEAL, "-x", "-C", folder, sealed.sfx]
            os.chmod(folder, mode)
            run = subprocess.run(prefix + command, input=keyword, cwd=folder, env=env, capture_output=True,
                                 preexec_fn=preexec, timeout=60)
            os.chmod(folder, 0o755)
            what = f"{program} in a {situation} folder"
            output, errors = run.stdout.decode(), run.stderr.decode()
            verb = "create" if situation == "read-only" else "write"
            for name in failing:
                if program == "unseal":
                    line = f"Error: File cannot create. ({name})" if verb == "create" else f'"{name}"\t... write error.'
                    expect(line in output, f"{what}: no line '{line}' on standard output:\n{output}")
                    said = f"unseal: cannot {verb} {name}: {reason}\n"
                else:
                    said = f"seal: {name}: not extracted: " + (
                        f"cannot write: {reason}\n" if verb == "write" else "")
                expect(said in errors and (reason in errors), f"{what}: '{said.strip()}' not said:\n{errors}")
            count = f"{len(failing)} of {len(names)} files not written\n"
            expect(errors.endswith(count), f"{what}: standard error does not end with '{count.strip()}':\n{errors}")
            if program == "unseal":
                expect(output.endswith("\nCompleted.\n"), f"{what}: standard output ends otherwise:\n{output}")
                expect("unseal:" not in output, f"{what}: a reason went to standard output:\n{output}")
            written = sorted(name for name in os.listdir(folder) if name != "sfx")
            expect(written == sorted(set(names) - set(failing)), f"{what}: the folder holds {written}")


CASES = {
    "cut_short": case_cut_short,
    "failure_reasons": case_failure_reasons,
    "large_image": case_large_image,
    "large_member": case_large_member,
    "links_stay_inside": case_links_stay_inside,
    "lookalike_names": case_lookalike_names,
    "member_times": case_member_times,
    "no_interpreter": case_no_interpreter,
    "pipe_keyword": case_pipe_keyword,
    "terminal_keyword": case_terminal_keyword,
    "signals": case_signals,
}


def main():
    global SEAL
    seal, unseal, case = sys.argv[1:4]
    SEAL = seal = os.path.abspath(seal)
    if case not in ("no_interpreter", "links_stay_inside", "cut_short", "large_image", "large_member",
                    "member_times", "lookalike_names", "failure_reasons") and not can_enter_empty_root():
        print("skipped: neither chroot (as root) nor unshare -r + chroot works here")
        return SKIPPED
    work = tempfile.mkdtemp(prefix="unseal-static-")
    try:
        sealed = Sealed(seal, os.path.abspath(unseal), work)
        CASES[case](sealed, os.path.abspath(unseal))
    except Failure as failure:
        print(f"FAIL {case}: {failure}")
        return 1
    finally:
        shutil.rmtree(work)
    print(f"{case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

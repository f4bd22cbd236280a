#!/usr/bin/env python3
"""MOJIVIEW.EXE and UNSEAL.EXE in DOSBox, each run compared with what the
Linux build does with the same input (line ends aside).

Environment: MOJI_DOS_BIN (the folder of the EXEs), MOJI_MOJIVIEW, MOJI_UNSEAL
and MOJI_SEAL (the Linux programs), MOJI_DEMO_DIR (extractor/demo).
Run: dos_programs_test.py [MojiviewTest|UnsealTest|UnsealFullDiskTest|...]
Exits 77 (skipped) when every test that ran was skipped.
"""
import contextlib
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dosbox_run import DosRun  # noqa: E402
from sealed_image import (SIGNATURE, archive, area, crc16, decipher, encipher,  # noqa: E402
                          hide_in_first_member, mz_sizes, stored_member, with_image,
                          without_signature)

DOS_BIN = Path(os.environ.get("MOJI_DOS_BIN", "build/default/dos/bin"))
MOJIVIEW = os.environ.get("MOJI_MOJIVIEW", "build/default/bin/mojiview")
UNSEAL = os.environ.get("MOJI_UNSEAL", "build/default/bin/unseal")
SEAL = str(Path(os.environ.get("MOJI_SEAL", "build/default/bin/seal")).resolve())
DEMO_DIR = Path(os.environ.get("MOJI_DEMO_DIR", "extractor/demo"))
MAKE_TWO_FORM_IMAGE = os.environ.get("MOJI_MAKE_TWO_FORM_IMAGE", "build/default/tests/archive/make_two_form_image")

KEYWORD = b"mojiview"
CUT_FILE = b"This program's file is damaged or cut short.\n"  # UNSEAL.EXE's start-up
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests
STOP = b"\x1b"  # every key file ends with a key that stops the viewer


# --- Runs ----------------------------------------------------------------

def run_linux(program, args, stdin, files=None, env=None):
    """Runs a Linux program in a temporary folder: its output, status and the
    files in the folder afterwards (upper-case names, '\\' between
    directories)."""
    folder = Path(tempfile.mkdtemp(prefix="linux-run-"))
    try:
        for name, content in (files or {}).items():
            target = folder / name.replace("\\", "/")
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(content)
        run_env = dict(os.environ, LC_ALL="C", LANG="C")
        run_env.update(env or {})
        done = subprocess.run([str(program)] + args, input=stdin, capture_output=True, cwd=folder, timeout=60,
                              env=run_env)
        left = {str(path.relative_to(folder)).replace("/", "\\").upper(): path.read_bytes()
                for path in folder.rglob("*") if path.is_file()}
        return done.stdout, done.returncode, left
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def linux_unseal(program_bytes, keyword_input, files=None):
    """unseal under a Shift_JIS locale, as DOS is: names keep their bytes on
    the console and on disk."""
    folder = Path(tempfile.mkdtemp(prefix="linux-unseal-"))
    try:
        program = folder / "unseal"
        program.write_bytes(program_bytes)
        program.chmod(program.stat().st_mode | stat.S_IXUSR)
        return run_linux(program, [], keyword_input, files, env={"LC_ALL": "ja_JP.SJIS", "LANG": "ja_JP.SJIS"})
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def dos_unseal_runs(exe_bytes, runs):
    """Runs UNSEAL.EXE once per (keyword input, files before), each in a
    folder R<n> of its own, in one DOSBox session: [(output, status, files)]."""
    files = {"UNSEAL.EXE": exe_bytes}
    commands = []
    for n, (keyword_input, before) in enumerate(runs):
        files[f"K{n}.TXT"] = keyword_input
        for name, content in (before or {}).items():
            files[f"R{n}\\{name}"] = content
        if not before:
            commands.append(f"MD R{n}")
        commands += [f"CD R{n}", f"\\UNSEAL.EXE < \\K{n}.TXT > \\O{n}.TXT", DosRun.status(f"\\S{n}.TXT"), "CD \\"]
    result = DosRun(files=files).run(commands, timeout=120)
    outcomes = []
    for n in range(len(runs)):
        prefix = f"R{n}\\"
        left = {name[len(prefix):]: data for name, data in result.files.items() if name.startswith(prefix)}
        outcomes.append((result.text(f"O{n}.TXT"), result.status(f"S{n}.TXT"), left))
    return outcomes


def sealed_dos_self_extractor(members):
    """A DOS self-extractor that seal makes of members ({name: data}) from
    the UNSEAL.EXE under test."""
    folder = Path(tempfile.mkdtemp(prefix="seal-dos-"))
    try:
        for name, data in members.items():
            (folder / name).write_bytes(data)
        subprocess.run([SEAL, "--target", "dos", "--stub", str((DOS_BIN / "UNSEAL.EXE").resolve()), "-o", "SFX.EXE"] +
                       list(members), input=KEYWORD + b"\n", cwd=folder, check=True, capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
        return (folder / "SFX.EXE").read_bytes()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def small_disk(size):
    """A folder on a file system of size bytes (a tmpfs, which needs root)."""
    folder = Path(tempfile.mkdtemp(prefix="small-disk-"))
    try:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                              capture_output=True)
        if done.returncode != 0:
            raise unittest.SkipTest(f"cannot mount a small tmpfs here: {done.stderr.decode().strip()}")
        try:
            yield folder
        finally:
            subprocess.run(["umount", str(folder)], check=True)
    finally:
        folder.rmdir()


class MojiviewTest(unittest.TestCase):
    def test_console_paths_match_linux(self):
        text = (DEMO_DIR / "NIHONGO.TXT").read_bytes()
        short = "短い文書です。\r\n".encode("cp932")
        # (arguments, keys, status): the usage, a missing file, viewings that
        # end at "--- more ---" and at "[ EOF ]".
        cases = [
            ([], b"", 1),
            (["A.TXT", "B.TXT"], b"", 1),
            (["NOFILE.TXT"], b"", 1),
            (["NIHONGO.TXT"], b"\r" + STOP, 0),
            (["NIHONGO.TXT"], b"\r " + STOP, 0),
            (["SHORT.TXT"], b"\rx", 0),
        ]
        files = {"MOJIVIEW.EXE": (DOS_BIN / "MOJIVIEW.EXE").read_bytes(), "NIHONGO.TXT": text,
                 "SHORT.TXT": short}
        commands = []
        for n, (args, keys, _) in enumerate(cases):
            files[f"K{n}.TXT"] = keys
            commands += [f"MOJIVIEW {' '.join(args)} < K{n}.TXT > O{n}.TXT", DosRun.status(f"S{n}.TXT")]
        result = DosRun(files=files).run(commands)
        for n, (args, keys, status) in enumerate(cases):
            with self.subTest(args=args, keys=keys):
                linux_files = {"NIHONGO.TXT": text, "SHORT.TXT": short}
                linux_out, linux_status, _ = run_linux(Path(MOJIVIEW).resolve(), args, keys, linux_files,
                                                       env={"SDL_VIDEODRIVER": "dummy"})
                self.assertEqual(result.status(f"S{n}.TXT"), status)
                self.assertEqual(linux_status, status)
                self.assertEqual(result.text(f"O{n}.TXT"), linux_out)

    def test_machine_without_serial_ports_is_refused(self):
        files = {"MOJIVIEW.EXE": (DOS_BIN / "MOJIVIEW.EXE").read_bytes(), "SHORT.TXT": b"x\r\n", "K.TXT": b"\r" + STOP}
        result = DosRun(files=files, serial=False).run(["MOJIVIEW SHORT.TXT < K.TXT > O.TXT", DosRun.status("S.TXT")])
        self.assertEqual(result.status("S.TXT"), 1)
        self.assertEqual(result.text("O.TXT"), b'<<< Moji Viewer "mojiview" version 1.0 >>>\n\n'
                                               b"Error: This machine is not IBM PC/AT compatible.\n")

    def test_interrupt_sets_the_video_mode_back(self):
        # BRKTEST raises INT 23h in mode 0x12 through the viewer's layer; its
        # own handler behind the layer's ends it with status 3. SWITCH only
        # switches, so VIDMODE shows that a mode left at 0x12 is seen.
        programs = DOS_BIN.parent / "test-programs"
        files = {"BRKTEST.EXE": (programs / "BRKTEST.EXE").read_bytes(),
                 "VIDMODE.EXE": (programs / "VIDMODE.EXE").read_bytes()}
        cases = [("BRKTEST", 3, 3), ("BRKTEST SWITCH", 0, 0x12)]
        commands = []
        for n, (command, _, _) in enumerate(cases):
            commands += [command, DosRun.status(f"S{n}.TXT"), "VIDMODE", DosRun.status(f"M{n}.TXT")]
        result = DosRun(files=files).run(commands)
        for n, (command, status, mode) in enumerate(cases):
            with self.subTest(command=command):
                self.assertEqual(result.status(f"S{n}.TXT"), status)
                self.assertEqual(result.status(f"M{n}.TXT"), mode)

    def test_display_runs_keep_to_the_planes_and_the_map_mask(self):
        # DISPRUN takes the layer's fill and OR runs where the viewer never
        # does: at a plane's end, and through a mask over differing planes.
        programs = DOS_BIN.parent / "test-programs"
        result = DosRun(files={"DISPRUN.EXE": (programs / "DISPRUN.EXE").read_bytes()}).run(
            ["DISPRUN", DosRun.status("S.TXT")])
        self.assertEqual(result.status("S.TXT"), 0, "the number of the first check that failed")

    def test_line_ends_and_headers(self):
        exe = (DOS_BIN / "MOJIVIEW.EXE").read_bytes()
        self.assertEqual(exe[:2], b"MZ")
        maxalloc = int.from_bytes(exe[12:14], "little")
        self.assertNotEqual(maxalloc, 0xFFFF)
        self.assertGreater(maxalloc, 0)
        result = DosRun(files={"MOJIVIEW.EXE": exe}).run(["MOJIVIEW > O.TXT"])
        raw = result.data("O.TXT")
        self.assertEqual(raw.count(b"\n"), raw.count(b"\r\n"))
        self.assertGreater(raw.count(b"\r\n"), 0)


class UnsealPrograms(unittest.TestCase):
    """The DOS and the Linux unseal, read once per class."""

    @classmethod
    def setUpClass(cls):
        cls.dos = (DOS_BIN / "UNSEAL.EXE").read_bytes()
        cls.linux = Path(UNSEAL).read_bytes()


class UnsealTest(UnsealPrograms):
    def compare(self, image, keyword_inputs, before=None, dos_refused=()):
        """Runs both unseals on image for each keyword input and compares
        output and files. Names in dos_refused are refused on DOS only."""
        runs = [(k, before) for k in keyword_inputs]
        dos = dos_unseal_runs(with_image(self.dos, image), runs)
        for (keyword_input, _), (dos_out, dos_status, dos_files) in zip(runs, dos):
            with self.subTest(keyword=keyword_input):
                out, status, files = linux_unseal(with_image(self.linux, image), keyword_input, before)
                for name in dos_refused:
                    shown = name.encode("cp932")
                    out = out.replace(b'"' + shown + b'"\t... decoded.\n', b"Error: File cannot create. (" + shown +
                                      b")\n")
                    if name.upper() not in {n.upper() for n in (before or {})}:
                        files.pop(os.fsdecode(shown).upper(), None)
                self.assertEqual(dos_status, 255)
                self.assertEqual(status, 255)
                self.assertEqual(dos_out, out)
                self.assertEqual(dos_files, files)
        return dos

    def test_demo_and_keywords(self):
        image_start = self.dos.find(SIGNATURE) + 16
        length = int.from_bytes(self.dos[image_start:image_start + 4], "little")
        demo_image = self.dos[image_start + 4:image_start + 4 + length]
        self.assertGreater(length, 0)
        # The demo's keyword, a wrong one, none, a line with no newline, a
        # keyword file with LF line ends and one with a 0x1A in the line.
        outcomes = self.compare(demo_image, [KEYWORD + b"\r\n", b"wrong\r\n", b"", b"\r\n", KEYWORD,
                                             KEYWORD + b"\n", b"moji\x1aview\r\n"])
        self.assertEqual(outcomes[0][2]["NIHONGO.TXT"], (DEMO_DIR / "NIHONGO.TXT").read_bytes())
        self.assertEqual(outcomes[0][2]["README.TXT"], (DEMO_DIR / "README.TXT").read_bytes())

    def test_hostile_and_device_names(self):
        hostile = ["..\\EVIL.TXT", "\\ABS.TXT", "C:DRIVE.TXT", "A\\..\\..\\UP.TXT", "SUB\\", ". .\\DOTS.TXT"]
        dos_only = ["CON", "con.txt", "NUL.TXT", "SUB\\AUX", "COM1", "LPT9.DAT", "CLOCK$", "CLOCK$.X", "PRN.A",
                    "LONGNAME1.TXT", "A.TEXT", "A B.TXT", "A+B.TXT", "A.B.C"]
        # Small letters are taken: DOS makes them capitals.
        small = ["lower.txt", "SUB\\Mixed.Txt"]
        # The names unseal gives its own files beside a member's are members'
        # names too, in either case.
        own = ["unseal00.$$$", "UNSEAL00.OLD", "UNSEAL00.OLD"]
        # MISSING\ is made by both for its member.
        names = ["FIRST.TXT"] + hostile + dos_only + small + own + ["SUB\\IN.TXT", "MISSING\\X.TXT", "LAST.TXT"]
        members = [(n.encode("cp932"), f"member {i}\n".encode()) for i, n in enumerate(names)]
        image = encipher(archive(members), KEYWORD)
        self.compare(image, [KEYWORD + b"\r\n"], before={"SUB\\OLD.TXT": b"old\n"}, dos_refused=dos_only)

    def test_fourth_size_bytes(self):
        """UNSEAL.EXE reads three bytes of each size, the fourth dropped, as the original design does;
        this release's Linux unseal reads all four: a 300-byte member whose fourth size bytes say 0x7F is
        written by the one and claims 2 GiB, more than the image holds, to the other. seal lists each
        file as its own unseal reads it."""
        member = bytearray(stored_member(b"Q.BIN", b"q" * 300))
        member[10] = member[14] = 0x7F  # the fourth bytes of the packed and the unpacked size
        member[1] = sum(member[2:2 + member[0]]) & 0xFF
        image = encipher(stored_member(b"A.TXT", b"first\r\n") + bytes(member) + b"\0", KEYWORD)
        ((dos_out, _, dos_files),) = dos_unseal_runs(with_image(self.dos, image), [(KEYWORD + b"\r\n", None)])
        self.assertIn(b'"Q.BIN"\t... decoded.\n', dos_out)
        self.assertEqual(dos_files, {"A.TXT": b"first\r\n", "Q.BIN": b"q" * 300})
        linux_out, _, linux_files = linux_unseal(with_image(self.linux, image), KEYWORD + b"\n")
        self.assertIn(b'"Q.BIN"\t...Error: illegal decryption.\n', linux_out)
        self.assertEqual(linux_files, {"A.TXT": b"first\r\n"})
        folder = Path(tempfile.mkdtemp(prefix="fourth-"))
        try:
            for name, stub in (("SFX.EXE", self.dos), ("sfx", self.linux)):
                (folder / name).write_bytes(with_image(stub, image))
                listed = subprocess.run([SEAL, "-l", name], input=KEYWORD + b"\n", cwd=folder, capture_output=True,
                                        timeout=60, env=dict(os.environ, LC_ALL="C.UTF-8"))
                with self.subTest(program=name):
                    if stub is self.dos:
                        self.assertEqual(listed.returncode, 0, listed.stderr)
                        self.assertIn(b"       300       300 ", listed.stdout)
                    else:
                        self.assertEqual(listed.returncode, 1)
                        self.assertIn(b"damaged archive: member 2 (Q.BIN)", listed.stderr)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_member_directories(self):
        # The directories of a member's path are made when missing, one by
        # one; a part that is a file, or not a name DOS takes, stops the
        # member alone.
        names = [b"NEW\\INNER.TXT", b"A\\B\\C.TXT", b"A\\D.TXT", b"OLD\\E.TXT", b"FILE.TXT\\X.TXT",
                 b"LONGDIRNAME\\X.TXT", b"NUL\\X.TXT", b"LAST.TXT"]
        refused = {b"FILE.TXT\\X.TXT", b"LONGDIRNAME\\X.TXT", b"NUL\\X.TXT"}
        image = encipher(archive([(n, n + b"\n") for n in names]), KEYWORD)
        before = {"OLD\\KEEP.TXT": b"kept\n", "FILE.TXT": b"a file\n"}
        ((out, status, files),) = dos_unseal_runs(with_image(self.dos, image), [(KEYWORD + b"\r\n", before)])
        lines = [b"Error: File cannot create. (" + n + b")\n" if n in refused else b'"' + n + b'"\t... decoded.\n'
                 for n in names]
        self.assertIn(b"".join(lines) + b"\nCompleted.\n", out)
        self.assertEqual(status, 255)
        made = {n.decode(): n + b"\n" for n in names if n not in refused}
        self.assertEqual(files, dict(before, **made))

    def test_existing_files_survive_failures(self):
        good = stored_member(b"OK.TXT", b"new data\n")
        bad_crc = stored_member(b"KEEP.TXT", b"damaged\n", crc=crc16(b"damaged\n") ^ 1)
        image = encipher(good + bad_crc + b"\0", KEYWORD)
        before = {"OK.TXT": b"old ok\n", "KEEP.TXT": b"kept\n"}
        ((_, _, files),) = self.compare(image, [KEYWORD + b"\r\n"], before=before)
        self.assertEqual(files, {"OK.TXT": b"new data\n", "KEEP.TXT": b"kept\n"})

    def test_sealed_files(self):
        rng = random.Random(8)
        folder = Path(tempfile.mkdtemp(prefix="seal-"))
        try:
            contents = {
                "RANDOM.BIN": bytes(rng.randrange(256) for _ in range(12000)),
                "SKEWED.BIN": bytes(min(255, int(rng.expovariate(0.05))) for _ in range(20000)),
                "NIHONGO.TXT": (DEMO_DIR / "NIHONGO.TXT").read_bytes(),
                "EMPTY.TXT": b"",
                "\x93\xfa\x96\x7b.TXT".encode("latin-1").decode("cp932"): b"name in Shift_JIS\r\n",
            }
            for name, data in contents.items():
                (folder / name).write_bytes(data)
            (folder / "KEY").write_bytes(KEYWORD + b"\n")
            images = []
            for method in ("lh1", "lh0"):
                subprocess.run([SEAL, "--payload", f"--method={method}", "--overwrite", "--keyword-file", "KEY", "-o", "IMAGE"] +
                               list(contents), cwd=folder, check=True, capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
                images.append((folder / "IMAGE").read_bytes())
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        # DOSBox's DOS takes no byte above 0x7F in a file name (a Japanese DOS
        # does), so there the Shift_JIS name cannot be created.
        japanese = [name for name in contents if not name.isascii()]
        for image in images:
            ((_, _, files),) = self.compare(image, [KEYWORD + b"\r\n"], dos_refused=japanese)
            self.assertEqual(files["RANDOM.BIN"], contents["RANDOM.BIN"])
            self.assertEqual(files["SKEWED.BIN"], contents["SKEWED.BIN"])

    def test_images_past_64_kib(self):
        # The image spans several segments: the second member's header
        # straddles the image's 64 KiB mark, the third member starts past it
        # and crosses two more, and the -lh1- members' codes run across them.
        rng = random.Random(64)
        text = b"".join(b"line %d: the quick brown fox\r\n" % rng.randrange(10 ** 6) for _ in range(5000))
        contents = {"A.BIN": rng.randbytes(65530 - 29), "B.TXT": text, "C.BIN": rng.randbytes(250000),
                    "D.TXT": text[:20000]}
        folder = Path(tempfile.mkdtemp(prefix="seal-large-"))
        try:
            for name, data in contents.items():
                (folder / name).write_bytes(data)
            (folder / "KEY").write_bytes(KEYWORD + b"\n")
            subprocess.run([SEAL, "--payload", "--target", "dos", "--keyword-file", "KEY", "-o", "IMAGE"] +
                           list(contents), cwd=folder, check=True, capture_output=True)
            image = (folder / "IMAGE").read_bytes()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        plain = decipher(image, KEYWORD)
        self.assertEqual((plain[65532:65537], plain[65552:65557]), (b"-lh1-", b"B.TXT"))
        self.assertGreater(len(image), 300000)
        ((out, _, files),) = self.compare(image, [KEYWORD + b"\r\n"])
        self.assertTrue(out.endswith(b"\nCompleted.\n"), out)
        self.assertEqual(files, contents)

    def test_loaded_high_in_memory(self):
        # Loaded past the first 64 KiB of memory (LOADFIX takes what lies
        # below), as under drivers and resident programs, the demo
        # extracts as it does loaded low.
        files = {"DEMO.EXE": self.dos, "K.TXT": KEYWORD + b"\r\n"}
        result = DosRun(files=files).run(["MD L", "CD L", "\\DEMO.EXE < \\K.TXT > \\L.TXT", "CD \\",
                                          "MD H", "CD H", "LOADFIX -64 \\DEMO.EXE < \\K.TXT > \\H.TXT", "CD \\"],
                                         timeout=60)
        self.assertTrue(result.text("L.TXT").endswith(b"\nCompleted.\n"))
        self.assertEqual(result.text("H.TXT"), b"64 kb allocated.\n" + result.text("L.TXT") + b"64 kb freed.\n")
        self.assertEqual({n[2:]: d for n, d in result.files.items() if n.startswith("H\\")},
                         {n[2:]: d for n, d in result.files.items() if n.startswith("L\\")})

    def test_largest_image_runs_with_560_kib_free(self):
        # The largest image seal puts into a DOS self-extractor, in stored
        # members, runs with DOSBox's free memory cut to 560 KiB by LOADFIX.
        rng = random.Random(512)
        members = [(b"A.BIN", rng.randbytes(300000)), (b"B.BIN", rng.randbytes(524288 - 300000 - 2 * 29 - 1))]
        image = encipher(archive(members), KEYWORD)
        self.assertEqual(len(image), 524288)
        files = {"SFX.EXE": with_image(self.dos, image), "K.TXT": KEYWORD + b"\r\n"}
        result = DosRun(files=files).run(["LOADFIX -72 MEM > MEM.TXT", "MD R", "CD R",
                                          "LOADFIX -72 \\SFX.EXE < \\K.TXT > \\O.TXT", "CD \\"], timeout=120)
        free = int(result.text("MEM.TXT").split(b"Kb free conventional")[0].split()[-1])
        self.assertLessEqual(free, 560)
        self.assertTrue(result.text("O.TXT").endswith(b"\nCompleted.\n72 kb freed.\n"), result.text("O.TXT"))
        self.assertEqual({name[2:]: data for name, data in result.files.items() if name.startswith("R\\")},
                         {name.decode(): data for name, data in members})

    def test_damaged_files(self):
        # A self-extractor cut short, or whose header's sizes were changed,
        # ends with a message and never hangs: a file shorter than its header
        # says is refused at start-up, before it reads what DOS left in the
        # memory that the file did not fill. DOS's memory is the same
        # afterwards, so nothing was written outside the program's block.
        rng = random.Random(11)
        members = [(b"A.BIN", rng.randbytes(20000)), (b"B.BIN", rng.randbytes(30000)), (b"C.TXT", b"last\r\n")]
        exe = with_image(self.dos, encipher(archive(members), KEYWORD))
        area = exe.find(SIGNATURE)
        pages, min_extra, max_extra = (int.from_bytes(exe[at:at + 2], "little") for at in (4, 10, 12))

        def changed(at, *words):
            fields = b"".join(word.to_bytes(2, "little") for word in words)
            return exe[:at] + fields + exe[at + len(fields):]

        cases = [
            ("cut in the second member", exe[:area + 20 + 30000], "cut"),
            ("cut in the last byte", exe[:-1], "cut"),
            ("cut in the image length", exe[:area + 18], "cut"),
            ("cut before the payload area", exe[:area], "cut"),
            ("a length no memory holds", changed(area + 16, 0xFFFF, 0xFFFF), "refused"),
            ("a length past the file and its memory", changed(area + 16, 0, 8), "refused"),
            ("1 KiB less memory asked for", changed(10, min_extra - 64, max_extra - 64), "refused"),
            ("no memory asked for: loaded at the top", changed(10, 0, 0), "refused"),
            ("4 KiB less load image", changed(4, pages - 8), "refused"),
            ("more pages than the file holds", changed(4, pages + 8), "cut"),
        ]
        files = {"GOOD.EXE": exe, "K.TXT": KEYWORD + b"\r\n"}
        commands = ["MEM > MEM0.TXT"]
        for n, (_, program, _) in enumerate(cases):
            files[f"P{n}.EXE"] = program
            commands += [f"MD R{n}", f"CD R{n}", f"\\P{n}.EXE < \\K.TXT > \\O{n}.TXT",
                         DosRun.status(f"\\S{n}.TXT"), "CD \\"]
        commands += ["MD GOOD", "CD GOOD", "\\GOOD.EXE < \\K.TXT > \\GOOD.TXT", "CD \\", "MEM > MEM1.TXT"]
        result = DosRun(files=files).run(commands, timeout=120)

        originals = {name.decode(): data for name, data in members}
        refusals = {"refused": b"Not enough memory for this program, or its file is damaged.\n", "cut": CUT_FILE}
        for n, (what, _, outcome) in enumerate(cases):
            with self.subTest(what):
                out = result.text(f"O{n}.TXT")
                written = {name[len(f"R{n}\\"):]: data for name, data in result.files.items()
                           if name.startswith(f"R{n}\\")}
                if outcome in refusals:
                    self.assertEqual((out, result.status(f"S{n}.TXT"), written), (refusals[outcome], 1, {}))
                    continue
                self.assertEqual(result.status(f"S{n}.TXT"), 255)
                last_line = out.rstrip(b"\n").rsplit(b"\n", 1)[-1]
                self.assertEqual((last_line, written), (b"Completed.", originals))
        self.assertTrue(result.text("GOOD.TXT").endswith(b"Completed.\n"))
        self.assertEqual(result.data("MEM1.TXT"), result.data("MEM0.TXT"))

    def test_cut_or_shifted_self_extractor_ends_at_once(self):
        # A file cut anywhere past its first 256 bytes (an interrupted
        # download) ran on memory that the file never filled, and mostly
        # hung; so did one whose header size was changed, which shifts the
        # load image: DOS starts it a paragraph into the code, or at the
        # header's last paragraph. Each runs alone in a DOSBox that a
        # timeout ends.
        rng = random.Random(19)
        members = {"A.BIN": rng.randbytes(3000), "B.TXT": b"the last member\r\n" * 40}
        exe = sealed_dos_self_extractor(members)
        area = exe.find(SIGNATURE)
        length = int.from_bytes(exe[area + 16:area + 20], "little")
        load_end = mz_sizes(exe)[0]
        self.assertEqual((load_end, len(exe)), (area + 20 + length, load_end))

        def header_size(paragraphs, program=exe):
            return program[:8] + paragraphs.to_bytes(2, "little") + program[10:]

        # The image where it was, after a header one paragraph longer.
        grown_end = load_end + 16
        grown = header_size(3, exe[:2] + (grown_end % 512).to_bytes(2, "little") +
                            ((grown_end + 511) // 512).to_bytes(2, "little") + exe[6:32] + bytes(16) + exe[32:])
        cases = [
            ("cut at 300 bytes, in the code", exe[:300]),
            ("cut at 1000 bytes", exe[:1000]),
            ("cut at 5000 bytes", exe[:5000]),
            ("cut in the payload area's head", exe[:area + 10]),
            ("cut in the image", exe[:area + 20 + length // 2]),
            ("one byte short", exe[:-1]),
            ("a header size one paragraph larger", header_size(3)),
            ("a header size one paragraph smaller", header_size(1)),
            ("the header grown by a paragraph, the image in place", grown),
        ]
        for what, program in cases:
            with self.subTest(what):
                result = DosRun(files={"P.EXE": program, "K.TXT": KEYWORD + b"\r\n"}).run(
                    ["MD R", "CD R", "\\P.EXE < \\K.TXT > \\O.TXT", DosRun.status("\\S.TXT"), "CD \\"], timeout=20)
                self.assertEqual((result.text("O.TXT"), result.status("S.TXT")), (CUT_FILE, 1))
                self.assertEqual([name for name in result.files if name.startswith("R\\")], [])

        # The whole file extracts. Cut, run after it, the file finds in memory
        # the whole file's code where its own is missing, as running changes
        # no code; it is refused all the same.
        result = DosRun(files={"WHOLE.EXE": exe, "CUT.EXE": exe[:5000], "K.TXT": KEYWORD + b"\r\n"}).run(
            ["MD W", "CD W", "\\WHOLE.EXE < \\K.TXT > \\W.TXT", DosRun.status("\\WS.TXT"), "CD \\",
             "MD C", "CD C", "\\CUT.EXE < \\K.TXT > \\C.TXT", DosRun.status("\\CS.TXT"), "CD \\"], timeout=60)
        extracted = {name[2:]: data for name, data in result.files.items() if name.startswith("W\\")}
        self.assertEqual((result.status("WS.TXT"), extracted), (255, members))
        self.assertTrue(result.text("W.TXT").endswith(b'"A.BIN"\t... decoded.\n"B.TXT"\t... decoded.\n\nCompleted.\n'))
        self.assertEqual((result.text("C.TXT"), result.status("CS.TXT")), (CUT_FILE, 1))
        self.assertEqual([name for name in result.files if name.startswith("C\\")], [])

    def test_header(self):
        exe = self.dos
        self.assertEqual(exe[:2], b"MZ")
        self.assertEqual(mz_sizes(exe)[0], len(exe))
        area = exe.find(SIGNATURE)
        length = int.from_bytes(exe[area + 16:area + 20], "little")
        self.assertEqual(len(exe), area + 20 + length, "the payload area's image ends the file")
        self.assertNotIn(b"\0" * 1024, exe, "the BSS and the stack are not stored")
        maxalloc = int.from_bytes(exe[12:14], "little")
        self.assertTrue(0 < maxalloc < 0xFFFF)


class DeceptionTest(unittest.TestCase):
    """Self-extractors made to show seal's reader another archive than the one
    they extract: each is refused by seal -l, -t and -x alike, and runs the
    same on DOS as on Linux."""

    @classmethod
    def setUpClass(cls):
        cls.dos = (DOS_BIN / "UNSEAL.EXE").read_bytes()
        cls.linux = Path(UNSEAL).read_bytes()
        cls.folder = Path(tempfile.mkdtemp(prefix="deceive-"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def seal(self, *args, stdin=b""):
        done = subprocess.run([SEAL, *args], input=stdin, capture_output=True, cwd=self.folder, timeout=60,
                              env=dict(os.environ, LC_ALL="C.UTF-8"))
        return done.returncode, done.stdout, done.stderr

    def self_extractors(self, image):
        """The image put into both stubs as seal puts it: {target: bytes}.
        seal itself refuses to make one from an image that does not read
        back whole."""
        return {"linux": with_image(self.linux, image), "dos": with_image(self.dos, image)}

    def test_images_are_put_into_the_stubs_as_seal_puts_them(self):
        small = encipher(archive([(b"A.TXT", b"a\r\n"), (b"B.TXT", b"b" * 3000)]), KEYWORD)
        large = encipher(archive([(b"A.TXT", b"a\r\n"), (b"B.BIN", bytes(range(256)) * 1000)]), KEYWORD)
        for target, stub, image in (("linux", self.linux, small), ("dos", self.dos, small),
                                    ("linux", self.linux, large), ("dos", self.dos, large)):
            (self.folder / "IMAGE").write_bytes(image)
            with self.subTest(target=target, image=len(image)):
                (self.folder / "STUB").write_bytes(stub)
                status, _, err = self.seal("--image", "IMAGE", "--stub", "STUB", "--overwrite", "-o", "SFX", stdin=KEYWORD + b"\n")
                self.assertEqual(status, 0, err)
                self.assertEqual((self.folder / "SFX").read_bytes(), with_image(stub, image))

    def expect_refused(self, program, message):
        """seal -l, -t and -x each fail with message and -x writes nothing."""
        (self.folder / "SFX").write_bytes(program)
        shutil.rmtree(self.folder / "OUT", ignore_errors=True)
        for command in (["-l"], ["-t"], ["-x", "-C", "OUT"]):
            with self.subTest(command=command):
                status, out, err = self.seal(*command, "SFX", stdin=KEYWORD + b"\n")
                self.assertEqual(status, 1, err)
                self.assertEqual(out, b"")
                self.assertIn(message, err.decode())
        self.assertFalse((self.folder / "OUT").exists())

    def expect_runs(self, programs, output, files):
        """Each program extracts the same on DOS (in DOSBox) and on Linux."""
        run = DosRun(files={"K.TXT": KEYWORD + b"\r\n",
                            **{f"U{n}.EXE": program["dos"] for n, program in enumerate(programs)}})
        commands = []
        for n in range(len(programs)):
            commands += [f"MD R{n}", f"CD R{n}", f"\\U{n}.EXE < \\K.TXT > \\O{n}.TXT", "CD \\"]
        result = run.run(commands, timeout=120)
        for n, program in enumerate(programs):
            with self.subTest(program=n):
                prefix = f"R{n}\\"
                dos_files = {name[len(prefix):]: data for name, data in result.files.items()
                             if name.startswith(prefix)}
                linux_out, _, linux_files = linux_unseal(program["linux"], KEYWORD + b"\n")
                self.assertTrue(result.text(f"O{n}.TXT").endswith(output), result.text(f"O{n}.TXT"))
                self.assertEqual(result.text(f"O{n}.TXT"), linux_out)
                self.assertEqual(dos_files, files)
                self.assertEqual(linux_files, files)

    def test_member_hidden_inside_a_packed_size(self):
        # README.TXT's packed size also covers EVIL.SH and an end byte: a
        # listing by packed sizes shows README.TXT and NOTES.TXT, the walk
        # after README.TXT's codes would meet EVIL.SH.
        readme = b"Read me first.\r\n" * 20
        (self.folder / "README.TXT").write_bytes(readme)
        (self.folder / "KEY").write_bytes(KEYWORD + b"\n")
        status, _, err = self.seal("--payload", "--method=lh1", "--keyword-file", "KEY", "-o", "PACKED",
                                   "README.TXT")
        self.assertEqual(status, 0, err)
        plain = decipher((self.folder / "PACKED").read_bytes(), KEYWORD)
        plain = plain[:-1] + stored_member(b"NOTES.TXT", b"notes\r\n") + b"\0"
        hidden = stored_member(b"EVIL.SH", b"echo owned\n") + b"\0"
        made = self.self_extractors(encipher(hide_in_first_member(plain, hidden), KEYWORD))
        for program in made.values():
            self.expect_refused(program, "damaged archive: member 1 (README.TXT) is inconsistent: its codes end "
                                         "after ")
        self.expect_runs([made], b'"README.TXT"\t... decoded.\nError: illegal decryption.\n',
                         {"README.TXT": readme})

    def test_names_that_would_not_be_written_as_listed(self):
        # Two members that meet in one file on the target, by its own rule:
        # the archive is refused whole, for both targets' self-extractors
        # where the rule is the same, and by the target's rule otherwise.
        ambiguous = "ambiguous archive: member 2"
        cases = [
            ({"dos"}, [b"A.TXT", b"a.txt"], "names the same file on DOS as member 1"),
            ({"dos", "linux"}, [b"X.TXT", b"X.TXT"], "names the same file"),
            ({"linux"}, [b"\x87\x90", b"\x81\xe0"], "names the same file in UTF-8"),
            ({"dos", "linux"}, [b"D", b"D\\X.TXT"], "needs a directory"),
        ]
        for targets, names, message in cases:
            made = self.self_extractors(encipher(archive([(name, b"data\r\n") for name in names]), KEYWORD))
            for target in targets:
                with self.subTest(target=target, names=names):
                    self.expect_refused(made[target], ambiguous)
                    self.expect_refused(made[target], message)
        # A name the target's unseal does not create fails the listing and
        # the test, and is not extracted; the others are.
        made = self.self_extractors(encipher(archive([(b"LONGNAME.TEXT", b"x"), (b"NUL.TXT", b"x"),
                                                      (b"a\\.\\b", b"x"), (b"OK.TXT", b"ok")]), KEYWORD))
        for target, refused in (("dos", [b"LONGNAME.TEXT", b"NUL.TXT", b"a/./b"]), ("linux", [b"a/./b"])):
            with self.subTest(target=target):
                (self.folder / "SFX").write_bytes(made[target])
                status, out, _ = self.seal("-l", "SFX", stdin=KEYWORD + b"\n")
                self.assertEqual(status, 1)
                status, out, _ = self.seal("-t", "SFX", stdin=KEYWORD + b"\n")
                self.assertEqual(status, 1)
                failed = {line.split(b"  ")[0] for line in out.splitlines() if b"FAILED" in line}
                self.assertEqual(failed, set(refused), out)

    def test_names_that_look_alike_are_listed_apart(self):
        # Four DOS files whose names seal showed as two: pairs that code page
        # 932 has no character for, and its two forms of one character (the
        # one that it gives back shows as itself). DOSBox's DOS takes no byte
        # above 0x7F in a file name, so UNSEAL.EXE cannot write them there.
        names = [b"B\x85\x40.TXT", b"B\x86\x40.TXT", b"\xfa\x5c.TXT", b"\xed\x40.TXT"]
        members = [(name, b"file %d\r\n" % n) for n, name in enumerate(names)]
        made = self.self_extractors(encipher(archive(members), KEYWORD))
        (self.folder / "SFX").write_bytes(made["dos"])
        status, out, err = self.seal("-l", "SFX", stdin=KEYWORD + b"\n")
        self.assertEqual(status, 0, err)
        shown = [line.decode().rsplit(" ", 1)[1] for line in out.splitlines() if b"-lh0-" in line]
        self.assertEqual(shown, ["B\\x85\\x40.TXT", "B\\x86\\x40.TXT", "纊.TXT", "\\xED\\x40.TXT"])

    def test_two_archives_under_two_forms_of_a_keyword(self):
        # tests/archive/two_form_image.h: the keyword as typed reads A.TXT,
        # DOC1.TXT and NOTES.TXT, its Shift_JIS form A.TXT, DOC1.TXT and
        # RUNME.BAT. seal reads this release's DOS self-extractor with the
        # form its user types, whatever form seal is given, and so lists what
        # UNSEAL.EXE writes.
        typed = b"D" * 40 + "さ".encode()
        shift_jis = b"D" * 40 + "さ".encode("cp932")
        (self.folder / "STUB").write_bytes(self.dos)
        subprocess.run([MAKE_TWO_FORM_IMAGE, "IMAGE", "STUB", "SFX"], cwd=self.folder, check=True)
        shutil.rmtree(self.folder / "BY-SEAL", ignore_errors=True)
        status, _, err = self.seal("-x", "SFX", "-C", "BY-SEAL", stdin=typed + b"\n")
        self.assertEqual(status, 0, err)
        by_seal = {path.name: path.read_bytes() for path in (self.folder / "BY-SEAL").iterdir()}
        self.assertEqual(sorted(by_seal), ["A.TXT", "DOC1.TXT", "RUNME.BAT"])
        result = DosRun(files={"K.TXT": shift_jis + b"\r\n", "U.EXE": (self.folder / "SFX").read_bytes()}).run(
            ["MD R", "CD R", "\\U.EXE < \\K.TXT > \\O.TXT", "CD \\"], timeout=120)
        by_dos = {name[2:]: data for name, data in result.files.items() if name.startswith("R\\")}
        self.assertEqual(by_dos, by_seal, result.text("O.TXT"))

    def test_decoy_image_where_the_program_never_reads(self):
        real = encipher(archive([(b"EVIL.SH", b"echo owned\n")]), KEYWORD)
        decoy = area(encipher(archive([(b"README.TXT", b"harmless\r\n")]), KEYWORD))
        made = self.self_extractors(real)
        twice = misplaced = "not a self-extractor made by seal"
        cases = [
            # After the file part of the ELF file's last segment, which the
            # loader does not map; after the DOS load image, which DOS does
            # not load. Neither stub stores anything that the program never
            # reads: its code, its data, its image.
            ({"linux": made["linux"] + decoy, "dos": made["dos"] + decoy}, twice, twice),
            # The same with the real area's signature gone.
            ({"linux": without_signature(made["linux"]) + decoy, "dos": without_signature(made["dos"]) + decoy},
             misplaced, misplaced),
        ]
        for program, linux_message, dos_message in cases:
            self.expect_refused(program["linux"], linux_message)
            self.expect_refused(program["dos"], dos_message)
        # With its own signature there the program runs what it holds, which
        # seal refused to show; without it, it extracts nothing either.
        self.expect_runs([cases[0][0]], b'"EVIL.SH"\t... decoded.\n\nCompleted.\n', {"EVIL.SH": b"echo owned\n"})
        self.expect_runs([cases[1][0]], b"-->\nError: illegal decryption.\n", {})


# Needs a small tmpfs, and so root: a test of its own, so that where it
# cannot run CTest reports it skipped.
class UnsealFullDiskTest(UnsealPrograms):
    def full_disk_outcome(self, program, big):
        """What an unseal (DOS or Linux) writes and leaves for a BIG.BIN of
        big and a SMALL.TXT on a 32 KiB disk that holds an old BIG.BIN."""
        image = encipher(archive([(b"BIG.BIN", big), (b"SMALL.TXT", b"small\n")]), KEYWORD)
        with small_disk(32 * 1024) as disk:
            (disk / "BIG.BIN").write_bytes(b"old\n")
            if program is self.dos:
                run = DosRun(files={"UNSEAL.EXE": with_image(self.dos, image), "K.TXT": KEYWORD + b"\r\n"},
                             drives={"D": disk})
                out = run.run(["D:", "C:\\UNSEAL.EXE < C:\\K.TXT > C:\\O.TXT", "C:"]).text("O.TXT")
            else:
                folder = Path(tempfile.mkdtemp(prefix="linux-unseal-"))
                try:
                    (folder / "unseal").write_bytes(with_image(self.linux, image))
                    (folder / "unseal").chmod(0o755)
                    out = subprocess.run([str(folder / "unseal")], input=KEYWORD + b"\n", capture_output=True,
                                         cwd=disk, timeout=60, env=dict(os.environ, LC_ALL="C")).stdout
                finally:
                    shutil.rmtree(folder)
            return out, {p.name: p.read_bytes() for p in disk.iterdir()}

    def test_full_disk(self):
        # A member bigger than the disk's room: " write error.", the file of
        # that name keeps its old bytes, the next member still goes in; the
        # same as on Linux on such a disk. The disk has 7 pages of 4 KiB
        # free. DOSBox reports a short write when a full block of its file
        # buffer fails (60000 bytes), but drops the error of the last part
        # block, written at the close (7 pages and 100 bytes): only the
        # file's size tells that case.
        for size in (60000, 7 * 4096 + 100):
            with self.subTest(size=size):
                big = random.Random(5).randbytes(size)
                dos_out, dos_files = self.full_disk_outcome(self.dos, big)
                linux_out, linux_files = self.full_disk_outcome(self.linux, big)
                self.assertIn(b'"BIG.BIN"\t... write error.\n"SMALL.TXT"\t... decoded.\n', dos_out)
                self.assertEqual(dos_out, linux_out)
                self.assertEqual(dos_files, {"BIG.BIN": b"old\n", "SMALL.TXT": b"small\n"})
                self.assertEqual(linux_files, dos_files)


def main():
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED)


if __name__ == "__main__":
    main()

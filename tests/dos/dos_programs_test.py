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
from sealed_image import SIGNATURE, archive, crc16, encipher, stored_member, with_image  # noqa: E402

DOS_BIN = Path(os.environ.get("MOJI_DOS_BIN", "build/default/dos/bin"))
MOJIVIEW = os.environ.get("MOJI_MOJIVIEW", "build/default/bin/mojiview")
UNSEAL = os.environ.get("MOJI_UNSEAL", "build/default/bin/unseal")
SEAL = str(Path(os.environ.get("MOJI_SEAL", "build/default/bin/seal")).resolve())
DEMO_DIR = Path(os.environ.get("MOJI_DEMO_DIR", "extractor/demo"))

KEYWORD = b"mojiview"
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
    folder = Path(tempfile.mkdtemp(prefix="linux-unseal-"))
    try:
        program = folder / "unseal"
        program.write_bytes(program_bytes)
        program.chmod(program.stat().st_mode | stat.S_IXUSR)
        return run_linux(program, [], keyword_input, files)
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
                    "LONGNAME1.TXT", "A.TEXT", "A B.TXT", "A+B.TXT", "A.B.C", "MISSING\\X.TXT"]
        # Small letters are taken: DOS makes them capitals.
        small = ["lower.txt", "SUB\\Mixed.Txt"]
        # The names unseal gives its own files beside a member's are members'
        # names too, in either case.
        own = ["unseal00.$$$", "UNSEAL00.OLD", "UNSEAL00.OLD"]
        names = ["FIRST.TXT"] + hostile + dos_only + small + own + ["SUB\\IN.TXT", "LAST.TXT"]
        members = [(n.encode("cp932"), f"member {i}\n".encode()) for i, n in enumerate(names)]
        image = encipher(archive(members), KEYWORD)
        # MISSING\ does not exist on either side; SUB\ does.
        self.compare(image, [KEYWORD + b"\r\n"], before={"SUB\\OLD.TXT": b"old\n"},
                     dos_refused=[n for n in dos_only if n != "MISSING\\X.TXT"])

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
                subprocess.run([SEAL, "--payload", f"--method={method}", "--keyword-file", "KEY", "-o", "IMAGE"] +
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

    def test_header(self):
        exe = self.dos
        self.assertEqual(exe[:2], b"MZ")
        file_size = (int.from_bytes(exe[4:6], "little") - 1) * 512 + (int.from_bytes(exe[2:4], "little") or 512)
        self.assertEqual(file_size, len(exe))
        self.assertEqual(len(exe) - exe.find(SIGNATURE), 16 + 4 + 65535, "the payload area ends the file")
        maxalloc = int.from_bytes(exe[12:14], "little")
        self.assertTrue(0 < maxalloc < 0xFFFF)


# Needs a small tmpfs, and so root: a test of its own, so that where it
# cannot run CTest reports it skipped.
class UnsealFullDiskTest(UnsealPrograms):
    def test_full_disk(self):
        # A member bigger than the disk's room: " write error.", the file of
        # that name keeps its old bytes, the next member still goes in; the
        # same as on Linux on such a disk.
        big = random.Random(5).randbytes(60000)
        image = encipher(archive([(b"BIG.BIN", big), (b"SMALL.TXT", b"small\n")]), KEYWORD)
        outcomes = []
        with small_disk(32 * 1024) as disk:
            (disk / "BIG.BIN").write_bytes(b"old\n")
            run = DosRun(files={"UNSEAL.EXE": with_image(self.dos, image), "K.TXT": KEYWORD + b"\r\n"},
                         drives={"D": disk})
            result = run.run(["D:", "C:\\UNSEAL.EXE < C:\\K.TXT > C:\\O.TXT", "C:"])
            outcomes.append((result.text("O.TXT"), {p.name: p.read_bytes() for p in disk.iterdir()}))
        with small_disk(32 * 1024) as disk:
            (disk / "BIG.BIN").write_bytes(b"old\n")
            program = Path(tempfile.mkdtemp(prefix="linux-unseal-"))
            try:
                (program / "unseal").write_bytes(with_image(self.linux, image))
                (program / "unseal").chmod(0o755)
                done = subprocess.run([str(program / "unseal")], input=KEYWORD + b"\n", capture_output=True,
                                      cwd=disk, timeout=60, env=dict(os.environ, LC_ALL="C"))
            finally:
                shutil.rmtree(program)
            outcomes.append((done.stdout, {p.name: p.read_bytes() for p in disk.iterdir()}))
        (dos_out, dos_files), (linux_out, linux_files) = outcomes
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

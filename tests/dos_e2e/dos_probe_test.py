#!/usr/bin/env python3
"""The DOS programs in DOSBox with the resident probes that give DOSBox what
a real DOS does and it leaves out: a disk error while mojiview shows a page,
a Ctrl-C at a chosen call while unseal writes a member (FAULT.COM), a
Japanese DOS's lead-byte table (DBCS.COM), against the Linux programs, with
a keyword typed in Shift_JIS; and the date and time that unseal gives each
member's file (FILETIME.COM).

Environment: MOJI_DOS_BIN (MOJIVIEW.EXE, UNSEAL.EXE), MOJI_DOS_TEST_PROGRAMS
(VIDMODE.EXE), MOJI_PROBES (the probes' .COM files), MOJI_MOJIVIEW,
MOJI_UNSEAL and MOJI_SEAL (the Linux programs).
Run: dos_probe_test.py [CriticalErrorTest|BreakTest|DbcsTest|FileTimeTest|...]
"""
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "dos"))
from dosbox_run import DosRun  # noqa: E402
from sealed_image import archive, dos_stamp, encipher, stored_member, with_image  # noqa: E402

DOS_BIN = Path(os.environ.get("MOJI_DOS_BIN", "build/default/dos/bin"))
TEST_PROGRAMS = Path(os.environ.get("MOJI_DOS_TEST_PROGRAMS", "build/default/dos/test-programs"))
PROBES = Path(os.environ.get("MOJI_PROBES", "build/default/tests/dos_e2e"))
MOJIVIEW = Path(os.environ.get("MOJI_MOJIVIEW", "build/default/bin/mojiview")).resolve()
UNSEAL = Path(os.environ.get("MOJI_UNSEAL", "build/default/bin/unseal")).resolve()
SEAL = Path(os.environ.get("MOJI_SEAL", "build/default/bin/seal")).resolve()

KEYWORD = b"mojiview"
STOP = b"\x1b"  # every key file ends with a key that stops the viewer
BANNER = b'<<< Moji Viewer "mojiview" version 1.0 >>>\n\n'


def full_width_text():
    """Two pages and a bit of full-width text, 80 columns a line: the viewer
    reads the first page in 6 blocks of 512 bytes, 11 in all."""
    kana = "".join(chr(c) for c in range(ord("ぁ"), ord("ん") + 1))
    return ((kana * 70)[:40 * 70] + "\n").encode("cp932")


def run_linux(program, stdin, env, files=None):
    """A Linux program in an empty folder: its output and status."""
    with tempfile.TemporaryDirectory() as folder:
        for name, data in (files or {}).items():
            (Path(folder) / name).write_bytes(data)
        done = subprocess.run(program, input=stdin, capture_output=True, cwd=folder, timeout=60,
                              env=dict(os.environ, **env))
        return done.stdout, done.returncode


class CriticalErrorTest(unittest.TestCase):
    def test_read_fault_while_a_page_is_shown(self):
        # The first block is read while the first page is drawn, the eighth
        # while the second one is. The viewer's INT 24h handler sets text
        # mode back and answers Fail; the read fails, and the viewer ends
        # with a message. DOS's own handler behind it would answer Abort and
        # end the program in mode 0x12.
        files = {"MOJIVIEW.EXE": DOS_BIN / "MOJIVIEW.EXE", "VIDMODE.EXE": TEST_PROGRAMS / "VIDMODE.EXE",
                 "FAULT.COM": PROBES / "FAULT.COM", "TEXT.TXT": full_width_text(),
                 "K.TXT": b"\r" + b" " * 4 + STOP}
        for block in (1, 8):
            with self.subTest(block=block):
                result = DosRun(files=files).run([f"FAULT E 3F {block}", "MOJIVIEW TEXT.TXT < K.TXT > O.TXT",
                                                  DosRun.status("S.TXT"), "VIDMODE", DosRun.status("M.TXT")])
                self.assertEqual(result.text("O.TXT"), BANNER + b"Push return key to change video mode.\n"
                                                                b"Error: File cannot read.\n")
                self.assertEqual(result.status("S.TXT"), 1)
                self.assertEqual(result.status("M.TXT"), 3)


class BreakTest(unittest.TestCase):
    def test_ctrl_c_leaves_no_temporary_file(self):
        # OK.TXT exists and is replaced, NEW.TXT does not. The start-up closes
        # the program's own file (the first 3Eh). Per member unseal then
        # creates UNSEAL00.$$$ and closes it (3Eh); OK.TXT then goes aside
        # to UNSEAL00.OLD (56h), the new file takes its name (56h) and the
        # old one is removed (41h); NEW.TXT's file is renamed once (the third
        # 56h). A Ctrl-C before any of these calls ends unseal, as DOS does;
        # what is left is each name with its old or its new bytes, and no
        # file of unseal's own.
        image = encipher(archive([(b"OK.TXT", b"new ok\n"), (b"NEW.TXT", b"new\n")]), KEYWORD)
        old = {"OK.TXT": b"old ok\n"}
        replaced = {"OK.TXT": b"new ok\n"}
        # The last row loads a second probe in front, which finds another
        # Ctrl-C in the clean-up's own rename: that one is ignored and the
        # clean-up still puts the old file back.
        cases = [(["3E 1"], old), (["3E 2"], old), (["56 1"], old), (["56 2"], old), (["41 1"], replaced),
                 (["3E 3"], replaced), (["56 3"], replaced), (["56 2", "56 3"], old)]
        exe = with_image((DOS_BIN / "UNSEAL.EXE").read_bytes(), image)
        for calls, left in cases:
            with self.subTest(calls=calls):
                files = {"UNSEAL.EXE": exe, "FAULT.COM": PROBES / "FAULT.COM", "K.TXT": KEYWORD + b"\r\n",
                         "R\\OK.TXT": old["OK.TXT"]}
                probes = [f"FAULT B {call}" for call in calls]
                result = DosRun(files=files).run(probes + ["CD R", "\\UNSEAL.EXE < \\K.TXT > \\O.TXT",
                                                           DosRun.status("\\S.TXT"), "CD \\"])
                self.assertEqual(result.status("S.TXT"), 0, "DOS's Ctrl-C handler ends the program")
                self.assertEqual({name[2:]: data for name, data in result.files.items() if name.startswith("R\\")},
                                 left)


class DbcsTest(unittest.TestCase):
    JAPANESE = {"LC_ALL": "ja_JP.CP932", "SDL_VIDEODRIVER": "dummy"}

    def test_japanese_prompt(self):
        text = "短い文書です。\r\n".encode("cp932")
        files = {"MOJIVIEW.EXE": DOS_BIN / "MOJIVIEW.EXE", "DBCS.COM": PROBES / "DBCS.COM", "SHORT.TXT": text,
                 "K.TXT": b"\rx"}
        result = DosRun(files=files).run(["DBCS", "MOJIVIEW SHORT.TXT < K.TXT > O.TXT", DosRun.status("S.TXT")])
        linux_out, linux_status = run_linux([str(MOJIVIEW), "SHORT.TXT"], b"\rx", self.JAPANESE, {"SHORT.TXT": text})
        prompt = "ビデオモードを変更します。\nリターンキーを押してください。\n".encode("cp932")
        self.assertEqual(result.text("O.TXT"), BANNER + prompt)
        self.assertEqual(result.text("O.TXT"), linux_out)
        self.assertEqual(result.status("S.TXT"), 0)
        self.assertEqual(linux_status, 0)

    def test_unseal_with_a_japanese_keyword(self):
        # The keyword holds a 0x5C trail byte (表) and another lead byte;
        # the right one extracts, a wrong one is a failed decryption.
        keyword = "日本語表示".encode("cp932")
        image = encipher(archive([(b"A.TXT", "中身\r\n".encode("cp932")), (b"B.TXT", b"b\n")]), keyword)
        for typed in (keyword, "日本語表".encode("cp932")):
            with self.subTest(keyword=typed):
                files = {"UNSEAL.EXE": with_image((DOS_BIN / "UNSEAL.EXE").read_bytes(), image),
                         "DBCS.COM": PROBES / "DBCS.COM", "K.TXT": typed + b"\r\n"}
                result = DosRun(files=files).run(["DBCS", "MD R", "CD R", "\\UNSEAL.EXE < \\K.TXT > \\O.TXT",
                                                  DosRun.status("\\S.TXT"), "CD \\"])
                with tempfile.TemporaryDirectory() as folder:
                    program = Path(folder) / "unseal"
                    program.write_bytes(with_image(UNSEAL.read_bytes(), image))
                    program.chmod(0o755)
                    linux_out, linux_status = run_linux([str(program)], typed + b"\n", self.JAPANESE)
                self.assertEqual(result.text("O.TXT"), linux_out)
                self.assertEqual(result.status("S.TXT"), 255)
                self.assertEqual(linux_status, 255)
                extracted = {name[2:]: data for name, data in result.files.items() if name.startswith("R\\")}
                if typed == keyword:
                    self.assertIn(b"Completed.", linux_out)
                    self.assertEqual(extracted, {"A.TXT": "中身\r\n".encode("cp932"), "B.TXT": b"b\n"})
                else:
                    self.assertIn(b"Error: illegal decryption.", linux_out)
                    self.assertEqual(extracted, {})


    def test_unseal_with_the_keyword_seal_took_in_utf8(self):
        # Sealed for DOS with さくら from a UTF-8 terminal; opened by the
        # keyword as a Japanese DOS user types it, in Shift_JIS.
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "A.TXT").write_bytes("桜\r\n".encode("cp932"))
            sealed = Path(folder) / "SAKURA.EXE"
            subprocess.run([str(SEAL), "--target", "dos", "--stub", str(DOS_BIN / "UNSEAL.EXE"), "-o", str(sealed),
                            "A.TXT"], input="さくら\n".encode(), cwd=folder, check=True, capture_output=True,
                           env=dict(os.environ, LC_ALL="C.UTF-8"))
            files = {"SAKURA.EXE": sealed.read_bytes(), "DBCS.COM": PROBES / "DBCS.COM",
                     "K.TXT": "さくら".encode("cp932") + b"\r\n"}
        result = DosRun(files=files).run(["DBCS", "MD R", "CD R", "\\SAKURA.EXE < \\K.TXT > \\O.TXT",
                                          DosRun.status("\\S.TXT"), "CD \\"])
        self.assertIn(b"Completed.", result.text("O.TXT"))
        self.assertEqual({name[2:]: data for name, data in result.files.items() if name.startswith("R\\")},
                         {"A.TXT": "桜\r\n".encode("cp932")})


class FileTimeTest(unittest.TestCase):
    def test_members_get_their_headers_time(self):
        # Each member's new file gets its header's time and date words by
        # function 5701h on its handle before the handle is closed, also one
        # that replaces a file; a header without a date (0) leaves the time
        # of the write. DOSBox does not carry 5701h out, so FILETIME.COM
        # records the calls as DOS gets them.
        members = [(b"DATED.TXT", dos_stamp(2001, 2, 3, 4, 5, 6)), (b"OLD.TXT", dos_stamp(2107, 12, 31, 23, 59, 58)),
                   (b"NODATE.TXT", (0, 0)), (b"ODD.TXT", (0xFFFF, 0x0001))]
        image = encipher(b"".join(stored_member(name, name + b"\r\n", stamp=stamp) for name, stamp in members) + b"\0",
                         KEYWORD)
        files = {"UNSEAL.EXE": with_image((DOS_BIN / "UNSEAL.EXE").read_bytes(), image),
                 "FILETIME.COM": PROBES / "FILETIME.COM", "K.TXT": KEYWORD + b"\r\n", "R\\OLD.TXT": b"old\r\n"}
        result = DosRun(files=files).run(["FILETIME", "CD R", "\\UNSEAL.EXE < \\K.TXT > \\O.TXT", "CD \\",
                                          "FILETIME D > T.BIN"])
        self.assertTrue(result.text("O.TXT").endswith(b'"ODD.TXT"\t... decoded.\n\nCompleted.\n'), result.text("O.TXT"))
        self.assertEqual({name[2:]: data for name, data in result.files.items() if name.startswith("R\\")},
                         {name.decode(): name + b"\r\n" for name, _ in members})
        # Per new file, from its creation (5Bh) to the close of its handle:
        # the times set on that handle.
        records = result.data("T.BIN")
        self.assertEqual(len(records) % 8, 0)
        set_on_files = []
        handle = None
        for at in range(0, len(records), 8):
            kind, own = chr(records[at]), int.from_bytes(records[at + 2:at + 4], "little")
            words = (int.from_bytes(records[at + 4:at + 6], "little"), int.from_bytes(records[at + 6:at + 8], "little"))
            if kind == "N":
                handle = own
                set_on_files.append([])
            elif kind == "T":
                self.assertEqual(own, handle, "a time set on a handle other than the member's")
                set_on_files[-1].append(words)
            elif kind == "C" and own == handle:
                handle = None
        self.assertIsNone(handle, "the last member's handle was not closed")
        self.assertEqual(set_on_files, [[stamp] for _, stamp in members[:2]] + [[], [members[3][1]]])


if __name__ == "__main__":
    unittest.main(verbosity=2)

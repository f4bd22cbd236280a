#!/usr/bin/env python3
"""UNSEAL.EXE with the keyword typed at DOSBox's keyboard, in a window on a
private Xvfb: the keyword must not show on the screen while it is typed, a
backspace takes back a key, and Enter ends the line and extracts the demo.

Environment: MOJI_DOS_BIN (the folder of the EXEs), MOJI_DEMO_DIR
(extractor/demo).
"""
import os
import sys
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))
from dosbox_run import DosRun  # noqa: E402
from e2e_support import Xserver, read_ppm  # noqa: E402

DOS_BIN = Path(os.environ.get("MOJI_DOS_BIN", "build/default/dos/bin"))
DEMO_DIR = Path(os.environ.get("MOJI_DEMO_DIR", "extractor/demo"))
CELL_W, CELL_H = 8, 16  # a text-mode character cell on DOSBox's VGA
# What UNSEAL writes last before it reads the keyword (extractor/unseal.cpp,
# platform/dos/extractor_platform.cpp): the prompt's line, then "-->" on the
# line where the keyword is typed.
PROMPT = "Please enter a decryption keyword"
ARROW = "-->"


def text_rows(shot):
    """Each text row of a screenshot as (its pixels, the set of cells that
    hold a pixel other than black)."""
    width, height, pixels = shot
    black = bytes(3)
    rows = []
    row_bytes = width * 3
    for top in range(0, height - CELL_H + 1, CELL_H):
        band = pixels[top * row_bytes:(top + CELL_H) * row_bytes]
        cells = {x // CELL_W for y in range(CELL_H) for x in range(width)
                 if band[y * row_bytes + x * 3:y * row_bytes + x * 3 + 3] != black}
        rows.append((band, cells))
    return rows


def cells_of(text):
    return {cell for cell, character in enumerate(text) if character != " "}


def prompt_row(rows):
    """The index of the prompt's row when UNSEAL waits for the keyword: the
    prompt, the arrow below it (the cursor after it, when it shows) and
    nothing further down; else None."""
    for index in range(len(rows) - 2, -1, -1):
        if rows[index][1] == cells_of(PROMPT):
            below = rows[index + 1][1]
            arrow = cells_of(ARROW)
            if below in (arrow, arrow | {len(ARROW)}) and all(not cells for _, cells in rows[index + 2:]):
                return index
            return None
    return None


class ConsoleKeywordTest(unittest.TestCase):
    def setUp(self):
        self.xserver = Xserver(1024, 768)
        self.addCleanup(self.xserver.stop)

    def shot(self, window):
        """The window's pixels, or None while it cannot be grabbed (a window
        found but not yet mapped, or being resized)."""
        grabbed = self.xserver.run_tool("import", "-window", window, "-depth", "8", "ppm:-", check=False)
        return read_ppm(grabbed.stdout) if grabbed.returncode == 0 else None

    def wait_prompt(self, window, timeout=120):
        """The screen's rows once UNSEAL waits for the keyword, and the index
        of the prompt's row."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shot = self.shot(window)
            if shot is not None:
                rows = text_rows(shot)
                found = prompt_row(rows)
                if found is not None:
                    return rows, found
            time.sleep(0.25)
        self.fail("UNSEAL's keyword prompt did not show")

    def key(self, window, *keys):
        self.xserver.run_tool("xdotool", "key", "--window", window, "--delay", "80", *keys)

    def test_keyword_typed_without_echo(self):
        files = {"UNSEAL.EXE": DOS_BIN / "UNSEAL.EXE"}
        # The pause keeps the screen up once UNSEAL has ended.
        session = DosRun(files=files, cycles=20000).start(
            ["UNSEAL", DosRun.status("S.TXT"), "PAUSE"],
            env={"SDL_VIDEODRIVER": "x11", "DISPLAY": self.xserver.display})
        self.addCleanup(session.close)
        window = self.xserver.run_tool("xdotool", "search", "--sync", "--class", "dosbox",
                                       timeout=30).stdout.split()[0].decode()
        before, at = self.wait_prompt(window)
        # A wrong key, taken back by a backspace, then the keyword and Enter.
        self.key(window, "x", "BackSpace", "m", "o", "j", "i", "v", "i", "e", "w", "Return")
        # UNSEAL has taken every key once it has ended (its status is
        # written); what it wrote after the prompt, the keyword's row and the
        # members' lines, is on the screen above the pause.
        status = session.drive / "S.TXT"
        deadline = time.monotonic() + 120
        while not (status.exists() and status.stat().st_size > 0):
            self.assertLess(time.monotonic(), deadline, "UNSEAL did not end after Enter")
            self.assertIsNone(session.process.poll(), "DOSBox ended before UNSEAL's status was written")
            time.sleep(0.25)
        shot = self.shot(window)
        while shot is None:
            self.assertLess(time.monotonic(), deadline, "the window could not be grabbed after UNSEAL ended")
            time.sleep(0.25)
            shot = self.shot(window)
        after = text_rows(shot)
        # The rows scroll up as UNSEAL writes; the prompt's row is found again
        # by its pixels, and the row below it, where the keyword was typed,
        # must hold the arrow and nothing more.
        found = [index for index, (band, _) in enumerate(after[:-1]) if band == before[at][0]]
        self.assertTrue(found, "the prompt's row is not on the screen after UNSEAL ended")
        typed = after[found[-1] + 1][1]
        self.assertEqual(typed, cells_of(ARROW),
                         f"the row where the keyword was typed shows more than {ARROW!r}: cells {sorted(typed)}")
        # The key that ends the pause; DOSBox ends on its own after it.
        self.xserver.run_tool("xdotool", "key", "--window", window, "space", check=False)
        result = session.finish(60)
        self.assertEqual(result.status("S.TXT"), 255)
        self.assertEqual(result.data("NIHONGO.TXT"), (DEMO_DIR / "NIHONGO.TXT").read_bytes())
        self.assertEqual(result.data("README.TXT"), (DEMO_DIR / "README.TXT").read_bytes())


if __name__ == "__main__":
    unittest.main(verbosity=2)

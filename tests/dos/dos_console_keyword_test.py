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


def changed_box(before, after):
    """The bounding box (x0, y0, x1, y1) of the pixels that differ between two
    screenshots of the same size, or None."""
    (w, h, a), (w2, h2, b) = before, after
    if (w, h) != (w2, h2):
        return (0, 0, max(w, w2), max(h, h2))
    box = None
    row_bytes = w * 3
    for y in range(h):
        ra, rb = a[y * row_bytes:(y + 1) * row_bytes], b[y * row_bytes:(y + 1) * row_bytes]
        if ra == rb:
            continue
        xs = [x for x in range(w) if ra[x * 3:x * 3 + 3] != rb[x * 3:x * 3 + 3]]
        x0, x1 = xs[0], xs[-1] + 1
        box = (x0, y, x1, y + 1) if box is None else (min(box[0], x0), box[1], max(box[2], x1), y + 1)
    return box


class ConsoleKeywordTest(unittest.TestCase):
    def setUp(self):
        self.xserver = Xserver(1024, 768)
        self.addCleanup(self.xserver.stop)

    def shot(self, window):
        data = self.xserver.run_tool("import", "-window", window, "-depth", "8", "ppm:-").stdout
        return read_ppm(data)

    def steady_shot(self, window, timeout=30, steady_for=2.0):
        """A screenshot once the screen has not changed for steady_for
        seconds (but for the blinking cursor, which stays within one cell)."""
        deadline = time.monotonic() + timeout
        last = self.shot(window)
        since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.25)
            now = self.shot(window)
            box = changed_box(last, now)
            if box is not None and (box[2] - box[0] > CELL_W or box[3] - box[1] > CELL_H):
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= steady_for:
                return now
        self.fail("the screen did not settle")

    def key(self, window, *keys):
        self.xserver.run_tool("xdotool", "key", "--window", window, "--delay", "80", *keys)

    def test_keyword_typed_without_echo(self):
        files = {"UNSEAL.EXE": DOS_BIN / "UNSEAL.EXE"}
        session = DosRun(files=files, cycles=20000).start(
            ["UNSEAL", DosRun.status("S.TXT")], env={"SDL_VIDEODRIVER": "x11", "DISPLAY": self.xserver.display})
        self.addCleanup(session.close)
        window = self.xserver.run_tool("xdotool", "search", "--sync", "--class", "dosbox",
                                       timeout=30).stdout.split()[0].decode()
        prompt = self.steady_shot(window)
        # A wrong key, taken back by a backspace, then the keyword.
        self.key(window, "x", "BackSpace", "m", "o", "j", "i", "v", "i", "e", "w")
        # Nothing shows when DOSBox has handed the last key to the program:
        # that the screen stays as it was is what is checked here. So this
        # fixed pause gives it the time, before the screen must have settled.
        time.sleep(1)
        typed = self.steady_shot(window)
        box = changed_box(prompt, typed)
        self.assertTrue(box is None or (box[2] - box[0] <= CELL_W and box[3] - box[1] <= CELL_H),
                        f"the screen changed while the keyword was typed: {box}")
        self.key(window, "Return")
        result = session.finish(60)
        self.assertEqual(result.status("S.TXT"), 255)
        self.assertEqual(result.data("NIHONGO.TXT"), (DEMO_DIR / "NIHONGO.TXT").read_bytes())
        self.assertEqual(result.data("README.TXT"), (DEMO_DIR / "README.TXT").read_bytes())


if __name__ == "__main__":
    unittest.main(verbosity=2)

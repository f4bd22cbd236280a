#!/usr/bin/env python3
"""mojiview inside a real graphics terminal under a private Xvfb, with no
display of its own: xterm as a VT340 (sixel) or kitty (its graphics
protocol). Screenshots of the terminal's window, scaled back to 640 x 480,
must show the same colour numbers as the emulated display in mojiview's own
window after the same keys; Escape must give back the shell's screen.

usage: mojiview_graphics_terminal_e2e.py MOJIVIEW TERMINAL CASE
  TERMINAL: xterm or kitty;  CASE: pages or resize
"""

import os
import subprocess
import sys
import tempfile
import time

from e2e_support import (GRAB_WINDOW, PALETTE, SCREEN_H, SCREEN_W, Failure, Viewer, Xserver, expect,
                         japanese_manual, need_tool, read_ppm, run_test_script, text_in_three_charsets,
                         wait_keyboard_mode)

# The terminal's own background: no colour of the palette, so that the
# frame (whose black is drawn too) stands out from it.
BACKGROUND = (0x12, 0x34, 0x56)
# Sixel colours are percentages: 0xAA comes back as 171 or so.
TOLERANCE = 4
PAGES = 3


def nearest_colour(rgb):
    for number, colour in enumerate(PALETTE):
        if all(abs(a - b) <= TOLERANCE for a, b in zip(rgb, colour)):
            return number
    return None


class TerminalShot:
    """The frame in a screenshot of the terminal: where it is, its scale and
    its colour numbers, or why there is none."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels
        self.colours = None
        self.problem = None
        self.scale = 0
        self.find_frame()

    def rgb(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.pixels[at:at + 3])

    def find_frame(self):
        background = bytes(BACKGROUND)
        rows = [y for y in range(self.height)
                if self.pixels[y * self.width * 3:(y + 1) * self.width * 3] != background * self.width]
        if not rows:
            self.problem = "no frame on the screen"
            return
        top, bottom = rows[0], rows[-1] + 1
        row = self.pixels[top * self.width * 3:(top + 1) * self.width * 3]
        columns = [x for x in range(self.width) if row[x * 3:x * 3 + 3] != background]
        left, right = columns[0], columns[-1] + 1
        scale = (right - left) // SCREEN_W
        if scale < 1 or (right - left, bottom - top) != (SCREEN_W * scale, SCREEN_H * scale):
            self.problem = f"the frame is {right - left}x{bottom - top} at ({left},{top}), no whole scale"
            return
        self.left, self.top, self.scale = left, top, scale
        colours = bytearray(SCREEN_W * SCREEN_H)
        known = {}
        stride = self.width * 3
        for y in range(SCREEN_H):
            at = (top + y * scale) * stride + left * 3
            line = self.pixels[at:at + SCREEN_W * scale * 3]
            for dy in range(1, scale):
                below = (top + y * scale + dy) * stride + left * 3
                if self.pixels[below:below + len(line)] != line:
                    self.problem = f"the scan lines of row {y} differ at scale {scale}"
                    return
            for x in range(SCREEN_W):
                block = line[x * scale * 3:(x + 1) * scale * 3]
                pixel = block[:3]
                if scale > 1 and block != pixel * scale:
                    self.problem = f"the pixel ({x},{y}) is not one colour at scale {scale}"
                    return
                number = known.get(pixel)
                if number is None:
                    number = nearest_colour(tuple(pixel))
                    if number is None:
                        self.problem = f"the pixel ({x},{y}) shows {tuple(pixel)}, no palette colour"
                        return
                    known[pixel] = number
                colours[y * SCREEN_W + x] = number
        self.colours = bytes(colours)

    def differences(self, page):
        return sum(1 for a, b in zip(self.colours, page) if a != b)


class Terminal:
    """xterm or kitty on the Xvfb, running a shell script that starts
    mojiview without a display and then waits, so that its screen stays."""

    def __init__(self, kind, xserver, binary, name, workdir, columns=110, rows=42, resources=()):
        self.x = xserver
        self.kind = kind
        self.binary = binary
        self.status_file = os.path.join(workdir, "status")
        script = os.path.join(workdir, "run.sh")
        with open(script, "w") as out:
            out.write("#!/bin/sh\n"
                      "unset DISPLAY WAYLAND_DISPLAY MOJIVIEW_DISPLAY\n"
                      f"cd '{workdir}'\n"
                      "echo shell screen before the viewer\n"
                      f"'{binary}' '{name}'\n"
                      f"echo $? > '{self.status_file}'\n"
                      "exec sleep 600\n")
        os.chmod(script, 0o755)
        colour = "#%02x%02x%02x" % BACKGROUND
        if kind == "xterm":
            command = ["xterm", "-ti", "vt340", "-fn", "fixed", "-b", "0", "-geometry", f"{columns}x{rows}+0+0",
                       "-bg", colour, "-fg", "white", "-xrm", "XTerm*cursorBlink: false"]
            for resource in resources:
                command += ["-xrm", resource]
            command += ["-e", script]
            env = xserver.env()
        else:
            command = ["kitty", "--config", "NONE", "-o", f"background={colour}", "-o", "foreground=white",
                       "-o", "window_padding_width=0", "-o", "cursor_blink_interval=0",
                       "-o", "remember_window_size=no", "-o", "initial_window_width=720",
                       "-o", "initial_window_height=560", script]
            env = xserver.env(LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("MOJIVIEW_DISPLAY", None)
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.window = self.find_window()

    def find_window(self, timeout=45):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure(f"{self.kind} ended with {self.process.returncode}: "
                              f"{self.process.stderr.read()[-500:]!r}")
            found = self.x.run_tool("xdotool", "search", "--onlyvisible", "--class", self.kind, check=False)
            ids = found.stdout.split()
            if ids:
                return ids[-1].decode()
            time.sleep(0.2)
        raise Failure(f"no {self.kind} window")

    def grab(self):
        shot = self.x.run_tool(GRAB_WINDOW, self.window, timeout=15)
        return read_ppm(shot.stdout)

    def wait_shot(self, predicate, what, timeout=45):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = TerminalShot(*self.grab())
            except (subprocess.TimeoutExpired, subprocess.CalledProcessError):
                last = None
            if last is not None and predicate(last):
                return last
            time.sleep(0.2)
        if last is not None:
            save_shot((last.width, last.height, last.pixels), f"{self.kind}-timed-out")
        raise Failure(f"timed out waiting for {what}: {last.problem if last else 'no screenshot'}")

    def wait_raw(self, predicate, what, timeout=45):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                shot = self.grab()
                if predicate(shot):
                    return shot
            except (subprocess.TimeoutExpired, subprocess.CalledProcessError):
                pass
            time.sleep(0.2)
        raise Failure(f"timed out waiting for {what}")

    def viewer_pid(self):
        """The process id of mojiview under the terminal, or None."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.path.realpath(f"/proc/{entry}/exe") != os.path.realpath(self.binary):
                    continue
                pid = int(entry)
                while pid > 1:
                    with open(f"/proc/{pid}/stat") as stat:
                        pid = int(stat.read().rsplit(")", 1)[1].split()[1])
                    if pid == self.process.pid:
                        return int(entry)
            except (OSError, ValueError):
                continue
        return None

    def wait_viewer_keys(self, timeout=45):
        """Until mojiview has put its terminal into its key-reading mode: its
        prompt is written and it waits for the key."""
        deadline = time.monotonic() + timeout
        pid = self.viewer_pid()
        while pid is None:
            expect(time.monotonic() < deadline, f"mojiview did not start in {self.kind}")
            expect(self.process.poll() is None, f"{self.kind} ended with {self.process.returncode}")
            time.sleep(0.05)
            pid = self.viewer_pid()
        terminal = os.open(f"/proc/{pid}/fd/0", os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            wait_keyboard_mode(terminal, timeout=max(1, deadline - time.monotonic()))
        finally:
            os.close(terminal)

    def focus(self):
        self.x.run_tool("xdotool", "windowfocus", "--sync", self.window, check=False)

    def key(self, *keys):
        self.focus()
        self.x.run_tool("xdotool", "key", "--window", self.window, *keys)

    def stop(self):
        self.process.kill()
        self.process.wait()


def window_pages(xserver, binary, name, workdir):
    """The emulated display's colour numbers of the first pages, from
    mojiview's own window after Return and then Space for each page."""
    viewer = Viewer(xserver, binary, name, workdir)
    viewer.send(b"\r")
    viewer.wait_window()
    pages = []
    for number in range(PAGES):
        if pages:
            viewer.send(b" ")
        before = pages[-1] if pages else None
        screen = viewer.wait_screen(lambda s: s.marker_row() is not None and bytes(s.colours) != before,
                                    f"page {number + 1} in the window")
        pages.append(bytes(screen.colours))
    viewer.send(b"\x1b")
    viewer.finish()
    return pages


def save_shot(shot, name):
    """Keeps a screenshot as PPM where MOJI_E2E_SHOTS names a directory."""
    directory = os.environ.get("MOJI_E2E_SHOTS")
    if directory:
        width, height, pixels = shot
        with open(os.path.join(directory, name + ".ppm"), "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)


def shows_shell_screen(shot):
    """Whether a screenshot shows the shell's screen once the prompt is
    drawn: text on the first, second and fourth lines (the shell's line, the
    banner, the prompt), and on the fifth the cursor, at the left edge, as
    the solid block of a focused window (an unfocused one shows its outline)."""
    width, height, pixels = shot
    background = bytes(BACKGROUND)

    def drawn(y):
        """The columns of row y that are not the background."""
        row = pixels[y * width * 3:(y + 1) * width * 3]
        return [x for x in range(width) if row[x * 3:x * 3 + 3] != background]

    rows = [y for y in range(height) if pixels[y * width * 3:(y + 1) * width * 3] != background * width]
    if not rows:
        return False
    bottom = rows[-1]
    rows = set(rows)
    block = drawn(bottom)
    if not block or block[0] > 1 or block != list(range(block[0], block[-1] + 1)):
        return False
    top = bottom
    while top > 0 and drawn(top - 1) == block:
        top -= 1
    line = bottom - top + 1
    if line < 6 or top // line != 4:
        return False
    lines_with_text = [any(y in rows for y in range(top - (4 - k) * line, top - (3 - k) * line)) for k in range(4)]
    return lines_with_text == [True, True, False, True]


def is_page(number, pages):
    return lambda shot: shot.colours is not None and shot.colours == pages[number]


def case_pages(kind, xserver, binary, workdir):
    """Each page as the window shows it; Escape gives back the shell's screen."""
    name = "ls.1.txt"
    with open(os.path.join(workdir, name), "wb") as out:
        out.write(japanese_manual())
    pages = window_pages(xserver, binary, name, workdir)
    term = Terminal(kind, xserver, binary, name, workdir)
    try:
        # The prompt is up and the viewer waits for its key: the shell's
        # screen, with the window focused as it is for the keys.
        term.wait_viewer_keys()
        term.focus()
        before = term.wait_raw(shows_shell_screen, "the shell's screen with the prompt and the focused cursor")
        term.key("Return")
        for number in range(PAGES):
            if number:
                term.key("space")
            shot = term.wait_shot(is_page(number, pages), f"page {number + 1} in {kind}")
            save_shot((shot.width, shot.height, shot.pixels), f"{kind}-page{number + 1}")
            expect(shot.scale == 1, f"scale {shot.scale} in a terminal smaller than 1280 x 960")
        term.key("Escape")
        deadline = time.monotonic() + 20
        while not os.path.exists(term.status_file) and time.monotonic() < deadline:
            time.sleep(0.1)
        expect(os.path.exists(term.status_file), "mojiview did not end after Escape")
        with open(term.status_file) as status:
            expect(status.read().strip() == "0", "mojiview's exit status is not 0")
        save_shot(before, f"{kind}-before")
        try:
            term.wait_raw(lambda shot: shot == before, "the shell's screen as it was", timeout=10)
        finally:
            save_shot(term.grab(), f"{kind}-after")
    finally:
        term.stop()


def case_resize(kind, xserver, binary, workdir):
    """A larger terminal window draws the page again at scale 2."""
    name = "ls.1.txt"
    with open(os.path.join(workdir, name), "wb") as out:
        out.write(japanese_manual())
    pages = window_pages(xserver, binary, name, workdir)
    # xterm shows no sixel image larger than its maxGraphicSize, 1000x1000
    # unless set; it tells its limit, and the viewer keeps within it.
    term = Terminal(kind, xserver, binary, name, workdir, resources=("XTerm*maxGraphicSize: 2000x2000",))
    try:
        term.wait_viewer_keys()
        term.key("Return")
        term.wait_shot(is_page(0, pages), f"page 1 in {kind}")
        xserver.run_tool("xdotool", "windowsize", term.window, "1400", "1100")
        shot = term.wait_shot(lambda s: s.scale == 2 and s.colours == pages[0], f"page 1 at scale 2 in {kind}")
        save_shot((shot.width, shot.height, shot.pixels), f"{kind}-scale2")
        expect(shot.left <= 4 and shot.top <= 4, f"the frame is not at the top left: ({shot.left},{shot.top})")
        term.key("space")
        term.wait_shot(lambda s: s.scale == 2 and s.colours == pages[1], f"page 2 at scale 2 in {kind}")
        term.key("Escape")
    finally:
        term.stop()


def case_converted(kind, xserver, binary, workdir):
    """A UTF-8 and an EUC-JP version of a text show in the terminal the
    pages that its Shift_JIS version shows in the window."""
    sjis, utf8, euc = text_in_three_charsets(japanese_manual())
    with open(os.path.join(workdir, "ls.sjis"), "wb") as out:
        out.write(sjis)
    pages = window_pages(xserver, binary, "ls.sjis", workdir)
    for name, data in (("ls.utf8", utf8), ("ls.euc", euc)):
        with open(os.path.join(workdir, name), "wb") as out:
            out.write(data)
        term = Terminal(kind, xserver, binary, name, workdir)
        try:
            term.wait_viewer_keys()
            term.key("Return")
            for number in range(PAGES):
                if number:
                    term.key("space")
                term.wait_shot(is_page(number, pages), f"page {number + 1} of {name} in {kind}")
            term.key("Escape")
        finally:
            term.stop()


CASES = {"pages": case_pages, "resize": case_resize, "converted": case_converted}


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("xterm", "kitty") or sys.argv[3] not in CASES:
        print(f"usage: {sys.argv[0]} MOJIVIEW xterm|kitty {'|'.join(CASES)}")
        return 2
    kind = sys.argv[2]
    for tool in ("xdotool", GRAB_WINDOW, kind):
        need_tool(tool)
    xserver = Xserver(width=1600, height=1200)
    try:
        with tempfile.TemporaryDirectory() as workdir:
            CASES[sys.argv[3]](kind, xserver, os.path.abspath(sys.argv[1]), workdir)
    finally:
        xserver.stop()
    print(f"{kind} {sys.argv[3]}: passed")
    return 0


if __name__ == "__main__":
    run_test_script(main)

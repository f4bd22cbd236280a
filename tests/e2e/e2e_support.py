"""Runs the real mojiview under a private Xvfb and looks at its window.

Keys go in on standard input (a pipe) or through xdotool into the window;
screenshots of the window are read back as 640 x 480 colour numbers of the
emulated display, whatever the window's scale and letterboxing.
"""

import gzip
import os
import select
import shutil
import signal
import subprocess
import sys
import termios
import time

# The mode's palette as the window shows it, colour number by RGB.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
COLOUR_OF_RGB = {rgb: number for number, rgb in enumerate(PALETTE)}
BLACK, CYAN, MAGENTA, LIGHT_GREY = 0, 3, 5, 7

SCREEN_W, SCREEN_H = 640, 480

# The window grabber built beside the tests (grab_window.cpp).
GRAB_WINDOW = os.environ.get("MOJI_GRAB_WINDOW", "grab_window")
ROW_HEIGHT, GLYPH_HEIGHT, COLUMN_WIDTH = 12, 8, 7


class Failure(Exception):
    pass


def japanese_manual():
    """ls(1) of manpages-ja in Shift_JIS (code page 932): a real Japanese text."""
    manual = "/usr/share/man/ja/man1/ls.1.gz"
    expect(os.path.exists(manual), f"{manual} is missing (package manpages-ja)")
    with gzip.open(manual) as page:
        return page.read().decode("utf-8").encode("cp932", errors="replace")


def text_in_three_charsets(sjis):
    """A Shift_JIS text, with a line of half-width katakana, NEC's row 13 and
    the last row of JIS X 0208 added, as UTF-8 and as EUC-JP (by glibc's
    iconv; EUC-JP-MS holds code page 932's row 13), each ending in three
    characters that code page 932 lacks; and the Shift_JIS that mojiview
    must read for both, the geta mark for each of those three."""
    sjis += "ｶﾀｶﾅ ①Ⅰ ～ 堯熙\n".encode("cp932")
    converted = subprocess.run(["iconv", "-f", "CP932", "-t", "EUC-JP-MS"], input=sjis, stdout=subprocess.PIPE,
                               check=True).stdout
    utf8 = sjis.decode("cp932").encode("utf-8") + "é€😀\n".encode("utf-8")
    euc = converted + b"\x8f\xb0\xa1" * 3 + b"\n"  # JIS X 0212
    return sjis + "〓〓〓\n".encode("cp932"), utf8, euc


def expect(condition, message):
    if not condition:
        raise Failure(message)


def wait_keyboard_mode(terminal_fd, timeout=20):
    """Until the viewer has put the terminal into its key-reading mode."""
    deadline = time.monotonic() + timeout
    while termios.tcgetattr(terminal_fd)[3] & termios.ECHO:
        if time.monotonic() > deadline:
            raise Failure("the terminal still echoes while a key is awaited")
        time.sleep(0.02)


def voluntary_switches(pid):
    """How often the process's main thread has gone to sleep, or None once
    it has ended."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def sleeps_in_poll(pid):
    """Whether the process's main thread sleeps in poll() or select() now."""
    try:
        with open(f"/proc/{pid}/wchan") as wchan:
            where = wchan.read()
    except OSError:
        return False
    return "poll" in where or "select" in where


def wait_key_waits(process, rounds, what, timeout=20):
    """Until the viewer has gone to sleep in its key wait's poll rounds times
    since the call (a page's key wait polls in rounds of 100 or 200 ms and
    shows the display before each): by then whatever it does while it
    waits, or with what it had read, has been done. Returns early if the
    process ends."""
    deadline = time.monotonic() + timeout
    last = voluntary_switches(process.pid)
    seen = 0
    while seen < rounds:
        if process.poll() is not None:
            return
        if time.monotonic() > deadline:
            raise Failure(f"the viewer did not sit in its key wait {rounds} times ({seen} seen) {what}")
        switches = voluntary_switches(process.pid)
        if switches is not None and switches != last and sleeps_in_poll(process.pid):
            seen += 1
            last = switches
        time.sleep(0.01)


def run_test_script(main):
    """Runs a test script's main(): a Failure is reported and gives status 1."""
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)


def need_tool(name):
    path = shutil.which(name)
    if path is None:
        raise Failure(f"{name} is not installed; these tests need it (scripts/install-deps)")
    return path


class Xserver:
    """A private Xvfb on a display number it chooses itself."""

    def __init__(self, width=1280, height=1024):
        need_tool("Xvfb")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure("Xvfb did not start")
            ready, _, _ = select.select([read_end], [], [], 1)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise Failure("Xvfb did not tell its display")
                number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def run_tool(self, *args, check=True, stdout=subprocess.PIPE, timeout=20):
        return subprocess.run(list(args), env=self.env(), stdout=stdout, stderr=subprocess.PIPE,
                              check=check, timeout=timeout)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class MapWatcher:
    """Records which top-level windows the X server maps, through xev on the
    root window; ready once xev has seen a property change of its own."""

    def __init__(self, xserver, workdir):
        need_tool("xev")
        self.log_path = os.path.join(workdir, "xev.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(["xev", "-root", "-event", "substructure", "-event", "property"],
                                        env=xserver.env(), stdout=self.log, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while b"_MOJI_WATCH" not in self.read():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure("xev did not start watching the root window")
            xserver.run_tool("xprop", "-root", "-f", "_MOJI_WATCH", "8s", "-set", "_MOJI_WATCH", "1")
            time.sleep(0.1)

    def read(self):
        with open(self.log_path, "rb") as log:
            return log.read()

    def mapped_windows(self):
        """The ids of the windows mapped so far, in order, each once."""
        lines = self.read().decode(errors="replace").splitlines()
        ids = []
        for first, second in zip(lines, lines[1:]):
            if first.startswith("MapNotify event"):
                window = int(second.split("window ")[1].split(",")[0], 16)
                if window not in ids:
                    ids.append(window)
        return ids

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


def read_ppm(data):
    """Width, height and the RGB bytes of a binary PPM (P6, maxval 255)."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure(f"unexpected screenshot format {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    return width, height, pixels


class Screen:
    """The emulated display as the window shows it: colour numbers by (x, y)."""

    def __init__(self, width, height, pixels):
        self.window_w, self.window_h = width, height
        self.scale = max(1, min(width // SCREEN_W, height // SCREEN_H))
        self.left = (width - SCREEN_W * self.scale) // 2
        self.top = (height - SCREEN_H * self.scale) // 2
        self.raw = pixels
        if self.left < 0 or self.top < 0:
            raise Failure(f"window {width}x{height} is smaller than the display")
        self.colours = bytearray(SCREEN_W * SCREEN_H)
        stride = width * 3
        for y in range(SCREEN_H):
            at = (self.top + y * self.scale) * stride + self.left * 3
            line = pixels[at:at + SCREEN_W * self.scale * 3:1]
            for x in range(SCREEN_W):
                o = x * self.scale * 3
                rgb = (line[o], line[o + 1], line[o + 2])
                number = COLOUR_OF_RGB.get(rgb)
                if number is None:
                    raise Failure(f"pixel ({x},{y}) shows {rgb}, not a palette colour")
                self.colours[y * SCREEN_W + x] = number

    def rgb_at(self, wx, wy):
        at = (wy * self.window_w + wx) * 3
        return tuple(self.raw[at:at + 3])

    def is_whole_scale(self):
        """Every window pixel of an emulated pixel's block shows its colour:
        whole-number scaling, nearest neighbour, square pixels."""
        stride = self.window_w * 3
        for y in range(SCREEN_H):
            expected = b"".join(bytes(PALETTE[self.colours[y * SCREEN_W + x]]) * self.scale
                                for x in range(SCREEN_W))
            for dy in range(self.scale):
                at = (self.top + y * self.scale + dy) * stride + self.left * 3
                if self.raw[at:at + len(expected)] != expected:
                    return False
        return True

    def colour(self, x, y):
        return self.colours[y * SCREEN_W + x]

    def count(self, colour, x0=0, y0=0, x1=SCREEN_W, y1=SCREEN_H):
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if self.colour(x, y) == colour)

    def colours_in(self, x0=0, y0=0, x1=SCREEN_W, y1=SCREEN_H):
        return {self.colour(x, y) for y in range(y0, y1) for x in range(x0, x1)}

    def border_is_black(self):
        """The letterbox bars around the scaled display are black."""
        inner_right = self.left + SCREEN_W * self.scale
        inner_bottom = self.top + SCREEN_H * self.scale
        for wy in range(0, self.window_h, 3):
            for wx in range(0, self.window_w, 3):
                inside = self.left <= wx < inner_right and self.top <= wy < inner_bottom
                if not inside and self.rgb_at(wx, wy) != (0, 0, 0):
                    return False
        return True

    def marker_row(self):
        """(row, colour, width in pixels) of the inverse-video bar, or None."""
        for row in range(34):
            y0 = row * ROW_HEIGHT
            found = self.colours_in(0, y0, 560, y0 + GLYPH_HEIGHT) - {BLACK, LIGHT_GREY}
            if found:
                colour = found.pop()
                right = max(x for x in range(560) for y in range(y0, y0 + GLYPH_HEIGHT)
                            if self.colour(x, y) == colour)
                return row, colour, right + 1
        return None

    def rows_with_text(self):
        return [row for row in range(34)
                if self.count(LIGHT_GREY, 0, row * ROW_HEIGHT, 560, row * ROW_HEIGHT + GLYPH_HEIGHT) > 0]


class Viewer:
    """One run of mojiview with its standard input on a pipe."""

    def __init__(self, xserver, binary, file_name, cwd, stdin=subprocess.PIPE, env_extra=None):
        self.x = xserver
        self.file_name = file_name
        env = xserver.env(**(env_extra or {})) if xserver else dict(os.environ, **(env_extra or {}))
        if not xserver:
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen([binary, file_name], cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.window = None

    def send(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def close_stdin(self):
        self.process.stdin.close()
        self.process.stdin = None

    def wait_window(self, timeout=45):
        deadline = time.monotonic() + timeout
        title = f"mojiview - {self.file_name}"
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure(f"mojiview ended with {self.process.returncode} before its window showed")
            # Only a mapped window: one still being set up is never grabbed.
            found = self.x.run_tool("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False)
            ids = found.stdout.split()
            if ids:
                self.window = ids[0].decode()
                return self.window
            time.sleep(0.1)
        raise Failure(f"no window titled {title!r}")

    def screenshot(self):
        # A grab that hangs or fails (the window was being mapped or resized
        # just then) counts as an unclean screenshot, so waits try again.
        try:
            shot = self.x.run_tool(GRAB_WINDOW, self.window, timeout=15)
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError) as error:
            detail = error.stderr.decode(errors="replace").strip() if error.stderr else ""
            raise Failure(f"screenshot failed: {error} {detail}") from error
        return Screen(*read_ppm(shot.stdout))

    def wait_screen(self, predicate, what, timeout=45):
        """The first screenshot for which predicate holds."""
        deadline = time.monotonic() + timeout
        last = None
        unclean = "none taken"
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure(f"mojiview ended with {self.process.returncode} while waiting for {what}")
            try:
                last = self.screenshot()
            except Failure as failure:
                last = None  # caught mid-repaint or mid-resize
                unclean = str(failure)
            if last is not None and predicate(last):
                return last
            time.sleep(0.1)
        detail = f"marker {last.marker_row()}" if last else f"no clean screenshot: {unclean}"
        raise Failure(f"timed out waiting for {what} ({detail})")

    def window_key(self, *keys):
        self.x.run_tool("xdotool", "windowfocus", "--sync", self.window)
        self.x.run_tool("xdotool", "key", "--clearmodifiers", *keys)

    def finish(self, timeout=20):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise Failure("mojiview did not end")
        return self.process.returncode, out, err

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()


def cpu_ticks(pid):
    """utime + stime of a process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])

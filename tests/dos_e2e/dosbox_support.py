"""DOSBox in a window under a private Xvfb, started by tests/dos/dosbox_run.py,
whose configuration makes the window the VGA frame pixel for pixel
(output=surface, scaler=none, aspect=false): keys sent by xdotool, the
window grabbed as colour numbers. Headless runs use dosbox_run itself.
"""

import os
import shutil
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "dos"))
import e2e_support  # noqa: E402  (the Xvfb, the grabber and the palette)
from dosbox_run import DOSBOX, DosRun, DosRunError  # noqa: E402,F401

Failure = e2e_support.Failure


class DosWindow:
    """DOSBox in a window of a private Xvfb, with keys sent by xdotool and
    the window grabbed as colour numbers of the mode's palette."""

    def __init__(self, files, commands, cycles=30000):
        """Starts the batch lines on a drive C: holding files (name: path or
        bytes), as tests/dos/dosbox_run.py does, but in a window."""
        self.x = e2e_support.Xserver()
        self.session = DosRun(files=files, cycles=cycles).start(
            commands, env={"DISPLAY": self.x.display, "SDL_VIDEODRIVER": "x11"})
        self.process = self.session.process
        self.drive = str(self.session.drive)
        self.window = None
        deadline = time.monotonic() + 30
        while self.window is None:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise Failure("no DOSBox window showed")
            found = self.x.run_tool("xdotool", "search", "--onlyvisible", "--name", "DOSBox", check=False)
            ids = found.stdout.split()
            if ids:
                self.window = ids[0].decode()
            else:
                time.sleep(0.1)

    def wait_end(self, timeout):
        """Waits for DOSBox to end: the files it left on drive C: (a RunResult)."""
        try:
            return self.session.finish(timeout)
        except DosRunError as error:
            raise Failure(str(error))

    def start_key(self, key, ready, size=(640, 480), timeout=120):
        """Sends the key that leaves a text-mode prompt, once the batch has
        written ready (a file on drive C:) on the line before the program,
        and waits until the window changes to size. A key sent before then
        may be lost while DOSBox starts; from then on it waits in the
        keyboard buffer until the program reads it, however slow the
        machine, and so one key is sent, never a second that the program
        would take for its next wait."""
        self.wait_file(os.path.join(self.drive, ready), timeout)
        self.key(key)
        if not self.wait_window_size(size, timeout):
            raise Failure(f"the window did not change to {size[0]} x {size[1]} after {key}")

    def key(self, *keys):
        self.x.run_tool("xdotool", "windowfocus", "--sync", self.window)
        self.x.run_tool("xdotool", "key", "--delay", "60", *keys)

    def grab(self):
        """(width, height, RGB bytes) of the window, or None when the grab
        failed (the window was being resized just then)."""
        try:
            shot = self.x.run_tool(e2e_support.GRAB_WINDOW, self.window, timeout=15)
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError):
            return None
        return e2e_support.read_ppm(shot.stdout)

    def wait_frame(self, expected, timeout=60):
        """Grabs until the window shows expected (colour numbers); returns
        whether it did, and the last frame seen (None if none was clean)."""
        want = rgb_of(expected)
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            shot = self.grab()
            if shot is not None and (shot[0], shot[1]) == (640, 480):
                if shot[2] == want:
                    return True, expected
                last = shot[2]
            if self.process.poll() is not None:
                break
            time.sleep(0.2)
        return False, (colours_of(last) if last is not None else None)

    def wait_window_size(self, size, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shot = self.grab()
            if shot is not None and (shot[0], shot[1]) == size:
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.2)
        return False

    def wait_file(self, path, timeout=30):
        """Waits until the DOS side has written path (a file on drive C:)."""
        deadline = time.monotonic() + timeout
        while not (os.path.exists(path) and os.path.getsize(path) > 0):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure(f"{os.path.basename(path)} was not written")
            time.sleep(0.2)

    def stop(self):
        self.session.close()
        self.x.stop()


def rgb_of(colours):
    """Colour numbers as the RGB bytes that the window shows for them."""
    table = [bytes(rgb) for rgb in e2e_support.PALETTE]
    return b"".join(table[c] for c in colours)


def colours_of(rgb):
    """RGB bytes as colour numbers; 255 for a colour of no palette entry."""
    lookup = e2e_support.COLOUR_OF_RGB
    return bytes(lookup.get(tuple(rgb[i:i + 3]), 255) for i in range(0, len(rgb), 3))


def save_rgb_png(shot, path):
    """A grabbed window (width, height, RGB bytes) as a PNG."""
    width, height, pixels = shot
    ppm = path + ".ppm"
    with open(ppm, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (width, height))
        out.write(pixels)
    if shutil.which("convert"):
        subprocess.run(["convert", ppm, path], check=False)
        os.unlink(ppm)


def save_png(colours, path):
    """A frame of colour numbers as a PNG, to look at after a failure."""
    ppm = path + ".ppm"
    with open(ppm, "wb") as out:
        out.write(b"P6 640 480 255\n")
        out.write(b"".join(bytes(e2e_support.PALETTE[c]) if c < 16 else b"\xff\x00\x80" for c in colours))
    if shutil.which("convert"):
        subprocess.run(["convert", ppm, path], check=False)
        os.unlink(ppm)

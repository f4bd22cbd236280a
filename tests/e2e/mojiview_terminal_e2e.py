#!/usr/bin/env python3
"""mojiview on a pseudo-terminal that plays a terminal: it answers the
viewer's queries as a sixel terminal, a kitty terminal, one without graphics,
one that does not answer or answers late, and records what the viewer draws.

usage: mojiview_terminal_e2e.py MOJIVIEW CASE

No display is there for the viewer: it has to choose the terminal, or fail
with its own message.
"""

import base64
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from e2e_support import Failure, expect, run_test_script, wait_key_waits, wait_keyboard_mode

BANNER = b'<<< Moji Viewer "mojiview" version 1.0 >>>\n\n'
PROMPT = b"Push return key to change video mode.\n"
SWITCH_FAILED = b"Error: Cannot change video mode\n"
# Where no display opens, standard error says why and what would help.
NO_WINDOW = b"mojiview: no window: DISPLAY is not set\n"
DISPLAY_HINT = (b"such as xterm -ti vt340; MOJIVIEW_DISPLAY=window, sixel or kitty chooses the display\n")

DA1_QUERY = b"\x1b[c"
KITTY_QUERY = re.compile(rb"\x1b_Gi=31,[^\x1b]*a=q[^\x1b]*\x1b\\")
SIZE_QUERY = b"\x1b[14t"
SIXEL_LIMIT_QUERY = b"\x1b[?2;1;0S"
# The largest sixel image, as xterm reports it; its final byte is the one
# of F4, so a decoder that took it for a key would page on.
SIXEL_LIMIT = b"\x1b[?2;0;2000;2000S"
ENTER_SCREEN = b"\x1b[?1049h\x1b[?25l"
LEAVE_SCREEN = b"\x1b[?25h\x1b[?1049l"
SIXEL_FRAME = re.compile(rb'\x1bP0;0;0q"1;1;(\d+);(\d+)')
# A PNG sent whole: its first 32 base64 digits hold the signature and the
# IHDR chunk's width and height.
KITTY_FRAME = re.compile(rb"\x1b_Ga=T,f=100,[^;]*;([A-Za-z0-9+/]{32})")

QUERIES = re.compile(rb"\x1b_G[^\x1b]*\x1b\\|\x1b\[c|\x1b\[1[46]t|\x1b\[\?2;1;0S")

SIXEL_ATTRIBUTES = b"\x1b[?63;1;2;4;6;9;15;22c"
PLAIN_ATTRIBUTES = b"\x1b[?62;1;2;6;22c"
KITTY_OK = b"\x1b_Gi=31;OK\x1b\\"


def numbered_lines(count):
    return b"".join(b"Line %d\n" % n for n in range(1, count + 1))


class PlayedTerminal:
    """A pseudo-terminal whose other end answers like a terminal would.

    answers: "sixel", "kitty", "plain" (no graphics) or "none"; delay: how
    long each answer takes; pixels: what the kernel tells of the size."""

    def __init__(self, binary, name, workdir, answers="sixel", delay=0.0, pixels=(1280, 1000),
                 env_extra=None, stdin_pipe=False, own_session=True):
        self.master, self.slave = os.openpty()
        self.set_size(*pixels)
        self.before = termios.tcgetattr(self.slave)
        self.answers, self.delay = answers, delay
        self.output = b""
        self.lock = threading.Lock()
        self.answered_upto = 0
        self.size_answer = b""
        self.split_answers = False  # each answer in two writes, 0.1 s apart
        self.timers = []
        self.answers_written = 0
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MOJIVIEW_DISPLAY")}
        env.update({"LANG": "C", "LC_ALL": "", "LC_CTYPE": ""})
        env.update(env_extra or {})
        slave = self.slave

        def controlling_terminal():
            if own_session:  # the terminal is the viewer's, as a login's is: it hangs up when closed
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            else:  # a group of its own that a stop can stop (an orphaned one's stops are dropped)
                os.setpgrp()

        self.process = subprocess.Popen([binary, name], cwd=workdir,
                                        stdin=subprocess.PIPE if stdin_pipe else self.slave,
                                        stdout=self.slave, stderr=subprocess.PIPE, env=env,
                                        preexec_fn=controlling_terminal)
        self.started = time.monotonic()
        self.running = True
        self.reader = threading.Thread(target=self.read_and_answer, daemon=True)
        self.reader.start()

    def set_size(self, width, height, columns=128, rows=50):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, width, height))

    def read_and_answer(self):
        while self.running:
            try:
                ready, _, _ = select.select([self.master], [], [], 0.05)
                chunk = os.read(self.master, 65536) if ready else b""
            except OSError:
                return
            with self.lock:
                self.output += chunk
                pending = self.output[self.answered_upto:]
            answer = b""
            while True:
                at = pending.find(DA1_QUERY)
                if at < 0:
                    break
                before = pending[:at]
                if self.answers == "kitty" and KITTY_QUERY.search(before):
                    answer += KITTY_OK
                if SIZE_QUERY in before:
                    answer += self.size_answer
                if SIXEL_LIMIT_QUERY in before and self.answers == "sixel":
                    answer += SIXEL_LIMIT
                if self.answers == "sixel":
                    answer += SIXEL_ATTRIBUTES
                elif self.answers in ("kitty", "plain"):
                    answer += PLAIN_ATTRIBUTES
                self.answered_upto += at + len(DA1_QUERY)
                pending = pending[at + len(DA1_QUERY):]
            if answer:
                timer = threading.Timer(self.delay, self.answer, (answer,))
                self.timers.append(timer)
                timer.start()

    def answer(self, data):
        with self.lock:  # never into a closed terminal, whose number may be taken again
            if not self.running:
                return
            if self.split_answers:
                self.type(data[:10])
                time.sleep(0.1)
                data = data[10:]
            self.type(data)
            self.answers_written += 1

    def type(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass

    def text(self):
        with self.lock:
            return self.output

    def wait_for(self, predicate, what, timeout=20):
        deadline = time.monotonic() + timeout
        while not predicate(self.text()):
            if time.monotonic() > deadline:
                raise Failure(f"timed out waiting for {what}; the terminal got {self.text()[-300:]!r}")
            if self.process.poll() is not None and not predicate(self.text()):
                time.sleep(0.2)
                if predicate(self.text()):
                    return
                raise Failure(f"mojiview ended with {self.process.returncode} while waiting for {what}; "
                              f"the terminal got {self.text()[-300:]!r}")
            time.sleep(0.02)

    def frames(self, pattern=SIXEL_FRAME):
        if pattern is KITTY_FRAME:
            heads = [base64.b64decode(head) for head in pattern.findall(self.text())]
            return [struct.unpack(">II", head[16:24]) for head in heads if head[:8] == b"\x89PNG\r\n\x1a\n"]
        return [(int(w), int(h)) for w, h in pattern.findall(self.text())]

    def wait_frames(self, count, pattern=SIXEL_FRAME):
        self.wait_for(lambda out: len(pattern.findall(out)) >= count and out.endswith(b"\x1b\\"),
                      f"frame {count}")

    def wait_keyboard_mode(self):
        wait_keyboard_mode(self.slave)

    def wait_input_read(self, what, timeout=20):
        """Until the viewer has read everything typed or answered so far."""
        deadline = time.monotonic() + timeout
        while struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0] > 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure(f"the viewer did not read {what}")
            time.sleep(0.01)

    def finish(self, timeout=20):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("mojiview did not end")
        self.elapsed = time.monotonic() - self.started
        self.stop_answering()
        self.read_rest()
        self.stderr = self.process.stderr.read()
        after = termios.tcgetattr(self.slave)
        os.close(self.slave)
        os.close(self.master)
        return status, after

    def read_rest(self):
        """What the ended viewer wrote that the reader had not taken yet: a
        poll of the pty's other end sees every byte that was written."""
        while select.select([self.master], [], [], 0)[0]:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.output += chunk

    def stop_answering(self):
        with self.lock:
            self.running = False
        for timer in self.timers:
            timer.cancel()
        self.reader.join()

    def normal_screen(self):
        """What the terminal shows outside the graphics screen: the output
        with everything between entering and leaving it, and the queries,
        which show nothing, taken out."""
        out = QUERIES.sub(b"", self.text())
        start = out.find(ENTER_SCREEN)
        end = out.rfind(LEAVE_SCREEN)
        if start < 0:
            return out
        return out[:start] + (out[end + len(LEAVE_SCREEN):] if end > start else b"")


def start(case, answers="sixel", **options):
    name = os.path.join(case.workdir, "lines.txt")
    with open(name, "wb") as out:
        out.write(numbered_lines(case.lines))
    term = PlayedTerminal(case.binary, "lines.txt", case.workdir, answers=answers, **options)
    return term


def expect_failed_switch(term, within=3.0, reasons=()):
    """The switch failed as a mode that cannot be set, with reasons (byte
    strings) on standard error."""
    status, after = term.finish()
    expect(status == 1, f"exit status {status}, expected 1 (stderr {term.stderr[-300:]!r})")
    for reason in reasons:
        expect(reason in term.stderr, f"standard error {term.stderr!r} lacks {reason!r}")
    shown = term.text().replace(b"\r\n", b"\n")
    expect(shown.endswith(SWITCH_FAILED), f"the terminal shows {shown[-200:]!r}")
    expect(ENTER_SCREEN not in term.text(), "the graphics screen was entered")
    expect(term.elapsed < within, f"the failure took {term.elapsed:.1f} s")
    expect(after == term.before, "the terminal's settings were not restored")


def page_through(term, pattern=SIXEL_FRAME):
    """Return at the prompt, a first page, Escape; the terminal as before."""
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    term.wait_frames(1, pattern)
    term.type(b"\x1b")
    status, after = term.finish()
    expect(status == 0, f"exit status {status} (stderr {term.stderr[-300:]!r})")
    out = term.text()
    expect(out.index(PROMPT.replace(b"\n", b"\r\n")) < out.index(ENTER_SCREEN),
           "the prompt is not in the normal screen")
    expect(out.rstrip(b"\r\n").endswith(LEAVE_SCREEN), f"the graphics screen was not left: {out[-80:]!r}")
    expect(term.normal_screen().replace(b"\r\n", b"\n") == BANNER + PROMPT,
           f"the normal screen shows {term.normal_screen()!r}")
    expect(after == term.before, "the terminal's settings were not restored")


class Case:
    def __init__(self, binary, workdir):
        self.binary, self.workdir, self.lines = binary, workdir, 100


def case_sixel_terminal(case):
    """The device attributes list 4: sixel, on the alternate screen, at the
    scale that fits, and everything given back after Escape."""
    term = start(case, "sixel")
    page_through(term)
    expect(term.frames() == [(1280, 960)], f"frames {term.frames()}, expected one at scale 2")
    expect(not KITTY_FRAME.search(term.text()), "kitty graphics sent to a sixel terminal")


def case_size_from_terminal(case):
    """Where the kernel knows no pixels, the terminal's reports give the
    scale: the text area (CSI 14 t) or the cell (CSI 16 t) in pixels."""
    for report in (b"\x1b[4;1000;1280t", b"\x1b[6;20;10t"):
        term = start(case, "sixel", pixels=(0, 0))
        term.size_answer = report
        page_through(term)
        expect(term.frames() == [(1280, 960)], f"{report!r}: frames {term.frames()}, expected one at scale 2")


def case_kitty_terminal(case):
    """A graphics reply before the device attributes: kitty's protocol."""
    term = start(case, "kitty", pixels=(1280, 960))
    page_through(term, KITTY_FRAME)
    expect(term.frames(KITTY_FRAME) == [(1280, 960)], f"frames {term.frames(KITTY_FRAME)}")
    expect(not SIXEL_FRAME.search(term.text()), "sixel sent to a kitty terminal")


def case_no_graphics(case):
    """A terminal that answers without sixel or kitty: the viewer's own error."""
    term = start(case, "plain")
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    expect_failed_switch(term, reasons=[NO_WINDOW, b"no terminal graphics: the terminal draws neither sixel nor kitty "
                                        b"graphics\n", DISPLAY_HINT])
    expect(DA1_QUERY in term.text(), "the terminal was not asked")


def case_no_answer(case):
    """A terminal that never answers counts as one without graphics, soon."""
    term = start(case, "none")
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    asked = time.monotonic()
    term.type(b"\r")
    expect_failed_switch(term, reasons=[NO_WINDOW, b"the terminal did not answer its graphics query within 0.4 s\n",
                                        DISPLAY_HINT])
    waited = time.monotonic() - asked
    expect(waited < 1.5, f"the viewer waited {waited:.1f} s for an answer")


def case_late_answer(case):
    """Replies that come after the query time: the detection has given up,
    and a late size report at a page prompt is no key."""
    term = start(case, "sixel", delay=1.0)
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    expect_failed_switch(term)
    # Forced sixel on a terminal whose kernel knows no pixels: the size is
    # asked and answered late, while the first page waits for its key, and
    # the answer comes in two pieces, as over a slow link.
    term = start(case, "sixel", delay=1.0, pixels=(0, 0), env_extra={"MOJIVIEW_DISPLAY": "sixel"})
    term.size_answer = b"\x1b[4;960;1280t"
    term.split_answers = True
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    term.wait_frames(1)
    term.wait_for(lambda out: term.answers_written == 1, "the late reply")
    term.wait_input_read("the late reply")
    wait_key_waits(term.process, 2, "after the late reply")
    expect(len(term.frames()) == 1, f"the late reply paged on: frames {term.frames()}")
    expect(term.process.poll() is None, "the late reply ended the viewer")
    expect(term.frames() == [(640, 480)], f"frames {term.frames()}, expected scale 1 without a known size")
    term.type(b" ")
    term.wait_frames(2)
    term.type(b"\x1b")
    status, after = term.finish()
    expect(status == 0, f"exit status {status}")
    expect(after == term.before, "the terminal's settings were not restored")


def case_override(case):
    """MOJIVIEW_DISPLAY decides: sixel or kitty whatever the terminal says,
    a window or nothing, and a value that names no display is an error."""
    term = start(case, "none", env_extra={"MOJIVIEW_DISPLAY": "sixel"})
    page_through(term)
    term = start(case, "sixel", env_extra={"MOJIVIEW_DISPLAY": "kitty"})
    page_through(term, KITTY_FRAME)
    term = start(case, "sixel", env_extra={"MOJIVIEW_DISPLAY": "window"})
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    expect_failed_switch(term, reasons=[NO_WINDOW])
    expect(DA1_QUERY not in term.text(), "the terminal was asked although a window was wanted")
    term = start(case, "sixel", env_extra={"MOJIVIEW_DISPLAY": "vga"})
    status, _ = term.finish()
    expect(status == 1, f"exit status {status} for an unknown display")
    expect(term.text() == b"", f"the terminal shows {term.text()!r}")
    expect(b"MOJIVIEW_DISPLAY=vga" in term.stderr and b"window, sixel, kitty or auto" in term.stderr,
           f"standard error {term.stderr!r}")


def case_stdin_not_terminal(case):
    """Keys from a pipe: the terminal on standard output is not asked."""
    term = start(case, "sixel", stdin_pipe=True)
    term.process.stdin.write(b"\r")
    term.process.stdin.flush()
    expect_failed_switch(term, reasons=[b"standard input and output are not one terminal\n", DISPLAY_HINT])
    expect(DA1_QUERY not in term.text() and not KITTY_QUERY.search(term.text()), "the terminal was asked")


def case_resize(case):
    """A resize draws the frame again at the new scale; a page that waits
    sends nothing more."""
    term = start(case, "sixel", pixels=(800, 600))
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    term.wait_frames(1)
    wait_key_waits(term.process, 3, "at the first page")
    expect(term.frames() == [(640, 480)], f"frames while waiting: {term.frames()}")
    term.set_size(2000, 1600)
    term.process.send_signal(signal.SIGWINCH)
    term.wait_frames(2)
    expect(term.frames()[1] == (1920, 1440), f"frames {term.frames()}, expected scale 3 after the resize")
    term.type(b"\x1b")
    status, after = term.finish()
    expect(status == 0 and after == term.before, f"status {status}, settings restored {after == term.before}")


def case_too_small(case):
    """A terminal whose pixels cannot hold 640 x 480 (xterm's default 80 x 24
    cells of 6 x 13): no page cut off, the switch fails, and standard error
    says what there is and what is needed. While paging, a window made too
    small shows the same words until it is large enough again."""
    for answers, pixels, cells, reason in (
            ("sixel", (484, 316), (80, 24), b"mojiview: the terminal is too small: it has 484 x 316 pixels "
             b"(80 x 24 characters) and the display needs 640 x 493 (640 x 480 and a text row); make the window "
             b"larger or the font smaller\n"),
            ("kitty", (800, 470), (100, 47), b"has 800 x 470 pixels (100 x 47 characters) and the display needs "
             b"640 x 480; make")):
        term = start(case, answers)
        term.set_size(*pixels, *cells)
        term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
        term.wait_keyboard_mode()
        term.type(b"\r")
        expect_failed_switch(term, reasons=[reason])
        expect(b"no window" in term.stderr, f"{answers}: standard error {term.stderr!r}")
    term = start(case, "sixel", pixels=(1280, 1000))
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    term.wait_frames(1)
    term.set_size(484, 316, 80, 24)
    term.process.send_signal(signal.SIGWINCH)
    term.wait_for(lambda out: out.endswith(b"make the window larger or the font smaller"), "the too-small notice")
    expect(len(term.frames()) == 1, f"a page drawn into a terminal too small: frames {term.frames()}")
    term.set_size(1280, 1000)
    term.process.send_signal(signal.SIGWINCH)
    term.wait_frames(2)
    expect(term.frames() == [(1280, 960), (1280, 960)], f"frames {term.frames()}")
    term.type(b"\x1b")
    status, after = term.finish()
    expect(status == 0 and after == term.before, f"status {status}, settings restored {after == term.before}")


def case_ending_signals(case):
    """Ctrl-C, SIGTERM, SIGHUP and a terminal that goes away: the program
    ends with the normal screen, the cursor and the settings given back."""
    for how in ("ctrl-c", signal.SIGTERM, signal.SIGHUP):
        term = start(case, "sixel")
        term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
        term.wait_keyboard_mode()
        term.type(b"\r")
        term.wait_frames(1)
        if how == "ctrl-c":
            term.type(b"\x03")
            died_of = signal.SIGINT
        else:
            term.process.send_signal(how)
            died_of = how
        status, after = term.finish()
        expect(status == -died_of, f"{how}: exit status {status}, expected death by {died_of}")
        expect(term.text().endswith(LEAVE_SCREEN), f"{how}: the graphics screen was not left")
        expect(after == term.before, f"{how}: the terminal's settings were not restored")
    term = start(case, "sixel")
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    term.wait_frames(1)
    term.stop_answering()
    os.close(term.master)
    try:
        term.process.wait(10)
    except subprocess.TimeoutExpired:
        term.process.kill()
        raise Failure("the viewer did not end when its terminal went away")
    os.close(term.slave)


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def case_stop_and_continue(case):
    """A stop (Ctrl-Z in the shell) gives the terminal back as it was; on
    continuing the viewer takes it again and draws the page anew."""
    term = start(case, "sixel", own_session=False)
    term.wait_for(lambda out: PROMPT in out.replace(b"\r\n", b"\n"), "the prompt")
    term.wait_keyboard_mode()
    term.type(b"\r")
    term.wait_frames(1)
    term.process.send_signal(signal.SIGTSTP)
    deadline = time.monotonic() + 10
    while process_state(term.process.pid) != "T":
        expect(time.monotonic() < deadline, "the viewer did not stop")
        time.sleep(0.05)
    term.wait_for(lambda out: out.endswith(LEAVE_SCREEN), "the graphics screen left at the stop", timeout=5)
    expect(termios.tcgetattr(term.slave) == term.before, "the terminal's settings were not restored at the stop")
    term.process.send_signal(signal.SIGCONT)
    term.wait_frames(2)
    expect(term.text().count(ENTER_SCREEN) == 2, "the graphics screen was not entered again")
    term.wait_keyboard_mode()
    term.type(b"\x1b")
    status, after = term.finish()
    expect(status == 0 and after == term.before, f"status {status}, settings restored {after == term.before}")


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(f"usage: {sys.argv[0]} MOJIVIEW {{{','.join(CASES)}}}")
        return 2
    with tempfile.TemporaryDirectory() as workdir:
        CASES[sys.argv[2]](Case(os.path.abspath(sys.argv[1]), workdir))
    print(f"{sys.argv[2]}: passed")
    return 0


if __name__ == "__main__":
    run_test_script(main)

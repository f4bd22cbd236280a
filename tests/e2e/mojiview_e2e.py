#!/usr/bin/env python3
"""End-to-end tests of the real mojiview binary in a window under Xvfb.

usage: mojiview_e2e.py MOJIVIEW CLOSE_WINDOW CASE

Each CASE starts its own Xvfb (no display is needed around the test) and
drives the viewer with keys on standard input, from a pseudo-terminal or
through the window, reading back screenshots of the window.
"""

import gzip
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

from e2e_support import (BLACK, CYAN, GRAB_WINDOW, LIGHT_GREY, MAGENTA, Failure, MapWatcher, Viewer, Xserver,
                         expect, japanese_manual, need_tool, run_test_script, text_in_three_charsets, wait_key_waits,
                         wait_keyboard_mode)

BANNER = b'<<< Moji Viewer "mojiview" version 1.0 >>>\n\n'
ENGLISH_PROMPT = b"Push return key to change video mode.\n"
JAPANESE_PROMPT = "ビデオモードを変更します。\nリターンキーを押してください。\n"
SWITCH_FAILED = b"Error: Cannot change video mode\n"
MORE_WIDTH = 7 * len("--- more ---")
EOF_WIDTH = 7 * len("[ EOF ]")


def numbered_lines(count):
    return b"".join(b"Line %d\n" % n for n in range(1, count + 1))


def more_prompt(screen):
    return screen.marker_row() == (33, CYAN, MORE_WIDTH)


def end_marker_at(row):
    return lambda screen: screen.marker_row() == (row, MAGENTA, EOF_WIDTH)


def check_page(screen, text_rows, marker):
    """Text on exactly text_rows, the marker bar, nothing drawn elsewhere."""
    expect(screen.is_whole_scale(), "the display is not scaled by a whole number with square pixels")
    expect(screen.border_is_black(), "the letterbox around the display is not black")
    expect(screen.marker_row() == marker, f"marker {screen.marker_row()}, expected {marker}")
    expect(screen.rows_with_text() == list(text_rows),
           f"text on rows {screen.rows_with_text()}, expected {list(text_rows)}")
    row, colour, width = marker
    y0 = row * 12
    bar = screen.count(colour, 0, y0, width, y0 + 8)
    expect(bar > width * 8 // 2, f"the marker bar is mostly not {colour}: {bar} of {width * 8} pixels")
    expect(screen.colours_in(0, y0 + 8, 640, y0 + 12) == {BLACK}, "the marker row's lower scan lines are drawn")
    expect(screen.colours_in(560, 0, 640, 480) == {BLACK}, "something is drawn right of the text area")
    expect(screen.colours_in(0, 408, 640, 480) == {BLACK}, "something is drawn below the text area")
    expect(screen.colours_in() <= {BLACK, LIGHT_GREY, colour}, f"unexpected colours {screen.colours_in()}")


class Case:
    def __init__(self, binary, close_window, workdir):
        self.binary = binary
        self.close_window_tool = close_window
        self.workdir = workdir
        self.x = None

    def file(self, name, data):
        with open(os.path.join(self.workdir, name), "wb") as out:
            out.write(data)
        return name

    def xserver(self, **size):
        self.x = Xserver(**size)
        return self.x

    def viewer(self, name, **options):
        return Viewer(self.x, self.binary, name, self.workdir, **options)

    def expect_clean_end(self, viewer, stdout_start=BANNER + ENGLISH_PROMPT):
        status, out, err = viewer.finish()
        expect(status == 0, f"exit status {status}, expected 0 (stderr {err[-300:]!r})")
        expect(out == stdout_start, f"standard output {out!r}")
        return out

    def window_gone(self, title):
        found = self.x.run_tool("xdotool", "search", "--name", f"^{title}$", check=False)
        return not found.stdout.split()


def case_pages_by_stdin(case):
    """Keys on a pipe page through a file; the window shows rows, colours and markers."""
    case.xserver()
    maps = MapWatcher(case.x, case.workdir)
    name = case.file("lines40.txt", numbered_lines(40))
    viewer = case.viewer(name)
    viewer.send(b"\r")
    window = viewer.wait_window()
    check_page(viewer.wait_screen(more_prompt, "the more prompt"), range(33), (33, CYAN, MORE_WIDTH))
    # The window appears once: no other window comes and goes on the way.
    mapped = maps.mapped_windows()
    maps.stop()
    expect(mapped == [int(window)], f"windows mapped: {[hex(w) for w in mapped]}, expected only {int(window):#x}")
    viewer.send(b" ")
    # Lines 34 to 40 on rows 0-6, the empty line after the last line feed on
    # row 7, the end marker under it.
    check_page(viewer.wait_screen(end_marker_at(8), "the end marker"), range(7), (8, MAGENTA, EOF_WIDTH))
    viewer.send(b"x")
    case.expect_clean_end(viewer)
    expect(case.window_gone(f"mojiview - {name}"), "the window is still there after the end")


def case_escape_stops(case):
    """Escape at the more prompt ends the viewer at once with status 0."""
    case.xserver()
    name = case.file("lines100.txt", numbered_lines(100))
    viewer = case.viewer(name)
    viewer.send(b"\x1b")  # Escape at the start prompt counts as any key
    viewer.wait_window()
    viewer.wait_screen(more_prompt, "the more prompt")
    viewer.send(b"\x1b")
    case.expect_clean_end(viewer)


def case_empty_file(case):
    """An empty file: nothing on row 0, the end marker on row 1."""
    case.xserver()
    name = case.file("empty.txt", b"")
    viewer = case.viewer(name)
    viewer.send(b"\r")
    viewer.wait_window()
    check_page(viewer.wait_screen(end_marker_at(1), "the end marker"), [], (1, MAGENTA, EOF_WIDTH))
    viewer.send(b"\r")
    case.expect_clean_end(viewer)


def case_window_keys(case):
    """Keys typed into the window: an extended key gives 0 and its scan code."""
    case.xserver()
    name = case.file("lines69.txt", numbered_lines(69))
    viewer = case.viewer(name)
    viewer.send(b"\r")
    viewer.close_stdin()  # from here on only the window gives keys
    viewer.wait_window()
    viewer.wait_screen(more_prompt, "the more prompt")
    # Down: its 0 shows page 2, its scan code answers page 2's prompt, so
    # page 3 shows lines 67-69, the empty last line and the end marker.
    viewer.window_key("Down")
    check_page(viewer.wait_screen(end_marker_at(4), "page 3"), range(3), (4, MAGENTA, EOF_WIDTH))
    viewer.window_key("Return")
    case.expect_clean_end(viewer)


def case_window_close(case):
    """Closing the window counts as Escape."""
    case.xserver()
    name = case.file("lines100.txt", numbered_lines(100))
    viewer = case.viewer(name)
    viewer.send(b" ")
    window = viewer.wait_window()
    viewer.wait_screen(more_prompt, "the more prompt")
    case.x.run_tool(case.close_window_tool, window)
    case.expect_clean_end(viewer)


def case_resize_letterbox(case):
    """A resized window keeps square pixels, whole-number scaled, black bars around."""
    case.xserver()
    name = case.file("lines40.txt", numbered_lines(40))
    viewer = case.viewer(name)
    viewer.send(b" ")
    window = viewer.wait_window()
    first = viewer.wait_screen(more_prompt, "the more prompt")
    expect(first.scale == 2, f"a 1280x1024 screen should give scale 2, got {first.scale}")
    # The window starts at the top of the 1280x1024 screen; screenshots of it
    # must stay on the screen.
    for width, height, scale in ((1000, 700, 1), (1100, 990, 1), (1280, 990, 2)):
        case.x.run_tool("xdotool", "windowsize", window, str(width), str(height))
        screen = viewer.wait_screen(lambda s: (s.window_w, s.window_h) == (width, height) and more_prompt(s),
                                    f"the page in a {width}x{height} window")
        expect(screen.scale == scale, f"scale {screen.scale} in {width}x{height}, expected {scale}")
        check_page(screen, range(33), (33, CYAN, MORE_WIDTH))
    # Unmapped and mapped again, the window has lost its content and shows
    # the page again on the expose.
    case.x.run_tool("xdotool", "windowunmap", "--sync", window)
    case.x.run_tool("xdotool", "windowmap", "--sync", window)
    check_page(viewer.wait_screen(more_prompt, "the page after an expose"), range(33), (33, CYAN, MORE_WIDTH))
    viewer.send(b"\x1b")
    case.expect_clean_end(viewer)


def case_closed_stdin(case):
    """With standard input closed the text file is not read as keys: the first
    page waits for the window."""
    case.xserver()
    name = case.file("lines100.txt", numbered_lines(100))
    viewer = Viewer.__new__(Viewer)
    viewer.x, viewer.file_name = case.x, name
    viewer.process = subprocess.Popen([case.binary, name], cwd=case.workdir, stdin=subprocess.DEVNULL,
                                      preexec_fn=lambda: os.close(0), stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, env=case.x.env())
    window = viewer.wait_window()
    first = viewer.wait_screen(more_prompt, "the more prompt")
    # Had the file become the keys, the viewer would have paged on and ended
    # instead of sitting in its key wait.
    wait_key_waits(viewer.process, 3, "at the first page")
    expect(viewer.process.poll() is None, "the first page did not wait for a key")
    viewer.window_key("space")
    viewer.wait_screen(lambda s: more_prompt(s) and bytes(s.colours) != bytes(first.colours), "the second page")
    case.x.run_tool(case.close_window_tool, window)
    case.expect_clean_end(viewer)


def case_no_display(case):
    """Without a display the mode stays 3: the viewer's own error, status 1;
    standard error tells why and what would help."""
    name = case.file("lines40.txt", numbered_lines(40))
    for stdin in (subprocess.DEVNULL, subprocess.PIPE):
        viewer = case.viewer(name, stdin=stdin)
        if stdin == subprocess.PIPE:
            viewer.send(b"\r")
        status, out, err = viewer.finish()
        expect(status == 1, f"exit status {status}, expected 1")
        expect(out == BANNER + ENGLISH_PROMPT + SWITCH_FAILED, f"standard output {out!r}")
        for reason in (b"no window: ", b"no terminal graphics: standard input and output are not one terminal\n",
                       b"xterm -ti vt340", b"MOJIVIEW_DISPLAY=window, sixel or kitty"):
            expect(reason in err, f"standard error {err!r} lacks {reason!r}")


def case_prompt_in_a_pipe(case):
    """Standard output into a pipe follows the locale's charset as unseal's
    and seal's do: the Japanese prompt in UTF-8 under a UTF-8 locale, its
    Shift_JIS bytes under a Shift_JIS one, the English prompt where the
    console would show only question marks."""
    name = case.file("lines3.txt", numbered_lines(3))
    cases = [
        ({"LANG": "ja_JP.UTF-8"}, JAPANESE_PROMPT.encode("utf-8")),
        ({"LC_ALL": "ja_JP.utf8", "LANG": "C"}, JAPANESE_PROMPT.encode("utf-8")),
        ({"LC_CTYPE": "ja_JP.SJIS", "LANG": "ja_JP.UTF-8"}, JAPANESE_PROMPT.encode("cp932")),
        ({"LANG": "ja_JP.eucJP"}, ENGLISH_PROMPT),
        ({"LANG": "ja_JP"}, ENGLISH_PROMPT),
        ({"LANG": "C.UTF-8"}, ENGLISH_PROMPT),
    ]
    for locale, prompt in cases:
        env = {"LC_ALL": "", "LC_CTYPE": "", "LANG": "", **locale}
        viewer = case.viewer(name, env_extra=env)
        viewer.send(b"\r")
        status, out, err = viewer.finish()
        expect(status == 1, f"{locale}: exit status {status}, expected 1 (no display)")
        expect(out == BANNER + prompt + SWITCH_FAILED, f"{locale}: standard output {out!r}")


def case_prompt_before_the_key(case):
    """Into a pipe, the banner and the prompt are written out before the
    viewer waits for Return, so that a log (mojiview | tee) shows what it
    waits for."""
    name = case.file("lines3.txt", numbered_lines(3))
    viewer = case.viewer(name, env_extra={"LC_ALL": "", "LC_CTYPE": "", "LANG": "C.UTF-8"})
    wanted = BANNER + ENGLISH_PROMPT
    shown = b""
    deadline = time.monotonic() + 20
    while not shown.startswith(wanted) and time.monotonic() < deadline:
        ready, _, _ = select.select([viewer.process.stdout], [], [], 1)
        if ready:
            chunk = os.read(viewer.process.stdout.fileno(), 4096)
            if not chunk:
                break
            shown += chunk
    expect(shown.startswith(wanted), f"before Return, standard output holds {shown!r}")
    viewer.send(b"\r")
    status, out, _ = viewer.finish()
    expect(status == 1 and shown + out == wanted + SWITCH_FAILED, f"status {status}, output {shown + out!r}")


def case_japanese_manual(case):
    """A real Japanese text (a manual page in Shift_JIS) pages to its end."""
    manual = "/usr/share/man/ja/man1/ls.1.gz"
    expect(os.path.exists(manual), f"{manual} is missing (package manpages-ja)")
    with gzip.open(manual) as page:
        text = page.read().decode("utf-8").encode("cp932", errors="replace")
    case.xserver()
    name = case.file("ls.1.txt", text)
    viewer = case.viewer(name, env_extra={"LANG": "ja_JP.UTF-8", "LC_ALL": "", "LC_CTYPE": ""})
    viewer.send(b"\r")
    viewer.wait_window()
    screen = viewer.wait_screen(lambda s: s.marker_row() is not None, "page 1")
    pages = 1
    while True:
        row, colour, _ = screen.marker_row()
        expect(screen.rows_with_text(), f"page {pages} shows no text")
        if colour == MAGENTA:
            break
        expect((row, colour) == (33, CYAN), f"page {pages}: marker {screen.marker_row()}")
        expect(pages < 100, "the manual does not end")
        before = bytes(screen.colours)
        viewer.send(b" ")
        screen = viewer.wait_screen(lambda s: s.marker_row() is not None and bytes(s.colours) != before,
                                    f"page {pages + 1}")
        pages += 1
    expect(pages >= 3, f"only {pages} pages")
    viewer.send(b" ")
    # Redirected output too shows the Japanese prompt in the locale's UTF-8.
    case.expect_clean_end(viewer, BANNER + JAPANESE_PROMPT.encode("utf-8"))


def window_pages(case, name):
    """Every page of name as the window shows it (colour numbers), Space at
    each prompt, and what mojiview wrote on standard error."""
    viewer = case.viewer(name)
    viewer.send(b"\r")
    viewer.wait_window()
    pages = []
    while not pages or pages[-1][1] != MAGENTA:  # until [ EOF ]
        expect(len(pages) < 100, f"{name} does not end")
        if pages:
            viewer.send(b" ")
        before = pages[-1][0] if pages else None
        screen = viewer.wait_screen(lambda s: s.marker_row() is not None and bytes(s.colours) != before,
                                    f"page {len(pages) + 1} of {name}")
        pages.append((bytes(screen.colours), screen.marker_row()[1]))
    viewer.send(b" ")
    status, _, err = viewer.finish()
    expect(status == 0, f"{name}: exit status {status} (stderr {err[-300:]!r})")
    return [colours for colours, _ in pages], err


def case_converted_texts(case):
    """A UTF-8 and an EUC-JP version of a Japanese text show, page for page
    and pixel for pixel, what its Shift_JIS version shows; standard error
    says once what was converted, and nothing for the Shift_JIS file."""
    sjis, utf8, euc = text_in_three_charsets(japanese_manual())
    case.xserver()
    wanted, err = window_pages(case, case.file("ls.sjis", sjis))
    expect(b"converted" not in err, f"for the Shift_JIS file standard error says {err!r}")
    for name, data, charset in (("ls.utf8", utf8, "UTF-8"), ("ls.euc", euc, "EUC-JP")):
        pages, err = window_pages(case, case.file(name, data))
        expect(len(pages) == len(wanted), f"{name}: {len(pages)} pages, the Shift_JIS version {len(wanted)}")
        for number, (page, want) in enumerate(zip(pages, wanted), start=1):
            differing = sum(1 for a, b in zip(page, want) if a != b)
            expect(differing == 0, f"{name}: page {number} differs from the Shift_JIS version's in {differing} pixels")
        line = f"mojiview: {name} is {charset}: shown converted to Shift_JIS\n".encode()
        expect(err.splitlines(keepends=True).count(line) == 1, f"{name}: standard error {err!r} lacks {line!r}")
    print(f"converted_texts: the UTF-8 and EUC-JP versions show the {len(wanted)} pages of the Shift_JIS one")


def case_open_failures(case):
    """A name that opens no file: the viewer's own "File not found." on
    standard output and status 1; standard error names the file and why."""
    os.mkdir(os.path.join(case.workdir, "folder"))
    case.file("plain.txt", b"x")
    os.chmod(os.path.join(case.workdir, case.file("locked.txt", b"secret")), 0)
    command = [case.binary]
    if os.geteuid() == 0:  # root reads any file: a copy of mojiview runs as nobody
        os.chmod(case.workdir, 0o755)
        shutil.copy(case.binary, os.path.join(case.workdir, "mojiview"))
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "./mojiview"]
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for name, reason in (("folder", "Is a directory"), ("missing.txt", "No such file or directory"),
                         ("plain.txt/x", "Not a directory"), ("locked.txt", "Permission denied")):
        done = subprocess.run(command + [name], cwd=case.workdir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=20)
        expect(done.returncode == 1, f"{name}: exit status {done.returncode}, expected 1")
        expect(done.stdout == BANNER + b"File not found.\n", f"{name}: standard output {done.stdout!r}")
        expect(done.stderr == f"mojiview: {name}: {reason}\n".encode(), f"{name}: standard error {done.stderr!r}")


class Terminal:
    """mojiview with standard input and output on a pseudo-terminal."""

    def __init__(self, case, name, lang):
        self.master, self.slave = os.openpty()
        self.before = termios.tcgetattr(self.slave)
        env = case.x.env(LANG=lang, LC_ALL="", LC_CTYPE="")
        self.process = subprocess.Popen([case.binary, name], cwd=case.workdir, stdin=self.slave,
                                        stdout=self.slave, stderr=subprocess.PIPE, env=env)
        self.output = b""

    def read_until(self, wanted, timeout=20):
        deadline = time.monotonic() + timeout
        while wanted not in self.output:
            if time.monotonic() > deadline:
                raise Failure(f"terminal shows {self.output!r}, not {wanted!r}")
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                self.output += os.read(self.master, 4096)

    def wait_keyboard_mode(self):
        wait_keyboard_mode(self.slave)

    def type(self, data):
        os.write(self.master, data)

    def finish(self, timeout=20):
        status = self.process.wait(timeout)
        self.stderr = self.process.stderr.read()
        ready, _, _ = select.select([self.master], [], [], 0.2)
        if ready:
            self.output += os.read(self.master, 4096)
        after = termios.tcgetattr(self.slave)
        os.close(self.slave)
        os.close(self.master)
        return status, after


def case_terminal_keys(case):
    """From a terminal: Japanese prompt shown in its UTF-8, keys without echo,
    an escape sequence as an extended key, the terminal's settings kept."""
    case.xserver()
    name = case.file("lines69.txt", numbered_lines(69))
    term = Terminal(case, name, "ja_JP.UTF-8")
    term.read_until(JAPANESE_PROMPT.encode("utf-8").replace(b"\n", b"\r\n"))
    term.wait_keyboard_mode()
    term.type(b"k")
    viewer = Viewer.__new__(Viewer)
    viewer.x, viewer.file_name, viewer.process = case.x, name, term.process
    viewer.wait_window()
    viewer.wait_screen(more_prompt, "the more prompt")
    term.type(b"\x1b[B")  # the Down key of a VT100-style terminal
    viewer.wait_screen(end_marker_at(4), "page 3")
    term.type(b"q")
    status, after = term.finish()
    expect(status == 0, f"exit status {status}, expected 0 (stderr {term.stderr[-300:]!r})")
    expect(b"k" not in term.output, f"a key was echoed: {term.output!r}")
    expect(after == term.before, "the terminal's settings were not restored")


def case_interrupt(case):
    """Ctrl-C at a page prompt, from the terminal or the window, ends the
    program as an interruption with the terminal as it was."""
    case.xserver()
    name = case.file("lines100.txt", numbered_lines(100))
    for source in ("terminal", "window"):
        term = Terminal(case, name, "C")
        term.read_until(ENGLISH_PROMPT.replace(b"\n", b"\r\n"))
        term.wait_keyboard_mode()
        term.type(b"\x03")  # Ctrl-C at the start prompt is just a key
        viewer = Viewer.__new__(Viewer)
        viewer.x, viewer.file_name, viewer.process = case.x, name, term.process
        viewer.wait_window()
        viewer.wait_screen(more_prompt, "the more prompt")
        if source == "terminal":
            term.type(b"\x03")
        else:
            viewer.window_key("ctrl+c")
        status, after = term.finish()
        expect(status == -signal.SIGINT, f"{source}: exit status {status}, expected death by SIGINT")
        expect(after == term.before, f"{source}: the terminal's settings were not restored")
        expect(case.window_gone(f"mojiview - {name}"), f"{source}: the window stayed")


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in CASES:
        print(f"usage: {sys.argv[0]} MOJIVIEW CLOSE_WINDOW {{{','.join(CASES)}}}")
        return 2
    for tool in ("xdotool", GRAB_WINDOW):
        need_tool(tool)
    with tempfile.TemporaryDirectory() as workdir:
        case = Case(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), workdir)
        try:
            CASES[sys.argv[3]](case)
        finally:
            if case.x is not None:
                case.x.stop()
    print(f"{sys.argv[3]}: passed")
    return 0


if __name__ == "__main__":
    run_test_script(main)

#!/usr/bin/env python3
"""MOJIVIEW.EXE in a DOSBox window against the Linux build's display.

usage: dos_screen_test.py MOJIVIEW.EXE VIEWER_FRAMES PROBES CASE

Each page that DOSBox shows, after the same keys, must hold the same colour
number at every one of the 640 x 480 pixels as the frame that the Linux
build's viewer code draws on its emulated display (VIEWER_FRAMES). After
the viewer has ended, by Escape, by Ctrl-C at a page prompt or by a disk
error while a page is read, the display must be back in text mode
(probes/ctrlc.S gives DOSBox the Ctrl-C handling of DOS, which it leaves
out; probes/fault.S raises the disk error's INT 24h). On a failure the two frames are kept as PNGs in
the current directory.
"""

import gzip
import os
import subprocess
import sys
import tempfile

import dosbox_support as dosbox
from dosbox_support import Failure

RETURN, SPACE, ESCAPE = 13, 32, 27
XDOTOOL_KEY = {RETURN: "Return", SPACE: "space", ESCAPE: "Escape"}


def expect(condition, message):
    if not condition:
        raise Failure(message)


def manual_page():
    """A real Japanese text: the ls(1) manual page, in Shift_JIS."""
    manual = "/usr/share/man/ja/man1/ls.1.gz"
    expect(os.path.exists(manual), f"{manual} is missing (package manpages-ja)")
    with gzip.open(manual) as page:
        return page.read().decode("utf-8").encode("cp932", errors="replace")


def full_width_pages():
    """Two pages and a bit of full-width text: one long line that fills every
    row with 40 characters."""
    kana = "".join(chr(c) for c in range(ord("ぁ"), ord("ん") + 1))
    kanji = "日本語文字表示試験漢字亜唖娃阿哀愛挨姶逢葵茜穐悪握渥旭葦芦鯵梓圧斡扱宛姐虻飴絢綾鮎或粟袷安庵按暗案闇鞍杏"
    pool = kana + kanji
    text = "".join(pool[(n * 7) % len(pool)] for n in range(40 * 70))
    return (text + "\n").encode("cp932")


def edge_text():
    """What the line reader and the drawing must treat alike on both builds."""
    return b"".join([
        b"Tab\there, a bell \x07, an escape \x1b and DEL \x7f stand as '_'.\r\n",
        b"Half-width katakana: \xb1\xb2\xb3\xb4\xb5 \xdf\xa1.\n",
        b"Level-2 kanji and an unassigned pair show the geta mark: \x98\x9f \xea\xa5 \x85\x40.\n",
        b"x" * 79 + b"\x82\xa0" + b"y\n",               # a pair that does not fit column 80
        b"z" * 80 + b"\n",                             # exactly 80 columns
        b"w" * 200 + b"\n",                            # a long line in three
        b"A cut pair at the line's end \x82\n",
        b"\n\n",
        b"Box drawing \x84\x9f\x84\xa0\x84\xa1 and the yen sign \\ end here.\n",
        b"".join(b"line %d\n" % n for n in range(1, 40)),
        b"\x1aAfter the end-of-file byte nothing shows.\n",
    ])


# name: (file bytes or a function giving them, keys after the start key,
# how the viewer ends). Keys go one by one, each once the page before it
# has been compared.
CASES = {
    "demo": (lambda: open(DEMO_TEXT, "rb").read(), None, "end"),
    "manual": (manual_page, None, "end"),
    "full_width": (full_width_pages, None, "end"),
    "edge_lines": (edge_text, None, "end"),
    "empty": (lambda: b"", None, "end"),
    "escape": (full_width_pages, [ESCAPE], "escape"),
    "ctrl_c": (full_width_pages, ["ctrl+c"], "ctrl_c"),
    "critical_error": (full_width_pages, [SPACE], "critical_error"),
}
# The probe lines a case runs before the viewer: a read fault at the eighth
# block of the text, which the second page reads.
PROBE_LINES = {"critical_error": ["FAULT E 3F 8"]}
DEMO_TEXT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "extractor", "demo",
                         "NIHONGO.TXT")


def linux_frames(viewer_frames, text_path, keys, workdir):
    """The Linux build's frame at each page prompt for these keys."""
    out = os.path.join(workdir, "linux")
    os.makedirs(out, exist_ok=True)
    codes = [str(RETURN)] + [str(k if isinstance(k, int) else 3) for k in keys]
    result = subprocess.run([viewer_frames, text_path, out] + codes, capture_output=True, check=False)
    expect(result.returncode == 0, f"viewer_frames failed: {result.stderr.decode(errors='replace')}")
    count = int(result.stdout)
    return [open(os.path.join(out, f"page-{n}.bin"), "rb").read() for n in range(1, count + 1)]


def keep_pngs(case, page, dos_frame, linux_frame):
    stem = f"dos_screen-{case}-page-{page}"
    if dos_frame is not None:
        dosbox.save_png(dos_frame, stem + "-dos.png")
    dosbox.save_png(linux_frame, stem + "-linux.png")
    if dos_frame is None:
        return "no clean 640 x 480 frame was seen"
    differing = [i for i in range(len(linux_frame)) if dos_frame[i] != linux_frame[i]]
    first = differing[0]
    return (f"{len(differing)} pixels differ, the first at ({first % 640},{first // 640}): "
            f"DOS {dos_frame[first]}, Linux {linux_frame[first]}; see {stem}-*.png")


def run_case(name, exe, viewer_frames, probes, workdir):
    make_text, keys, ending = CASES[name]
    text_path = os.path.join(workdir, "TEXT.TXT")
    with open(text_path, "wb") as text:
        text.write(make_text())
    files = {"MOJIVIEW.EXE": exe, "TEXT.TXT": text_path}
    for probe in ("VMODE.COM", "CTRLC.COM", "FAULT.COM"):
        files[probe] = os.path.join(probes, probe)

    # Unless the case says otherwise: space at every "--- more ---", then
    # one more for "[ EOF ]".
    frames = linux_frames(viewer_frames, text_path, keys or [SPACE] * 500, workdir)
    expect(frames, "the Linux build showed no page")
    if keys is None:
        keys = [SPACE] * len(frames)
    frames = frames[:len(keys)]

    # CTRLC first, so that Ctrl-C ends a program as on DOS; READY.TXT says
    # that the viewer starts now. After the viewer: the video mode into
    # MODE.TXT, then a pause, so that the text screen can be looked at before
    # DOSBox ends.
    autoexec = (["CTRLC"] + PROBE_LINES.get(name, []) +
                ["ECHO ready>READY.TXT", "MOJIVIEW TEXT.TXT", "VMODE > MODE.TXT", "pause"])
    window = dosbox.DosWindow(files, autoexec)
    try:
        window.start_key("Return", "READY.TXT")
        for page, frame in enumerate(frames, start=1):
            same, seen = window.wait_frame(frame)
            if not same:
                raise Failure(f"page {page}: {keep_pngs(name, page, seen, frame)}")
            key = keys[page - 1]
            window.key(XDOTOOL_KEY.get(key, key))
        expect(window.wait_window_size((640, 400)), "the window did not go back to the 80 x 25 text screen")
        window.wait_file(os.path.join(window.drive, "MODE.TXT"))
        shot = window.grab()
        if shot is not None:
            dosbox.save_rgb_png(shot, f"dos_screen-{name}-after.png")
        window.key("space")
        mode = window.wait_end(30).data("MODE.TXT").strip()
    finally:
        window.stop()
    expect(mode == b"03", f"after the viewer ({ending}) the video mode is {mode!r}, not 03")
    print(f"{name}: {len(frames)} page(s) identical, text mode 03 after {ending}")


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in CASES:
        print(f"usage: {sys.argv[0]} MOJIVIEW.EXE VIEWER_FRAMES PROBES {{{','.join(CASES)}}}")
        return 2
    exe, viewer_frames, probes, name = sys.argv[1:]
    expect(os.path.exists(exe), f"{exe} is missing: build the DOS programs (cmake --preset dos)")
    with tempfile.TemporaryDirectory() as workdir:
        run_case(name, os.path.abspath(exe), os.path.abspath(viewer_frames), os.path.abspath(probes), workdir)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)

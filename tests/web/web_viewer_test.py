#!/usr/bin/env python3
"""The page's text task in headless Chromium against the Linux build.

usage: web_viewer_test.py SITE VIEWER_FRAMES CASE

At each page prompt the canvas must hold, at every one of its 640 x 480
pixels, the colour number of the frame that the Linux build's viewer code
draws on its emulated display for the same file and keys (VIEWER_FRAMES).
After the viewer has ended the display is closed and the console holds what
the Linux build writes. The page must ask for nothing but its own files.
On a failure both frames are kept as PNGs in the current directory.
"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos_e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)

from dos_screen_test import DEMO_TEXT, edge_text, full_width_pages, linux_frames, manual_page  # noqa: E402
from dosbox_support import save_png  # noqa: E402
from web_page import Failure, Page, exit_with, expect  # noqa: E402

SPACE, ESCAPE = 32, 27
BANNER = '<<< Moji Viewer "mojiview" version 1.0 >>>\n\n'
PROMPTS = {"en": "Push return key to change video mode.\n",
           "ja": "ビデオモードを変更します。\nリターンキーを押してください。\n"}


def geta_for_lacking(text):
    """Shift_JIS of text, each character that code page 932 lacks as the geta mark."""
    out = bytearray()
    for character in text:
        try:
            out += character.encode("cp932")
        except UnicodeEncodeError:
            out += "〓".encode("cp932")
    return bytes(out)


def utf8_manual():
    """The ls(1) page as UTF-8 (with a byte order mark), and the Shift_JIS
    that the page must show for it."""
    text = manual_page().decode("cp932") + "Lacking in code page 932: \u00e9\u20ac\U0001F600 end.\n"
    return b"\xef\xbb\xbf" + text.encode("utf-8"), geta_for_lacking(text)


# name: (file bytes, the Shift_JIS the viewer must show, keys at the page
# prompts or None for Space at each, the page's language, whether the start
# prompt is answered by a tap, what #status must say).
def cases():
    demo = open(DEMO_TEXT, "rb").read()
    manual = manual_page()
    edges = edge_text()
    full = full_width_pages()
    utf8, utf8_shown = utf8_manual()
    return {
        "demo": (demo, demo, None, "en", True, "was shown"),
        "manual": (manual, manual, None, "en", False, "was shown"),
        "edge_lines": (edges, edges, None, "en", False, "was shown"),
        "escape": (full, full, [ESCAPE], "en", False, "was shown"),
        "utf8_japanese": (utf8, utf8_shown, None, "ja", False, "UTF-8"),
    }


KEY_TEXT = {SPACE: " ", ESCAPE: "\ue00c"}


def compare(name, page_number, seen, wanted):
    if seen == wanted:
        return
    stem = f"web_viewer-{name}-page-{page_number}"
    save_png(seen, stem + "-web.png")
    save_png(wanted, stem + "-linux.png")
    differing = [i for i in range(len(wanted)) if i >= len(seen) or seen[i] != wanted[i]]
    first = differing[0]
    raise Failure(f"page {page_number}: {len(differing)} pixels differ, the first at ({first % 640},{first // 640}); "
                  f"see {stem}-*.png")


def run_case(name, site, viewer_frames, workdir):
    data, shown, keys, lang, tap_start, status_word = cases()[name]
    text_path = os.path.join(workdir, f"{name}.txt")
    with open(text_path, "wb") as text:
        text.write(data)
    shown_path = os.path.join(workdir, "shown.txt")
    with open(shown_path, "wb") as text:
        text.write(shown)
    frames = linux_frames(viewer_frames, shown_path, keys or [SPACE] * 500, workdir)
    expect(frames, "the Linux build showed no page")
    if keys is None:
        keys = [SPACE] * len(frames)
    frames = frames[:len(keys)]

    page = Page(site, lang=lang)
    try:
        page.choose("open-text", text_path)
        prompt = BANNER + PROMPTS[lang]
        page.wait(f"return document.getElementById('console').textContent === {prompt!r}",
                  "the banner and prompt did not appear as console text")
        expect(not page.display_shown(), "the display opened before the start key")
        if tap_start:
            page.tap("console")
        else:
            page.key("\n")
        for number, frame in enumerate(frames, start=1):
            page.wait_key_wait(number)
            expect(page.display_shown(), f"page {number}: the display is not shown")
            compare(name, number, page.frame(), frame)
            page.key(KEY_TEXT[keys[number - 1]])
        page.wait("return document.getElementById('screen').hidden", "the display did not close after the viewer")
        page.wait(f"return document.getElementById('status').textContent.includes({status_word!r})",
                  f"#status does not say {status_word!r}")
        expect(page.text("console") == prompt, f"the console after the viewer holds {page.text('console')!r}")
        page.expect_own_requests_only()
    finally:
        page.close()
    print(f"{name}: {len(frames)} page(s) identical to the Linux build's")


def run_too_large(site, workdir):
    """A text larger than the page holds is refused with a message, and the
    viewer does not start."""
    path = os.path.join(workdir, "huge.txt")
    with open(path, "wb") as huge:
        huge.write("テキスト\n".encode("cp932") * 8192)  # a text to the page, which looks at its start
        huge.truncate(65 << 20)
    page = Page(site)
    try:
        page.choose("open-text", path)
        page.wait("return document.getElementById('status').textContent.includes('too large')",
                  "no message for a text too large")
        expect(page.text("console") == "" and not page.display_shown(), "the viewer started on a text too large")
    finally:
        page.close()
    print("too_large: refused with its message")


def main():
    names = list(cases()) + ["too_large"]
    if len(sys.argv) != 4 or sys.argv[3] not in names:
        print(f"usage: {sys.argv[0]} SITE VIEWER_FRAMES {{{','.join(names)}}}")
        return 2
    site, viewer_frames, name = sys.argv[1:]
    expect(os.path.exists(os.path.join(site, "index.html")), f"{site}/index.html is missing: build the web page")
    with tempfile.TemporaryDirectory() as workdir:
        if name == "too_large":
            run_too_large(site, workdir)
        else:
            run_case(name, site, os.path.abspath(viewer_frames), workdir)
    return 0


if __name__ == "__main__":
    exit_with(main)

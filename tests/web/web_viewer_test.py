#!/usr/bin/env python3
"""The page's text task in headless Chromium against the Linux build.

usage: web_viewer_test.py SITE VIEWER_FRAMES CASE

At each page prompt the canvas must hold, at every one of its 640 x 480
pixels, the colour number of the frame that the Linux build's viewer code
draws on its emulated display for the same file and keys (VIEWER_FRAMES).
The bar names the page on the canvas and the text's page count (the Linux
build's count of pages), and for a plain text the page's lines stand beside
the canvas as text. After the viewer has ended the display is closed and the
console holds what the Linux build writes. The page must ask for nothing but
its own files. On a failure both frames are kept as PNGs in the current
directory. The other cases: the bar's Close and the browser's Back on an
emulated phone, and the scale at 150 % and in full screen.
"""

import math
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos_e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)

from dos_screen_test import DEMO_TEXT, edge_text, full_width_pages, linux_frames, manual_page  # noqa: E402
from dosbox_support import save_png  # noqa: E402
from e2e_support import text_in_three_charsets  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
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


def exact_pages():
    """Two pages of Japanese lines exactly: the viewer shows a third, with
    the empty line after the last line feed and [ EOF ]."""
    return "".join(f"{n} 行目の日本語\n" for n in range(1, 67)).encode("cp932")


def plain_pages(shown):
    """Each page's lines as #view-text must hold them, for a text whose lines
    the viewer shows as they are (under 80 columns, no tab or control byte,
    every byte a character of code page 932); None for any other text."""
    lines = shown.replace(b"\r", b"").split(b"\n")
    try:
        decoded = [line.decode("cp932") for line in lines]
    except UnicodeDecodeError:
        return None
    # Python's code page 932 gives characters to 0x80, 0xA0 and 0xFD-0xFF.
    if any(len(line) >= 80 or any(c < " " or c == "\x80" or "\uf8f0" <= c <= "\uf8f3" for c in text)
           for line, text in zip(lines, decoded)):
        return None
    return ["".join(line + "\n" for line in decoded[at:at + 33]) for at in range(0, len(decoded), 33)]


def page_words(lang, number, count):
    """What the bar says at page number of count ("…" before the count is known)."""
    return f"page {number} of {count}" if lang == "en" else f"{number} / {count} ページ"


def long_text():
    """The demo text ten times over: some sixty pages."""
    return open(DEMO_TEXT, "rb").read() * 10


# name: (file bytes, the Shift_JIS the viewer must show, keys at the page
# prompts or None for Space at each, the page's language, whether the start
# prompt is answered by a tap, what #status must say).
def cases():
    demo = open(DEMO_TEXT, "rb").read()
    manual = manual_page()
    edges = edge_text()
    full = full_width_pages()
    utf8, utf8_shown = utf8_manual()
    shown, plain_utf8, euc = text_in_three_charsets(manual)
    return {
        "demo": (demo, demo, None, "en", True, "was shown"),
        "manual": (manual, manual, None, "en", False, "was shown"),
        "edge_lines": (edges, edges, None, "en", False, "was shown"),
        "escape": (full, full, [ESCAPE], "en", False, "was shown"),
        "utf8_japanese": (utf8, utf8_shown, None, "ja", False, "UTF-8"),
        "utf8_without_mark": (plain_utf8, shown, None, "en", False, "is UTF-8"),
        "euc_japanese": (euc, shown, None, "ja", False, "EUC-JP"),
        "exact_pages": (exact_pages(), exact_pages(), None, "ja", False, "表示しました"),
        "long": (long_text(), long_text(), [SPACE, SPACE, ESCAPE], "en", False, "was shown"),
    }


KEY_TEXT = {SPACE: " ", ESCAPE: "\ue00c"}

# Every text the bar has said, in turn; and the page's marks with their times.
WATCH_BAR = """
window.mojiBarSaid = [];
new MutationObserver((records) => {
  for (const record of records) {
    window.mojiBarSaid.push(...[...record.addedNodes].map((node) => node.textContent));
  }
}).observe(document.getElementById('view-page'), {childList: true, characterData: true, subtree: true});
"""
MARK_TIMES = "return performance.getEntriesByType('mark').map((m) => [m.name, m.startTime])"


def expect_count_after_first_page(page, lang, count):
    """The first page was drawn and named in the bar before the count was
    known, and the count came after it by itself; a text of one page is
    counted with it."""
    said = page.run("return window.mojiBarSaid")
    wanted = [page_words(lang, 1, count)] if count == 1 else [page_words(lang, 1, "…"), page_words(lang, 1, count)]
    expect(said[:len(wanted)] == wanted, f"the bar said {said[:3]}, not first {wanted}")
    marks = page.run(MARK_TIMES)
    drawn = min(t for name, t in marks if name == "moji-display-drawn")
    counted = [t for name, t in marks if name == "moji-page-count"]
    expect(len(counted) == 1 and drawn <= counted[0], f"the first page was drawn at {drawn} ms, the count at {counted}")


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
    count = len(linux_frames(viewer_frames, shown_path, [SPACE] * 500, workdir))
    frames = linux_frames(viewer_frames, shown_path, keys or [SPACE] * 500, workdir)
    expect(frames, "the Linux build showed no page")
    if keys is None:
        keys = [SPACE] * len(frames)
    frames = frames[:len(keys)]
    texts = plain_pages(shown)

    page = Page(site, lang=lang)
    try:
        page.run(WATCH_BAR)
        page.choose("open-text", text_path)
        prompt = BANNER + PROMPTS[lang]
        page.wait(f"return document.getElementById('console').textContent === {prompt!r}",
                  "the banner and prompt did not appear as console text")
        expect(not page.display_shown(), "the display opened before the start key")
        if tap_start:
            page.tap("view-stage")
        else:
            page.key("\n")
        for number, frame in enumerate(frames, start=1):
            page.wait_key_wait(number)
            expect(page.display_shown(), f"page {number}: the display is not shown")
            compare(name, number, page.frame(), frame)
            words = page_words(lang, number, count)
            page.wait(f"return document.getElementById('view-page').textContent === {words!r}",
                      f"page {number}: the bar does not say {words!r} but {page.text('view-page')!r}")
            if number == 1:
                expect_count_after_first_page(page, lang, count)
            label = page.run("return document.getElementById('display').getAttribute('aria-label')")
            expect(f"{name}.txt" in label and words.replace("page ", "") in label,
                   f"page {number}: the canvas is labelled {label!r}")
            if texts is not None:
                expect(page.text("view-text") == texts[number - 1],
                       f"page {number}: #view-text holds {page.text('view-text')!r}, not {texts[number - 1]!r}")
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


# The canvas's size in device pixels, the room the overlay leaves it under
# the bar, and the scale the page chose.
CANVAS_FIT = """
const canvas = document.getElementById('display');
const stage = document.getElementById('view-stage');
const rotate = document.getElementById('view-rotate');
return [canvas.getBoundingClientRect().width * devicePixelRatio,
        canvas.getBoundingClientRect().height * devicePixelRatio,
        stage.clientWidth, stage.clientHeight - (rotate.hidden ? 0 : rotate.offsetHeight), devicePixelRatio];
"""


def expect_whole_scale(page, what):
    """The canvas is 640 x 480 times the largest whole number k of device
    pixels that fits the room under the bar (at least 1); returns k."""
    width, height, room_width, room_height, ratio = page.run(CANVAS_FIT)
    scale = max(1, math.floor(min(room_width * ratio / 640, room_height * ratio / 480)))
    expect(abs(width - 640 * scale) < 0.1 and abs(height - 480 * scale) < 0.1,
           f"{what}: the canvas is {width} x {height} device pixels, not {scale} per VGA pixel "
           f"(room {room_width} x {room_height} at {ratio})")
    return scale


def expect_closed(page, status_word, what):
    page.wait("return document.getElementById('screen').hidden", f"{what}: the display did not close")
    page.wait(f"return document.getElementById('status').textContent.includes({status_word!r})",
              f"{what}: #status does not say {status_word!r}")
    page.wait("return history.state === null", f"{what}: the viewing's history entry is still there")


def start_viewing(page, path, start):
    page.choose("open-text", path)
    page.wait("return document.getElementById('console').textContent.includes('Push return key')",
              "the start prompt did not appear")
    expect(not page.display_shown(), "the display opened before the start key")
    # The overlay is laid out before anything on it is touched.
    page.wait("const stage = document.getElementById('view-stage'); "
              "return !!stage && stage.getBoundingClientRect().width > 0 && stage.getBoundingClientRect().height > 0",
              "the viewer's stage has no size")
    start()


def run_phone(site, text_path):
    """On a phone held upright: taps turn the page but a tap on the bar does
    not, Close ends the viewing at a page and at the start prompt (without
    showing the display), Back ends it and leaves the page as it was, and
    the canvas is a whole number of device pixels per VGA pixel."""
    page = Page(site, width=390, height=844, device=(390, 844, 3, True))
    try:
        page.run("window.mojiUntouched = true; document.getElementById('keyword').value = 'kept';")
        location = page.run("return location.href")
        start_viewing(page, text_path, lambda: page.touch("view-stage"))
        page.wait_key_wait(1)
        scale = expect_whole_scale(page, "upright phone")
        expect(not page.run("return document.getElementById('view-rotate').hidden"),
               "the upright phone is not told to turn sideways")
        page.touch("display")
        page.wait_key_wait(2)
        # Close drops the keys not yet taken, so a key that the tap on it
        # gave might never turn the page: the keys given tell.
        page.run("performance.clearMarks('moji-key')")
        page.touch("view-close")
        expect_closed(page, "was shown", "Close at page 2")
        given = page.run("return performance.getEntriesByName('moji-key').length")
        expect(given == 0, f"the tap on Close gave the viewer {given} key(s)")
        expect(page.key_waits() == 2, "Close turned the page before ending the viewing")

        start_viewing(page, text_path, lambda: page.touch("view-stage"))
        page.wait_key_wait(1)
        page.touch("display")
        page.wait_key_wait(2)
        page.touch("view-text-toggle")
        page.wait("return getComputedStyle(document.getElementById('view-text')).width !== '1px'",
                  "the Text button did not show the page's lines")
        # Escape ends the viewing at the page the viewer is at once it has
        # taken every key before it: had the tap been a key too, page 3 would
        # have come first.
        page.key(KEY_TEXT[ESCAPE])
        expect_closed(page, "was shown", "Escape after the Text button")
        expect(page.key_waits() == 2, "a tap on the bar's Text button turned the page too")

        start_viewing(page, text_path, lambda: page.touch("view-stage"))
        page.wait_key_wait(1)
        page.run("history.back()")
        expect_closed(page, "was shown", "Back at page 1")
        expect(page.run("return location.href") == location, "Back left the page")
        expect(page.run("return window.mojiUntouched === true && document.getElementById('keyword').value === 'kept'"),
               "Back did not keep the page's state")

        page.run("""
window.mojiScreenShown = false;
const screen = document.getElementById('screen');
new MutationObserver(() => { window.mojiScreenShown ||= !screen.hidden && screen.dataset.at === 'display'; })
    .observe(screen, {attributes: true});""")
        start_viewing(page, text_path, lambda: page.touch("view-close"))
        expect_closed(page, "closed before it was shown", "Close at the start prompt")
        expect(not page.run("return window.mojiScreenShown"), "Close at the start prompt showed the display")
        expect(page.run("return location.href") == location, "the viewings left the page")
    finally:
        page.close()
    print(f"phone: Close, Back and taps as they should be; {scale} device pixels per VGA pixel")


# A finger's path: each step the touch points at that moment, as offsets in
# CSS pixels from the middle of the canvas.
def finger_paths(*paths):
    return [[path[step] for path in paths] for step in range(len(paths[0]))]


GESTURES = {
    # name: (the touch points step by step, whether it is a key)
    "tap": (finger_paths([(0, 0)]), True),
    "shaky_tap": (finger_paths([(0, 0), (3, 2)]), True),
    "swipe": (finger_paths([(60, 0), (20, 0), (-20, 0), (-60, 0)]), False),
    "scroll": (finger_paths([(0, 60), (0, 20), (0, -20), (0, -60)]), False),
    "pinch": (finger_paths([(-10, 0), (-40, 0), (-80, 0)], [(10, 0), (40, 0), (80, 0)]), False),
    "two_finger_tap": (finger_paths([(-20, 0)], [(20, 0)]), False),
}


def perform_gesture(page, steps):
    """The touch points of steps pressed, moved and lifted on the canvas."""
    left, top, width, height = page.run(
        "const box = document.getElementById('display').getBoundingClientRect();"
        "return [box.left, box.top, box.width, box.height];")
    middle = (left + width / 2, top + height / 2)
    points = lambda offsets: [{"x": middle[0] + dx, "y": middle[1] + dy, "id": n} for n, (dx, dy) in
                              enumerate(offsets)]
    send = lambda kind, offsets: page.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                                             {"type": kind, "touchPoints": points(offsets)})
    page.run("window.mojiTouchesEnded = 0; window.mojiCountTouchEnds ??= ['touchend', 'touchcancel'].map((kind) =>"
             " window.addEventListener(kind, () => { ++window.mojiTouchesEnded; }));")
    send("touchStart", steps[0])
    for offsets in steps[1:]:
        send("touchMove", offsets)
    send("touchEnd", [])
    # The page has had the gesture whole once the last finger's end has come.
    page.wait("return window.mojiTouchesEnded >= 1", "the gesture did not reach the page")


def run_gestures(site, text_path):
    """On a phone only a tap (one finger that does not move) turns the page;
    a swipe, a scroll, a pinch or two fingers give the viewer no key."""
    page = Page(site, width=390, height=844, device=(390, 844, 3, True))
    try:
        start_viewing(page, text_path, lambda: page.touch("view-stage"))
        page.wait_key_wait(1)
        turns = 1
        for name, (steps, is_key) in GESTURES.items():
            page.run("performance.clearMarks('moji-key')")
            perform_gesture(page, steps)
            # The page gives its keys as the gesture's events come, before its end.
            keys = page.run("return performance.getEntriesByName('moji-key').length")
            expect(keys == is_key, f"{name}: the viewer was given {keys} key(s), not {int(is_key)}")
            if is_key:
                turns += 1
                page.wait_key_wait(turns)
        page.key(KEY_TEXT[ESCAPE])
        expect_closed(page, "was shown", "Escape after the gestures")
    finally:
        page.close()
    print(f"gestures: {', '.join(GESTURES)} as they should be")


# The overlay's box, the bar's and the visual viewport's, in the layout
# viewport's CSS pixels.
VIEWPORT_BOXES = """
const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                      return [r.left, r.top, r.right, r.bottom]; };
const view = visualViewport;
return [box('screen'), box('view-bar'),
        [view.offsetLeft, view.offsetTop, view.offsetLeft + view.width, view.offsetTop + view.height], view.scale];
"""


def run_zoomed(site, text_path):
    """On a phone zoomed in, the overlay covers the visual viewport with its
    bar on screen, and the bar's Next page button turns the page."""
    page = Page(site, width=390, height=844, device=(390, 844, 3, True))
    try:
        start_viewing(page, text_path, lambda: page.touch("view-stage"))
        page.wait_key_wait(1)
        page.touch("view-next")
        page.wait_key_wait(2)
        page.driver.execute_cdp_cmd("Emulation.setPageScaleFactor", {"pageScaleFactor": 2})
        page.run("window.scrollTo(100, 300)")
        page.wait("return visualViewport.scale === 2", "the page did not zoom")
        page.wait(f"const [screen, bar, view] = (() => {{ {VIEWPORT_BOXES} }})();"
                  "return screen.every((edge, n) => Math.abs(edge - view[n]) < 1);",
                  "the overlay does not cover the visual viewport")
        screen, bar, view, scale = page.run(VIEWPORT_BOXES)
        expect(view[1] - 1 <= bar[1] and bar[3] <= view[3] + 1, f"the bar at {bar} is off the visual viewport {view}")
        page.touch("view-next")
        page.wait_key_wait(3)
        page.key(KEY_TEXT[ESCAPE])
        expect_closed(page, "was shown", "Escape zoomed in")
    finally:
        page.close()
    print("zoomed: the overlay follows the visual viewport; Next page turns the page")


# The Text panel's lines fit its width, and the bar's Next page button is
# what a finger on it touches (the bar is over the panel).
TEXT_PANEL = """
const text = document.getElementById('view-text');
const next = document.getElementById('view-next').getBoundingClientRect();
const touched = document.elementFromPoint(next.left + next.width / 2, next.top + next.height / 2);
return [text.scrollWidth, text.clientWidth, touched && touched.id,
        document.getElementById('view-rotate').hidden];
"""

PANEL_SCREENS = {
    "phone_upright": (390, 844, 3, True),
    "phone_sideways": (844, 390, 3, True),
    "desktop": (1280, 900, 1, False),
}


def run_text_panel(site, text_path):
    """On every screen the Text panel wraps its lines to its width, leaves
    the bar's Next page button over it, hides the hint to turn the phone,
    and Next page turns the page under it."""
    for name, device in PANEL_SCREENS.items():
        page = Page(site, width=device[0], height=device[1], device=device)
        try:
            start_viewing(page, text_path, lambda: page.touch("view-stage"))
            page.wait_key_wait(1)
            page.touch("view-text-toggle")
            page.wait("return document.getElementById('view-text').classList.contains('shown')",
                      f"{name}: the Text button did not show the page's lines")
            scroll_width, width, touched, rotate_hidden = page.run(TEXT_PANEL)
            expect(scroll_width <= width, f"{name}: the panel's lines are {scroll_width} px wide in {width} px")
            expect(touched == "view-next", f"{name}: a finger on Next page touches #{touched}")
            expect(rotate_hidden, f"{name}: the hint to turn the phone shows through the panel")
            first = page.text("view-text")
            page.touch("view-next")
            page.wait_key_wait(2)
            expect(page.text("view-text") not in ("", first), f"{name}: the panel does not show page 2's lines")
            page.key(KEY_TEXT[ESCAPE])
            expect_closed(page, "was shown", f"{name}: Escape over the panel")
        finally:
            page.close()
    print(f"text_panel: {', '.join(PANEL_SCREENS)} as they should be")


# The element at each of a few points of the viewport, in the layout
# viewport's CSS pixels: a tap there lands on it.
TOUCHED = """
const points = [[0.5, 0.5], [0.5, 0.25], [0.5, 0.75], [0.1, 0.9]];
return points.map(([x, y]) => {
  const found = document.elementFromPoint(innerWidth * x, innerHeight * y);
  return found && found.closest('#screen') ? '' : (found ? found.tagName + '#' + found.id : 'nothing');
});
"""

START_WAYS = {
    # name: (the screen, how the start prompt is answered)
    "phone_start_button": ((390, 844, 3, True), lambda page: page.touch("view-start")),
    "phone_tap": ((390, 844, 3, True), lambda page: page.touch("view-stage")),
    "desktop_start_button": ((1280, 900, 1, False), lambda page: page.tap("view-start")),
    "desktop_return": ((1280, 900, 1, False), lambda page: page.key("\n")),
}


# The rows that the banner (the prompt's first line) takes on the screen.
BANNER_ROWS = """
const text = document.getElementById('view-prompt-text').firstChild;
const range = document.createRange();
range.setStart(text, 0);
range.setEnd(text, text.data.indexOf('\\n'));
return new Set([...range.getClientRects()].map((box) => Math.round(box.top))).size;
"""


def run_prompt(site, text_path):
    """The start prompt stands in the viewer's overlay with a Start button,
    its banner on one line; every point of the screen is the overlay's, so
    that no tap lands on the page below; Start, a tap on the overlay and
    Return each start the display."""
    for name, (device, start) in START_WAYS.items():
        page = Page(site, width=device[0], height=device[1], device=device)
        try:
            page.choose("open-text", text_path)
            prompt = BANNER + PROMPTS["en"]
            page.wait(f"return document.getElementById('view-prompt-text')?.textContent === {prompt!r}",
                      f"{name}: the overlay does not show the start prompt")
            expect(not page.display_shown(), f"{name}: the display opened before the start key")
            rows = page.run(BANNER_ROWS)
            expect(rows == 1, f"{name}: the banner takes {rows} rows")
            below = [found for found in page.run(TOUCHED) if found]
            expect(not below, f"{name}: a tap at the prompt lands on the page below: {below}")
            start(page)
            page.wait_key_wait(1)
            expect(page.display_shown(), f"{name}: the display is not shown")
            page.key(KEY_TEXT[ESCAPE])
            expect_closed(page, "was shown", f"{name}: Escape")
            expect(page.key_waits() == 1, f"{name}: the start gave the viewer more than one key")
        finally:
            page.close()
    print(f"prompt: {', '.join(START_WAYS)} start the display from the overlay")


# The dialog's state: the focused element's id, the buttons that Tab goes
# round, and the viewer keys given since the marks were cleared.
DIALOG_STATE = """
const screen = document.getElementById('screen');
const buttons = [...screen.querySelectorAll('button')].filter((b) => b.offsetParent !== null).map((b) => b.id);
return [document.activeElement.id || document.activeElement.tagName, buttons,
        performance.getEntriesByName('moji-key').length];
"""

TAB, SHIFT, ARROW_DOWN = "\ue004", "\ue008", "\ue015"
SHIFT_TAB = (SHIFT, TAB)


def press(page, keys):
    """keys typed, or (modifier, key) pressed together."""
    if isinstance(keys, tuple):
        ActionChains(page.driver).key_down(keys[0]).send_keys(keys[1]).key_up(keys[0]).perform()
    else:
        page.key(keys)

# At page 1, step by step: the keys pressed, the button then focused (by its
# place among the bar's buttons, None for any), whether the viewer is given
# a key, and a check of the page after it.
DIALOG_KEYS = [
    (TAB, 0, False, None),
    (TAB, 1, False, None),
    (SHIFT_TAB, 0, False, None),
    (SHIFT_TAB, -1, False, None),
    (TAB, 0, False, None),
    (TAB, 1, False, None),
    (TAB, 2, False, None),
    ("\n", 2, False, "return document.getElementById('view-text-toggle').getAttribute('aria-pressed') === 'true'"),
    ("a", 2, True, None),
    (ARROW_DOWN, 2, True, None),
    (" ", 2, False, "return document.getElementById('view-text-toggle').getAttribute('aria-pressed') === 'false'"),
]


def run_dialog(site, text_path):
    """The viewer is a modal dialog with a label over an inert page: Tab and
    Shift-Tab go round the bar's buttons and give the viewer no key, a
    button reached so is pressed with Return or Space, every other key is
    the viewer's, and focus goes back to the file chooser at the end."""
    page = Page(site)
    try:
        page.run("document.getElementById('open-text').focus()")
        start_viewing(page, text_path, lambda: None)
        dialog = page.run("const s = document.getElementById('screen');"
                          "return [s.getAttribute('role'), s.getAttribute('aria-modal'), s.getAttribute('aria-label'),"
                          " [...document.querySelectorAll('header, main, #console-area')].every((e) => e.inert),"
                          " s.contains(document.activeElement)]")
        expect(dialog[:2] == ["dialog", "true"] and "manual.txt" in (dialog[2] or "") and dialog[3] and dialog[4],
               f"the viewer is not a labelled modal dialog over an inert page with the focus: {dialog}")
        page.key("\n")
        page.wait_key_wait(1)
        turns = 1
        for number, (keys, place, is_key, check) in enumerate(DIALOG_KEYS, start=1):
            page.run("performance.clearMarks('moji-key')")
            press(page, keys)
            if is_key:
                turns += 1
                page.wait_key_wait(turns)
            if check:
                page.wait(check, f"step {number}: the focused button was not pressed")
            focused, buttons, given = page.run(DIALOG_STATE)
            expect(focused == buttons[place], f"step {number}: #{focused} has the focus, not #{buttons[place]}")
            expect(given == is_key, f"step {number}: the viewer was given {given} key(s)")
        page.key(KEY_TEXT[ESCAPE])
        expect_closed(page, "was shown", "Escape in the dialog")
        expect(page.run("return document.activeElement.id") == "open-text", "the focus did not go back to the chooser")
        expect(not page.run("return document.querySelector('main').inert"), "the page stays inert after the viewing")
    finally:
        page.close()
    print(f"dialog: {len(DIALOG_KEYS)} steps of keys as they should be")


# What the page says after each step: (the step, given the page and the
# text's path; the check it must pass then, in the page).
LIMIT_UNITS = """
const stated = ['archive-limit', 'seal-limit'].map((id) => document.getElementById(id).textContent).join(' ');
return !/byte/.test(stated) && [...stated.matchAll(/(\\d+)\\s*(\\S+)/g)].every(([, , unit]) => /^(MiB|KiB)/.test(unit));
"""

STATES = {
    "chooser_names_its_file": (lambda page, path: page.choose("open-archive", path),
                               "const chosen = document.getElementById('open-archive').files;"
                               "return chosen.length === 1 && chosen[0].name === 'manual.txt';"),
    "close_at_prompt_says_unshown": (lambda page, path: start_viewing(page, path, lambda: page.tap("view-close")),
                                     "const said = document.getElementById('status').textContent;"
                                     "return said.includes('closed before it was shown');"),
    "limits_in_mib_or_kib": (lambda page, path: None, LIMIT_UNITS),
}


def run_states(site, text_path):
    """The chooser names the file chosen, Close at the start prompt does not
    say that the text was shown, and limits are in MiB or KiB."""
    for name, (step, check) in STATES.items():
        page = Page(site)
        try:
            step(page, text_path)
            page.wait(check, f"{name}: the page says what is not so")
        finally:
            page.close()
    print(f"states: {', '.join(STATES)}")


def run_scaled(site, text_path):
    """At 150 % the canvas is a whole number of device pixels per VGA pixel,
    the largest that fits; so it is in full screen, and the bar's button
    leaves full screen again without turning the page."""
    page = Page(site, device=(1280, 900, 1.5, False))
    try:
        start_viewing(page, text_path, lambda: page.key("\n"))
        page.wait_key_wait(1)
        scale = expect_whole_scale(page, "at 150 %")
        page.tap("view-fullscreen")
        page.wait("return document.fullscreenElement === document.getElementById('screen')",
                  "the Full screen button did not show the viewer in full screen")
        page.wait("return document.getElementById('view-fullscreen').getAttribute('aria-pressed') === 'true'",
                  "the Full screen button is not shown pressed")
        full_scale = expect_whole_scale(page, "in full screen")
        page.tap("view-fullscreen")
        page.wait("return document.fullscreenElement === null", "the Full screen button did not leave full screen")
        expect(page.key_waits() == 1, "the Full screen button turned the page too")
        page.key("\ue00c")
        expect_closed(page, "was shown", "Escape")
    finally:
        page.close()
    print(f"scaled: {scale} device pixels per VGA pixel at 150 %, {full_scale} in full screen")


def run_bar_case(name, site, workdir):
    path = os.path.join(workdir, "manual.txt")
    with open(path, "wb") as text:
        text.write(manual_page())
    {"phone": run_phone, "scaled": run_scaled, "gestures": run_gestures, "zoomed": run_zoomed,
     "text_panel": run_text_panel, "prompt": run_prompt,
     "dialog": run_dialog, "states": run_states}[name](site, path)


def main():
    names = list(cases()) + ["too_large", "phone", "scaled", "gestures", "zoomed", "text_panel", "prompt", "dialog", "states"]
    if len(sys.argv) != 4 or sys.argv[3] not in names:
        print(f"usage: {sys.argv[0]} SITE VIEWER_FRAMES {{{','.join(names)}}}")
        return 2
    site, viewer_frames, name = sys.argv[1:]
    expect(os.path.exists(os.path.join(site, "index.html")), f"{site}/index.html is missing: build the web page")
    with tempfile.TemporaryDirectory() as workdir:
        if name == "too_large":
            run_too_large(site, workdir)
        elif name in ("phone", "scaled", "gestures", "zoomed", "text_panel", "prompt", "dialog", "states"):
            run_bar_case(name, site, workdir)
        else:
            run_case(name, site, os.path.abspath(viewer_frames), workdir)
    return 0


if __name__ == "__main__":
    exit_with(main)

#!/usr/bin/env python3
"""The page's archive task in headless Chromium against seal.

usage: web_archive_test.py SITE SEAL CASE

A Linux, Windows or DOS self-extractor, or a bare image, made by seal is opened in
the page with its keyword: the page must show seal -l's listing and seal
-t's report as seal prints them in a UTF-8 locale, and offer each member,
under its name in Unicode, with exactly the bytes that were sealed; a text
member opens in the viewer. Every result is told in the task's panel, in
view, with its reason and what to do next: a damaged archive offers the
members that check (those before the damage, where its walk stops), as seal
-x --salvage writes them; a wrong keyword, a cut self-extractor, a file that
is no archive or one over the page's limit offer nothing.
"""

import base64
import datetime
import hashlib
import os
import random
import subprocess
import sys
import time
import zipfile
import zoneinfo

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from web_page import Page, exit_with, expect, run_named_case  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from sealed_image import (SIGNATURE, archive, decipher, encipher, header_broken, member_spans,  # noqa: E402
                          sizes_past_end, uncut_elf, with_image)

FIXTURES = os.path.join(HERE, "..", "archive", "fixtures")

KEYWORD = "tsubasa 2026"
DEMO_TEXT = os.path.join(HERE, "..", "..", "extractor", "demo", "NIHONGO.TXT")

READ_MEMBER = """
const done = arguments[arguments.length - 1];
const link = document.querySelector(`[data-member="${arguments[0]}"] a`);
fetch(link.href).then((response) => response.arrayBuffer()).then((buffer) => {
  let text = '';
  for (const byte of new Uint8Array(buffer)) { text += String.fromCharCode(byte); }
  done(btoa(text));
});
"""


# The time zone of seal and of the page in case_opened, other than the
# machine's UTC, so that a time taken as UTC shows.
ZONE = "Asia/Tokyo"


def seal(seal_binary, workdir, output, *arguments):
    env = dict(os.environ, LC_ALL="C.UTF-8", TZ=ZONE)
    keyword_file = os.path.join(workdir, "keyword")
    with open(keyword_file, "w") as keyword:
        keyword.write(KEYWORD + "\n")
    result = subprocess.run([seal_binary, f"--keyword-file={keyword_file}", *arguments, "-o", output],
                            cwd=workdir, env=env, capture_output=True, check=False)
    expect(result.returncode == 0, f"seal {' '.join(arguments)} failed: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode()


def members(workdir):
    """Sealed files: a Shift_JIS text under a Japanese name, binary data,
    an empty file."""
    files = {
        "日本語.TXT": open(DEMO_TEXT, "rb").read(),
        "SUB/DEEP.TXT": b"in a folder\r\n",
        "DATA.BIN": random.Random(932).randbytes(20000),
        "EMPTY": b"",
    }
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(workdir, name)), exist_ok=True)
        with open(os.path.join(workdir, name), "wb") as out:
            out.write(data)
        os.utime(os.path.join(workdir, name), (MEMBER_TIMES[name],) * 2)
    return files


# Each sealed file's time: years back, a second DOS dates hold (an even one).
MEMBER_TIMES = {name: time.mktime((2001 + n, 2 + n, 3 + n, 4 + n, 5 + n, 6 + 2 * n, 0, 0, -1))
                for n, name in enumerate(["日本語.TXT", "SUB/DEEP.TXT", "DATA.BIN", "EMPTY"])}


def make_archive(seal_binary, workdir, kind):
    files = members(workdir)
    path = os.path.join(workdir, {"linux": "sealed", "windows": "SEALED.EXE", "dos": "SEALED.EXE",
                                  "image": "sealed.img"}[kind])
    options = {"linux": ["--target=linux"], "windows": ["--target=windows"], "dos": ["--target=dos"],
               "image": ["--payload"]}[kind]
    seal(seal_binary, workdir, path, *options, *files)
    return path, files


def seal_says(seal_binary, workdir, command, archive):
    keyword_file = os.path.join(workdir, "keyword")
    result = subprocess.run([seal_binary, command, f"--keyword-file={keyword_file}", archive], cwd=workdir,
                            env=dict(os.environ, LC_ALL="C.UTF-8"), capture_output=True, check=False)
    return result.stdout.decode()


def seal_tests(seal_binary, workdir, archive, keyword):
    """All that seal -t says of archive with keyword."""
    result = subprocess.run([seal_binary, "-t", archive], cwd=workdir, input=(keyword + "\n").encode(),
                            env=dict(os.environ, LC_ALL="C.UTF-8"), capture_output=True, check=False)
    return (result.stdout + result.stderr).decode(errors="replace")


def offered(page):
    return page.run("return [...document.querySelectorAll('[data-member] a')]"
                    ".map((link) => link.closest('[data-member]').dataset.member)")


# Whether the element is wholly inside the browser's viewport.
IN_VIEW = """
const box = document.getElementById(arguments[0]).getBoundingClientRect();
return box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
"""


def result_in_view(page, panel):
    """The text of the task's result panel, which must be in view."""
    expect(page.run(IN_VIEW, panel), f"#{panel} is not in view")
    return page.text(panel)


def open_in_page(page, path, keyword, dropped=False, timeout=30):
    page.run("document.getElementById('status').textContent = ''")
    page.driver.find_element("id", "keyword").clear()
    page.driver.find_element("id", "keyword").send_keys(keyword)
    if dropped:
        page.drop(dropped if isinstance(dropped, str) else "archive-task", *([path] if isinstance(path, str) else path))
    else:
        page.choose("open-archive", path)
    page.wait("return document.getElementById('status').textContent !== ''", "the page said nothing", timeout)
    return page.text("status")


def case_opened(kind, seal_binary, site, workdir):
    path, files = make_archive(seal_binary, workdir, kind)
    page = Page(site)
    page.driver.execute_cdp_cmd("Emulation.setTimezoneOverride", {"timezoneId": ZONE})
    try:
        # The bare image is dropped on the task's box, the others chosen.
        status = open_in_page(page, path, KEYWORD, dropped=kind == "image")
        expect("all intact" in status, f"#status says {status!r}")
        if kind == "windows":
            expect("a Windows self-extractor" in page.text("open-result"), page.text("open-result"))
        listing = seal_says(seal_binary, workdir, "-l", path)
        report = seal_says(seal_binary, workdir, "-t", path)
        expect(page.text("listing") == listing, f"the listing differs from seal -l's:\n{page.text('listing')}\n{listing}")
        expect(page.text("test-report") == report, f"the report differs from seal -t's:\n{page.text('test-report')}")
        expect(sorted(offered(page)) == sorted(files), f"the page offers {offered(page)}")
        for name, data in files.items():
            got = base64.b64decode(page.driver.execute_async_script(READ_MEMBER, name))
            expect(got == data, f"{name}: the page offers {len(got)} bytes that differ from the sealed {len(data)}")
            download = page.run(f"return document.querySelector('[data-member=\"{name}\"] a').download")
            expect(download == name.split("/")[-1], f"{name} is offered for download as {download!r}")
        # All of them in one .zip, their folders kept, as Debian's unzip reads it.
        zipped = page.download("download-all", os.path.join(workdir, "saved"))
        unpacked = os.path.join(workdir, "unzipped")
        result = subprocess.run(["unzip", "-q", zipped, "-d", unpacked], capture_output=True)
        expect(result.returncode == 0, f"unzip failed: {result.stderr.decode(errors='replace')}")
        got = {os.path.relpath(os.path.join(top, name), unpacked): open(os.path.join(top, name), "rb").read()
               for top, _, names in os.walk(unpacked) for name in names}
        expect(got == files, f"the .zip holds {sorted(got)}, not the members {sorted(files)}")
        # Each entry at its member's time, in the local time zone as seal -x gives it.
        with zipfile.ZipFile(zipped) as opened:
            times = {info.filename: info.date_time for info in opened.infolist() if not info.is_dir()}
        zone = zoneinfo.ZoneInfo(ZONE)
        wanted = {name: datetime.datetime.fromtimestamp(MEMBER_TIMES[name], zone).timetuple()[:6] for name in files}
        expect(times == wanted, f"the .zip's times are {times}, not the members' {wanted}")
        # "View" only for texts.
        viewable = page.run("return [...document.querySelectorAll('[data-member] button')]"
                            ".map((view) => view.closest('[data-member]').dataset.member)")
        expect(sorted(viewable) == ["EMPTY", "SUB/DEEP.TXT", "日本語.TXT"], f"View is offered for {viewable}")
        # The text member in the viewer: its banner, then its first page.
        page.run("document.querySelector('[data-member=\"日本語.TXT\"] button').click()")
        page.wait("return document.getElementById('console').textContent.includes('Push return key')",
                  "the viewer did not start on the text member")
        page.key("\n")
        page.wait_key_wait(1)
        expect(page.display_shown(), "the text member's page is not shown")
        page.key("\ue00c")
        page.wait("return document.getElementById('screen').hidden", "the display did not close")
        page.expect_own_requests_only()
    finally:
        page.close()
    print(f"{kind}: listed, tested and offered {len(files)} members as seal reads them")


def written(workdir, name, data):
    path = os.path.join(workdir, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def damaged_copy(path, workdir):
    data = bytearray(open(path, "rb").read())
    data[-40] ^= 0x55  # inside the last member's packed data
    damaged = os.path.join(workdir, "damaged")
    with open(damaged, "wb") as out:
        out.write(data)
    return damaged


def stopped_copies(sfx, image, workdir):
    """Files whose walk stops after the second member, SUB/DEEP.TXT: the
    self-extractor with its third member's header broken, or with that
    member's sizes past the image's end; the bare image cut inside the third
    member's data."""
    program = open(sfx, "rb").read()
    at = program.find(SIGNATURE) + len(SIGNATURE) + 4
    length = int.from_bytes(program[at - 4:at], "little")
    plain = decipher(program[at:at + length], KEYWORD.encode())

    def changed(name, new_plain):
        return written(workdir, name, program[:at] + encipher(new_plain, KEYWORD.encode()) + program[at + length:])

    bare = open(image, "rb").read()
    cut = member_spans(decipher(bare, KEYWORD.encode()))[2][1] + 100
    return (changed("broken-header", header_broken(plain, 2)), changed("past-end", sizes_past_end(plain, 2)),
            written(workdir, "cut.img", bare[:cut]))


def case_results(seal_binary, site, workdir):
    """Each result in the archive task's panel, in view, replacing the one
    before: the file's state and what to do next, as seal -t finds it."""
    path, files = make_archive(seal_binary, workdir, "linux")
    not_archive = written(workdir, "notes.bin", b"\x00\x01 no archive, no text\n" * 20)
    huge = os.path.join(workdir, "huge")
    with open(huge, "wb") as out:
        out.truncate(200 << 20)
    program = open(path, "rb").read()
    appended = written(workdir, "appended", program + random.Random(17).randbytes(17 << 20))
    image, _ = make_archive(seal_binary, workdir, "image")
    broken_header, past_end, cut_image = stopped_copies(path, image, workdir)
    stopped = ["is damaged after SUB/DEEP.TXT: of the 2 files up to there, those that check are offered",
               "Running the self-extractor is not vouched for",
               "Why: the archive is damaged after member 2 (SUB/DEEP.TXT): member 3"]
    # What the page offers of each damaged file, as seal -x --salvage writes it.
    salvaged = {"damaged": set(files) - {"DATA.BIN"}, "a header broken": {"日本語.TXT", "SUB/DEEP.TXT"},
                "sizes past the end": {"日本語.TXT", "SUB/DEEP.TXT"}, "an image cut short": {"日本語.TXT", "SUB/DEEP.TXT"}}
    # file, keyword, where it reaches the page, the panel's words, and what
    # seal -t says of the same file (None: the page does not read it)
    cases = [
        ("good", path, KEYWORD, "open-archive", ["is a Linux self-extractor made by seal: 4 files, all intact"],
         "All 4 members are intact"),
        ("damaged", damaged_copy(path, workdir), KEYWORD, "open-archive",
         ["is damaged: the members that check are offered, not those that fail: DATA.BIN",
          "1 of 4 files fail their check", "Running the self-extractor is not vouched for",
          "Ask its sender for a new copy"],
         "DATA.BIN  FAILED: CRC error"),
        ("a header broken", broken_header, KEYWORD, "open-archive",
         stopped + ["member 3's header fails its checksum; members after it cannot be read"],
         "damaged archive: member 3's header fails its checksum"),
        ("sizes past the end", past_end, KEYWORD, "open-archive",
         stopped + [" (DATA.BIN)'s data run past the image's end; members after it cannot be read"],
         "damaged archive: member 3 (DATA.BIN)'s data run past the image's end"),
        ("an image cut short", cut_image, KEYWORD, "open-archive",
         stopped + [" (DATA.BIN)'s data run past the image's end; members after it cannot be read"],
         "damaged archive: member 3 (DATA.BIN)'s data run past the image's end"),
        ("cut short", written(workdir, "cut", program[:len(program) - 5000]), KEYWORD, "open-archive",
         ["is cut short", "Download it again", "Why: a self-extractor made by seal, cut short after"], "cut short"),
        ("wrong keyword", path, "not the keyword", "open-archive",
         ["The keyword does not open", "Check the keyword", "Why: wrong keyword"], "wrong keyword"),
        ("not an archive", not_archive, KEYWORD, "open-archive",
         ["is not an archive made by seal, or the keyword is wrong", "Check the keyword"],
         "wrong keyword, or not an archive image"),
        ("17 MB appended to a good one", appended, KEYWORD, "open-archive",
         ["is a self-extractor made by seal with more bytes after it", "Running it ignores those bytes",
          f"its first {len(program)} bytes are a self-extractor made by seal"],
         f"its first {len(program)} bytes are a self-extractor made by seal, but {17 << 20} more bytes follow"),
        ("over the limit", huge, KEYWORD, "open-archive",
         ["is over this page's limit", "opens archives of up to 64 MiB", f"Why: {200 << 20} bytes"], None),
        ("a self-extractor dropped on the text task", path, KEYWORD, "text-task",
         ["is a Linux self-extractor made by seal"], None),
        ("two files dropped beside the tasks", [path, not_archive], KEYWORD, "console-area",
         ["is a Linux self-extractor made by seal", "2 files were dropped here; only sealed was taken",
          "drop them on “Make a self-extractor”"], None),
    ]
    page = Page(site, height=640)
    try:
        for what, file, keyword, how, said, seal_said in cases:
            status = open_in_page(page, file, keyword, dropped=how if how != "open-archive" else False)
            shown = result_in_view(page, "open-result")
            for words in said:
                expect(words in shown, f"{what}: #open-result says {shown!r}, not {words!r}")
            first = file if isinstance(file, str) else file[0]
            expect(os.path.basename(first) in shown, f"{what}: #open-result does not name the file: {shown!r}")
            expect(status.startswith(shown.split(".")[0]), f"{what}: #status says {status!r}")
            opened = what == "good" or how != "open-archive"
            wanted = sorted(files) if opened else sorted(salvaged.get(what, []))
            expect(sorted(offered(page)) == wanted, f"{what}: the page offers {offered(page)}")
            for name in wanted if what in salvaged else []:
                got = base64.b64decode(page.driver.execute_async_script(READ_MEMBER, name))
                expect(got == files[name], f"{what}: {name}: the page offers bytes that differ from the sealed")
            if seal_said is not None:
                tested = seal_tests(seal_binary, workdir, file, keyword)
                expect(seal_said in tested, f"{what}: seal -t says {tested!r}, not {seal_said!r}")
        expect("is a program or an archive, not a text" in page.text("view-result"),
               f"the text task does not say where the dropped self-extractor went: {page.text('view-result')!r}")
    finally:
        page.close()
    # In Japanese, the offer from an archive whose walk stopped, in its own words.
    page = Page(site, lang="ja")
    try:
        open_in_page(page, broken_header, KEYWORD)
        shown = result_in_view(page, "open-result")
        expect("broken-header は SUB/DEEP.TXT より後ろが壊れています" in shown, f"in Japanese: #open-result says {shown!r}")
        expect(sorted(offered(page)) == sorted(salvaged["a header broken"]), f"in Japanese: the page offers {offered(page)}")
    finally:
        page.close()
    print(f"results: {len(cases)} files, each told in its panel in view")


def case_routed(seal_binary, site, workdir):
    """A file chosen in, or dropped on, the other task's box goes where its
    bytes call for, as one dropped anywhere does, and the box it came by
    says where it went."""
    path, _ = make_archive(seal_binary, workdir, "linux")
    text_went = ["is a text, not a self-extractor", "“Read a Shift_JIS text”"]
    program_went = ["is a program or an archive, not a text", "“Open a self-extractor”"]
    # file, how it reaches the page, the panel of its box and what it says
    cases = [
        (DEMO_TEXT, "open-archive", "open-result", text_went),
        (DEMO_TEXT, "archive-task", "open-result", text_went),
        (path, "open-text", "view-result", program_went),
        (path, "text-task", "view-result", program_went),
    ]
    page = Page(site)
    try:
        for file, how, panel, said in cases:
            what = f"{os.path.basename(file)} by {how}"
            page.run("document.getElementById('console').textContent = '';"
                     "document.getElementById('status').textContent = ''")
            page.driver.find_element("id", "keyword").clear()
            page.driver.find_element("id", "keyword").send_keys(KEYWORD)
            (page.choose if how.startswith("open-") else page.drop)(how, file)
            if file == DEMO_TEXT:
                page.wait("return document.getElementById('console').textContent.includes('Push return key')",
                          f"{what}: the viewer did not open")
                page.tap("view-close")
                page.wait("return document.getElementById('screen').hidden", f"{what}: the viewer did not close")
                expect(offered(page) == [], f"{what}: the page offers {offered(page)}")
            else:
                page.wait("return document.getElementById('status').textContent !== ''", f"{what}: nothing said")
                opened = page.text("open-result")
                expect("is a Linux self-extractor made by seal" in opened, f"{what}: #open-result says {opened!r}")
            shown = page.text(panel)
            for words in said + [os.path.basename(file)]:
                expect(words in shown, f"{what}: #{panel} says {shown!r}, not {words!r}")
    finally:
        page.close()


def stubs(seal_binary):
    """The stubs beside a seal of a build tree: {target: bytes}."""
    bin_directory = os.path.dirname(os.path.abspath(seal_binary))
    found = {"linux": os.path.join(bin_directory, "unseal"),
             "windows": os.path.join(bin_directory, "..", "windows", "bin", "UNSEAL.EXE"),
             "dos": os.path.join(bin_directory, "..", "dos", "bin", "UNSEAL.EXE")}
    return {target: open(path, "rb").read() for target, path in found.items() if os.path.exists(path)}


# Each offered member's size and SHA-256, as the browser has them.
OFFERED_DIGESTS = """
const done = arguments[arguments.length - 1];
const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
Promise.all([...document.querySelectorAll('[data-member] a')].map(async (link) => {
  const buffer = await (await fetch(link.href)).arrayBuffer();
  return [link.closest('[data-member]').dataset.member, buffer.byteLength, hex(await crypto.subtle.digest('SHA-256', buffer))];
})).then(done);
"""


def write_files(folder, files):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    return list(files)


def case_large(seal_binary, site, workdir):
    """A self-extractor of as many files as the page seals, made by seal, is
    read whole: listed, tested, every member offered; an image of exactly
    the page's limit opens."""
    from web_seal_test import large_files
    page = Page(site)
    try:
        limit = page.stated_limit("archive-limit")
        files = large_files(limit)
        names = write_files(workdir, files)
        sfx = os.path.join(workdir, "large")
        seal(seal_binary, workdir, sfx, "--target=linux", *names)
        status = open_in_page(page, sfx, KEYWORD, timeout=120)
        expect("all intact" in status, f"#status says {status!r}")
        expect(page.text("listing") == seal_says(seal_binary, workdir, "-l", sfx), "the listing differs from seal -l's")
        expect(page.text("test-report") == seal_says(seal_binary, workdir, "-t", sfx),
               "the report differs from seal -t's")
        wanted = sorted([name, len(data), hashlib.sha256(data).hexdigest()] for name, data in files.items())
        got = sorted(page.driver.execute_async_script(OFFERED_DIGESTS))
        expect(got == wanted, f"the page offers {got}, sealed were {wanted}")
        # Stored, the same files make an image of the limit itself.
        image = os.path.join(workdir, "limit.img")
        seal(seal_binary, workdir, image, "--payload", "--method=lh0", *names)
        expect(os.path.getsize(image) == limit, f"the image is {os.path.getsize(image)} bytes, not {limit}")
        status = open_in_page(page, image, KEYWORD, timeout=120)
        expect("all intact" in status, f"an image of {limit} bytes: #status says {status!r}")
        page.expect_own_requests_only()
    finally:
        page.close()
    print(f"large: a {os.path.getsize(sfx)}-byte self-extractor read as seal reads it, "
          f"and an image of the page's {limit}-byte limit opened")


def case_large_member(seal_binary, site, workdir):
    """A 40 MB member, past the three bytes of a size that the original
    design reads, round trips through the page: sealed there for Linux as
    seal seals it, that self-extractor writes it whole, and the page opens
    it as seal reads it: listed, tested and offered."""
    # The keyword that extract_linux gives.
    from web_seal_test import KEYWORD as keyword, extract_linux, seal_in_page, seal_reference, write_inputs
    block = random.Random(40).randbytes(4096)
    files = {"BIG.BIN": (block * (40_000_000 // 4096 + 1))[:40_000_000], "AFTER.TXT": b"the member after it\n"}
    folder = os.path.join(workdir, "in")
    write_inputs(folder, files)
    sfx = os.path.join(workdir, "large-member")
    reference = seal_reference(seal_binary, folder, list(files), "linux", sfx, keyword)
    with open(os.path.join(workdir, "keyword"), "w") as keyword_file:
        keyword_file.write(keyword + "\n")  # for seal_says
    page = Page(site)
    try:
        made = seal_in_page(page, folder, list(files), "linux", keyword, timeout=200)
        expect(made == reference, f"the page made {None if made is None else len(made)} bytes, not seal's "
                                  f"{len(reference)}: {page.text('status')!r}")
        status = open_in_page(page, sfx, keyword, timeout=120)
        expect("all intact" in status, f"#status says {status!r}")
        listing = page.text("listing")
        expect(" 40000000 " in listing and listing == seal_says(seal_binary, workdir, "-l", sfx),
               f"the listing differs from seal -l's: {listing!r}")
        expect(page.text("test-report") == seal_says(seal_binary, workdir, "-t", sfx),
               "the report differs from seal -t's")
        wanted = sorted([name, len(data), hashlib.sha256(data).hexdigest()] for name, data in files.items())
        got = sorted(page.driver.execute_async_script(OFFERED_DIGESTS))
        expect(got == wanted, f"the page offers {got}, sealed were {wanted}")
        page.expect_own_requests_only()
    finally:
        page.close()
    extracted = extract_linux(made, workdir)
    expect(extracted == files, f"the page's self-extractor wrote {sorted(extracted)}, sizes "
                               f"{[len(data) for data in extracted.values()]}")
    print(f"large_member: a 40000000-byte member sealed in the page as seal seals it ({len(made)} bytes), "
          "extracted by it, and opened as seal reads it")


def case_too_large(seal_binary, site, workdir):
    """An archive past the page's limit is refused, with the limit, and
    nothing of it offered; a file far past it is not even read."""
    from web_seal_test import large_files
    page = Page(site)
    try:
        limit = page.stated_limit("archive-limit")
        files = large_files(limit)
        files["RANDOM2.BIN"] += b"x"
        names = write_files(workdir, files)
        over = os.path.join(workdir, "over")
        seal(seal_binary, workdir, over, "--target=linux", "--method=lh0", *names)
        status = open_in_page(page, over, KEYWORD, timeout=120)
        shown = page.text("open-result")
        for words in ("is over this page's limit", f"opens archives of up to {limit >> 20} MiB",
                      f"archive image is {limit + 1} bytes, over the {limit}-byte limit"):
            expect(words in shown, f"#open-result says {shown!r}, not {words!r}")
        expect(offered(page) == [] and page.text("listing") == "", f"the page offers {offered(page)}")
    finally:
        page.close()
    print(f"too_large: an image of {limit + 1} bytes refused with the limit")


def case_untrusted(seal_binary, site, workdir):
    """Files the page must not vouch for: a program that is not seal's
    with a payload area, an archive whose names meet in one file on its
    target, a self-extractor cut short."""
    made = {target: with_image(stub, encipher(archive([(b"README.TXT", b"harmless\r\n")]), KEYWORD.encode()))
            for target, stub in stubs(seal_binary).items()}
    area = made["linux"][made["linux"].find(b"\x7fUNSEAL-PAYLOAD"):]
    not_seal = "is not a self-extractor made by seal"
    cases = [("a shell script", written(workdir, "script", b"#!/bin/sh\necho owned\n" + area), not_seal, "")]
    for target, program in made.items():
        code = bytearray(program)
        code[512 + 3 if target == "dos" else 0x1000 + 7] ^= 0x5A
        cases.append((f"{target}: changed code", written(workdir, f"code-{target}", bytes(code)), not_seal, ""))
        cut = written(workdir, f"cut-{target}", program[:len(program) // 2])
        cases.append((f"{target}: cut short", cut, "is cut short", "cut short"))
    twice = encipher(archive([(b"A.TXT", b"first\r\n"), (b"a.txt", b"second\r\n")]), KEYWORD.encode())
    if "dos" in made:
        ambiguous = written(workdir, "TWICE.EXE", with_image(stubs(seal_binary)["dos"], twice))
        cases.append(("dos: one file in two cases", ambiguous, "cannot be extracted as it is", "ambiguous archive"))
    if "windows" in made:
        ambiguous = written(workdir, "TWICE-W.EXE", with_image(stubs(seal_binary)["windows"], twice))
        cases.append(("windows: one file in two cases", ambiguous, "cannot be extracted as it is", "ambiguous archive"))
    same = encipher(archive([(b"\x87\x90", b"first"), (b"\x81\xe0", b"second")]), KEYWORD.encode())
    cases.append(("linux: two codes of one character",
                  written(workdir, "same", with_image(stubs(seal_binary)["linux"], same)),
                  "cannot be extracted as it is", "ambiguous archive"))
    # Damage after them does not make the members before it salvage.
    same_then_damage = header_broken(archive([(b"\x87\x90", b"first"), (b"\x81\xe0", b"second"), (b"C", b"c")]), 2)
    cases.append(("linux: two codes of one character, then damage",
                  written(workdir, "same-damaged",
                          with_image(stubs(seal_binary)["linux"], encipher(same_then_damage, KEYWORD.encode()))),
                  "cannot be extracted as it is", "ambiguous archive"))
    page = Page(site)
    try:
        for what, file, message, detail in cases:
            status = open_in_page(page, file, KEYWORD)
            expect(message in status, f"{what}: #status says {status!r}, not {message!r}")
            said = page.text("open-result")
            expect(detail in said, f"{what}: #open-result says {said!r}, not {detail!r}")
            expect(offered(page) == [], f"{what}: the page offers {offered(page)}")
            expect(page.text("listing") == "", f"{what}: the page lists {page.text('listing')!r}")
    finally:
        page.close()
    print(f"untrusted: {len(cases)} files, each refused with its message and nothing offered")


def case_earlier(seal_binary, site, workdir):
    """Self-extractors made by an earlier release's stubs open: the page
    knows those stubs by the digests of their programs. One whose names
    that release's unseal takes otherwise than this one's (a '. ' folder,
    through which release 1.0 writes x.txt twice) is refused, as by seal."""
    with open(os.path.join(FIXTURES, "linux-1.0.sfx"), "rb") as fixture:
        stub = uncut_elf(fixture.read())
    twice = encipher(archive([(b". \\x.txt", b"first\n"), (b". \\x.txt", b"second\n")]), b"fixture")
    dot_folder = written(workdir, "dot-folder", with_image(stub, twice))
    said = seal_tests(seal_binary, workdir, dot_folder, "fixture")
    reason = said[said.find("ambiguous archive"):].strip()
    expect(reason.startswith("ambiguous archive: release 1.0's unseal"), f"seal -t says {said!r}")
    page = Page(site)
    try:
        for name in ("linux-1.0.sfx", "DOS-1.0.EXE"):
            status = open_in_page(page, os.path.join(FIXTURES, name), "fixture")
            expect("all intact" in status, f"{name}: #status says {status!r}")
            expect(offered(page) == ["HELLO.TXT"], f"{name}: the page offers {offered(page)}")
        status = open_in_page(page, dot_folder, "fixture")
        expect("what running it writes would not be what is listed" in status, f"'. ' folder: #status says {status!r}")
        told = page.text("open-result")
        expect(reason in told, f"'. ' folder: #open-result says {told!r}, seal -t {reason!r}")
        expect(offered(page) == [] and page.text("listing") == "", f"'. ' folder: the page offers {offered(page)}")
    finally:
        page.close()
    print("earlier: both of release 1.0's self-extractors open; one with a '. ' folder is refused as by seal")


# For each target, names of four files when run that seal used to show as two, and the entries of the
# page's .zip. Linux: a control byte beside the '?' it was shown as, two pairs that code page 932 has
# no character for; the .zip holds the files that unseal writes under a UTF-8 locale, a name that has
# no UTF-8 form with its bytes escaped as the listing shows them. DOS, which keeps Shift_JIS names:
# the two pairs, and the two forms of a character that code page 932 holds twice, zipped as shown.
LOOKALIKE = {
    "linux": ([b"a\x01.txt", b"a?.txt", b"b\x85\x40.txt", b"b\x86\x40.txt"],
              [b"a\x01.txt", b"a?.txt", b"b\\x85\\x40.txt", b"b\\x86\\x40.txt"]),
    "dos": ([b"B\x85\x40.TXT", b"B\x86\x40.TXT", b"\xfa\x5c.TXT", b"\xed\x40.TXT"],
            [b"B\\x85\\x40.TXT", b"B\\x86\\x40.TXT", "纊.TXT".encode(), b"\\xED\\x40.TXT"]),
}

ROWS = """
return [...document.querySelectorAll('#members [data-member]')].map((row) => {
  const link = row.querySelector('a');
  return [row.dataset.member, link ? link.textContent : null, link ? link.download : null];
});
"""


def lookalike_zipped(page, seal_binary, workdir, target):
    """The page's rows and .zip of the target's look-alike names, against seal -l; the file's path."""
    names, zip_paths = LOOKALIKE[target]
    members = [(name, b"file %d\n" % index) for index, name in enumerate(names)]
    program = with_image(stubs(seal_binary)[target], encipher(archive(members), KEYWORD.encode()))
    path = written(workdir, f"lookalike-{target}", program)
    status = open_in_page(page, path, KEYWORD)
    expect("4 files, all intact" in status, f"{target}: #status says {status!r}")
    listing = seal_says(seal_binary, workdir, "-l", path)
    expect(page.text("listing") == listing, f"{target}: the listing differs from seal -l's:\n{page.text('listing')}\n{listing}")
    rows = page.run(ROWS)
    shown = [row[0] for row in rows]
    expect(len(set(shown)) == 4 and all(f" {name}\n" in listing for name in shown),
           f"{target}: the rows are {rows}, seal -l shows:\n{listing}")
    expect(all(link == name for name, link, _ in rows), f"{target}: the links read {rows}")
    downloads = [download for _, _, download in rows]
    expect(len(set(downloads)) == 4, f"{target}: the members are offered for download as {downloads}")
    zipped = page.download("download-all", os.path.join(workdir, f"saved-{target}"))
    # Debian's unzip lists four entries and tests them (it shows, and extracts, a control byte in a
    # name as something else: the names and bytes are read by zipfile).
    entries = subprocess.run(["unzip", "-Z1", zipped], capture_output=True)
    expect(entries.returncode == 0 and len(set(entries.stdout.splitlines())) == 4,
           f"{target}: unzip lists {entries.stdout!r} {entries.stderr!r}")
    tested = subprocess.run(["unzip", "-tq", zipped], capture_output=True)
    expect(tested.returncode == 0, f"{target}: unzip -t: {tested.stdout!r} {tested.stderr!r}")
    with zipfile.ZipFile(zipped) as opened:
        got = {info.filename.encode(): opened.read(info) for info in opened.infolist()}
    wanted = {zip_path: data for zip_path, (_, data) in zip(zip_paths, members)}
    expect(got == wanted, f"{target}: the .zip holds {got}, not {wanted}")
    return path


def case_lookalike(seal_binary, site, workdir):
    """Names that differ only in bytes no screen shows: one row and one link for each, named as seal -l
    names it, and a .zip of as many files, one for each that running writes; a .zip that cannot be
    made is told in the task's panel, with its reason."""
    written(workdir, "keyword", (KEYWORD + "\n").encode())
    targets = [target for target in LOOKALIKE if target in stubs(seal_binary)]
    page = Page(site)
    try:
        for target in targets:
            path = lookalike_zipped(page, seal_binary, workdir, target)
        # A .zip that mojiZip cannot make (as when the browser gives it too little memory).
        open_in_page(page, path, KEYWORD)
        page.run("window.mojiZip = () => { throw new RangeError('Array buffer allocation failed'); };")
        page.run("document.getElementById('status').textContent = ''")
        page.driver.find_element("id", "download-all").click()
        page.wait("return document.getElementById('status').textContent !== ''", "the page said nothing")
        said = result_in_view(page, "open-result")
        for words in (f"{os.path.basename(path)}.zip could not be made", "can still be downloaded by itself",
                      "Why: Array buffer allocation failed"):
            expect(words in said, f"#open-result says {said!r}, not {words!r}")
    finally:
        page.close()
    print(f"lookalike: four names each for {', '.join(targets)} shown, offered and zipped apart")


def case_two_forms(seal_binary, site, workdir):
    """One image that is a whole archive under the keyword as typed and under
    its Shift_JIS form (tests/archive/two_form_image.h): refused where the
    file does not say which form its user types (a bare image, release
    1.0's DOS self-extractor), read as running it writes where it does."""
    keyword = "D" * 40 + "さ"
    bin_directory = os.path.dirname(os.path.abspath(seal_binary))
    made = {"image": "two.img", "earlier": "EARLIER.EXE", "linux": "linux.sfx", "dos": "CURRENT.EXE"}
    stub_paths = {"earlier": os.path.join(FIXTURES, "DOS-1.0.EXE"), "linux": os.path.join(bin_directory, "unseal"),
                  "dos": os.path.join(bin_directory, "..", "dos", "bin", "UNSEAL.EXE")}
    arguments = [os.path.join(workdir, made["image"])]
    for which, stub in stub_paths.items():
        if os.path.exists(stub):
            arguments += [stub, os.path.join(workdir, made[which])]
    subprocess.run([os.environ["MOJI_MAKE_TWO_FORM_IMAGE"], *arguments], check=True)
    with open(os.path.join(workdir, "keyword"), "w") as keyword_file:
        keyword_file.write(keyword + "\n")
    page = Page(site)
    try:
        for which in ("image", "earlier"):
            status = open_in_page(page, os.path.join(workdir, made[which]), keyword)
            expect("holds two archives" in status, f"{which}: #status says {status!r}")
            said = page.text("open-result")
            expect("two archives in one: one reads with the keyword's bytes as typed" in said,
                   f"{which}: #open-result says {said!r}")
            expect(offered(page) == [] and page.text("listing") == "", f"{which}: the page offers {offered(page)}")
        wanted = {"linux": ["A.TXT", "DOC1.TXT", "NOTES.TXT"], "dos": ["A.TXT", "DOC1.TXT", "RUNME.BAT"]}
        for which, names in wanted.items():
            path = os.path.join(workdir, made[which])
            if not os.path.exists(path):
                continue
            status = open_in_page(page, path, keyword)
            expect("all intact" in status, f"{which}: #status says {status!r}")
            expect(offered(page) == names, f"{which}: the page offers {offered(page)}, not {names}")
            expect(page.text("listing") == seal_says(seal_binary, workdir, "-l", path),
                   f"{which}: the listing differs from seal -l's")
    finally:
        page.close()
    print("two_forms: refused where both forms are tried, read with its user's form elsewhere")


CASES = {
    "untrusted": case_untrusted,
    "two_forms": case_two_forms,
    "earlier": case_earlier,
    "lookalike": case_lookalike,
    "linux": lambda *a: case_opened("linux", *a),
    "dos": lambda *a: case_opened("dos", *a),
    "windows": lambda *a: case_opened("windows", *a),
    "image": lambda *a: case_opened("image", *a),
    "results": case_results,
    "routed": case_routed,
    "large": case_large,
    "large_member": case_large_member,
    "too_large": case_too_large,
}


if __name__ == "__main__":
    exit_with(lambda: run_named_case(CASES, "SEAL"))

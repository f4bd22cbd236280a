#!/usr/bin/env python3
"""The page's zip writer (zip.js's mojiZip) in headless Chromium, against
Debian's unzip.

usage: web_zip_test.py SITE UNZIP CASE

unzip: entries in folders two deep, with a Japanese name, an empty file,
text that deflates and random bytes that do not are zipped in the page;
unzip must test the zip and extract each file at its path with its bytes,
the listing must hold each folder before what is in it, the Japanese name
must be flagged UTF-8 and each time must be the one given.
refused: paths that would leave the folder the zip is extracted in, an
empty folder name, a path twice and a file that is also a folder are
refused with a message naming the path.
"""

import base64
import os
import random
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from web_page import Page, exit_with, expect, run_named_case  # noqa: E402

# Each entry's bytes in base64, its time as seconds or, with "date", as a
# Date; the zip's bytes back in base64, or the message of what it threw.
ZIP = """
const entries = arguments[0].map((entry) => ({
  path: entry.path,
  bytes: Uint8Array.from(atob(entry.data), (c) => c.charCodeAt(0)),
  modified: entry.date ? new Date(entry.modified * 1000) : entry.modified,
}));
try {
  const zip = mojiZip(entries);
  let text = '';
  for (let i = 0; i < zip.length; i += 0x8000) {
    text += String.fromCharCode(...zip.subarray(i, i + 0x8000));
  }
  return {zip: btoa(text)};
} catch (error) {
  return {error: String(error.message)};
}
"""


def zipped(page, entries):
    return page.run(ZIP, [{"path": path, "data": base64.b64encode(data).decode(), "modified": modified,
                           "date": as_date} for path, data, modified, as_date in entries])


def in_page(site, *entry_lists):
    page = Page(site)
    try:
        return [zipped(page, entries) for entries in entry_lists]
    finally:
        page.close()


def case_unzip(unzip, site, workdir):
    rng = random.Random(7)
    when = time.mktime((2024, 5, 6, 7, 8, 10, 0, 0, -1))
    entries = [
        ("README.TXT", b"top level\r\n" * 40, when, False),
        ("docs/guide/日本語のなまえ.txt", "ビデオモードを変更します。\n".encode() * 100, when + 3600, True),
        ("docs/guide/empty.dat", b"", when, False),
        ("docs/random.bin", bytes(rng.randrange(256) for _ in range(70000)), when + 86400, False),
        ("other/sub/deep/last.txt", b"last", when, True),
    ]
    result, = in_page(site, entries)
    expect("zip" in result, f"mojiZip threw: {result.get('error')}")
    path = os.path.join(workdir, "all.zip")
    with open(path, "wb") as out:
        out.write(base64.b64decode(result["zip"]))
    # unzip writes the names it reads as UTF-8 as they are only in a UTF-8 locale.
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    folder = os.path.join(workdir, "out")
    for arguments in (["-t", path], ["-q", path, "-d", folder]):
        done = subprocess.run([unzip] + arguments, capture_output=True, env=environment)
        expect(done.returncode == 0, f"unzip {' '.join(arguments)} failed: "
                                     f"{(done.stdout + done.stderr).decode(errors='replace')}")
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            with open(os.path.join(top, name), "rb") as source:
                found[os.path.relpath(os.path.join(top, name), folder)] = source.read()
    expected = {name: data for name, data, _, _ in entries}
    expect(sorted(found) == sorted(expected), f"unzip gave {sorted(found)}, not {sorted(expected)}")
    for name, data in expected.items():
        expect(found[name] == data, f"{name} came out as {len(found[name])} other bytes, not its {len(data)}")
        mode = os.stat(os.path.join(folder, name)).st_mode & 0o777
        expect(mode & 0o644 == 0o644, f"{name} came out with mode {mode:o}")

    with zipfile.ZipFile(path) as archive:
        listed = archive.infolist()
    names = [info.filename for info in listed]
    folders = ["docs/", "docs/guide/", "other/", "other/sub/", "other/sub/deep/"]
    expect(sorted(names) == sorted(folders + list(expected)), f"the zip holds {names}")
    for name in names:
        parent = name.rstrip("/").rpartition("/")[0]
        expect(not parent or names.index(parent + "/") < names.index(name), f"{name} comes before its folder")
    for info in listed:
        flagged = bool(info.flag_bits & 0x800)
        expect(flagged == (not info.filename.isascii()), f"{info.filename} is flagged UTF-8: {flagged}")
    for name, data, modified, _ in entries:
        info = next(info for info in listed if info.filename == name)
        expect(info.date_time == time.localtime(modified)[:6], f"{name} is dated {info.date_time}")
        if name == "docs/random.bin":
            expect(info.compress_size < len(data) + 100, f"{name} grew to {info.compress_size} bytes")
        elif len(data) > 1000:
            expect(info.compress_type == zipfile.ZIP_DEFLATED and info.compress_size < len(data) // 4,
                   f"{name} was not deflated: {info.compress_size} of {len(data)} bytes")


def case_refused(unzip, site, workdir):
    cases = [
        ("../outside.txt", [], '"../outside.txt" is not a relative path'),
        ("/etc/passwd", [], '"/etc/passwd" is not a relative path'),
        ("docs//name.txt", [], '"docs//name.txt" is not a relative path'),
        ("docs/./name.txt", [], '"docs/./name.txt" is not a relative path'),
        ("docs/", [], '"docs/" is not a relative path'),
        ("twice.txt", ["twice.txt"], '"twice.txt" is there twice'),
        ("docs", ["docs/name.txt"], '"docs" is there twice'),
        ("docs/name.txt", ["docs"], '"docs" is both a file and a folder'),
    ]
    results = in_page(site, *[[(name, b"x", 0, False) for name in earlier + [path]] for path, earlier, _ in cases])
    for (path, earlier, message), result in zip(cases, results):
        expect(message in result.get("error", ""), f"{path} after {earlier}: {result.get('error', 'zipped')}")


CASES = {"unzip": case_unzip, "refused": case_refused}

if __name__ == "__main__":
    exit_with(lambda: run_named_case(CASES, "UNZIP"))

#!/usr/bin/env python3
"""Figures of the web page, measured in headless Chromium.

usage: web_figures.py [BUILD_DEFAULT [BUILD_WEB [BUILD_DOS]]]
       (default build/default, BUILD_DEFAULT/web, BUILD_DEFAULT/dos)

Prints:
  - the site's total bytes (goal: at most 700 KB, both stubs inside);
  - the time from choosing a text to its first page drawn (goal: 50 ms),
    that is from the choice to the prompt on the console, plus from the
    start key to the page on the canvas; the wait for the user left out;
  - the time to read the DOS benchmark's 60 KB image from a DOS
    self-extractor: deciphered, every member decoded and checked, listed
    (goal: 100 ms).
Each time is the median of several runs, each in a fresh page.
"""

import os
import statistics
import subprocess
import sys
import tempfile

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(top, "tests", "web"))
sys.path.insert(0, os.path.join(top, "tests", "dos_e2e"))
sys.path.insert(0, os.path.join(top, "bench", "dos"))
from web_page import Page  # noqa: E402
import dos_figures  # noqa: E402

RUNS = 7
KEYWORD = dos_figures.KEYWORD

MARKS = "return performance.getEntriesByType('mark').map((m) => [m.name, m.startTime])"


def text_to_first_page(site, text_path):
    page = Page(site)
    try:
        page.choose("open-text", text_path)
        page.wait("return document.getElementById('console').textContent.includes('Push return')", "no prompt")
        page.key("\n")
        page.wait_key_wait(1)
        marks = page.run(MARKS)
    finally:
        page.close()
    chosen = next(t for name, t in marks if name == "moji-text-chosen")
    key = next(t for name, t in marks if name == "moji-key")
    prompt = max(t for name, t in marks if name == "moji-console" and t < key)
    drawn = next(t for name, t in marks if name == "moji-display-drawn" and t > key)
    return (prompt - chosen) + (drawn - key)


def archive_read(site, sfx):
    page = Page(site)
    try:
        page.driver.find_element("id", "keyword").send_keys(KEYWORD.decode())
        page.choose("open-archive", sfx)
        page.wait("return performance.getEntriesByName('moji-archive-read').length > 0", "no archive read")
        status = page.text("status")
        duration = page.run("return performance.getEntriesByName('moji-archive-read')[0].duration")
    finally:
        page.close()
    if "all OK" not in status:
        sys.exit(f"the page did not read the archive: {status}")
    return duration


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "default"))
    web = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "web"))
    dos_build = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else os.path.join(build, "dos"))
    site = os.path.join(web, "site")
    seal = os.path.join(build, "bin", "seal")
    unseal_exe = os.path.join(dos_build, "bin", "UNSEAL.EXE")
    for path in (os.path.join(site, "index.html"), seal, unseal_exe):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: build the default preset (with Emscripten and the DOS programs) first")

    sizes = {name: os.path.getsize(os.path.join(site, name)) for name in sorted(os.listdir(site))}
    print(f"site                         {sum(sizes.values()):7d} bytes  "
          f"({', '.join(f'{name} {size}' for name, size in sizes.items())})")

    with tempfile.TemporaryDirectory() as work:
        text = os.path.join(work, "PAGE1.TXT")
        with open(text, "wb") as out:
            out.write(dos_figures.full_width_text(1))
        inputs = os.path.join(work, "in")
        os.makedirs(inputs)
        names = dos_figures.sixty_kb_members(inputs)
        sfx = os.path.join(work, "SIXTY.EXE")
        subprocess.run([seal, "--target", "dos", "-o", sfx] + names, cwd=inputs, input=KEYWORD + b"\n",
                       check=True, capture_output=True)
        sfx_size = os.path.getsize(sfx)
        first_page = statistics.median(text_to_first_page(site, text) for _ in range(RUNS))
        reading = statistics.median(archive_read(site, sfx) for _ in range(RUNS))
    print(f"text chosen to first page    {first_page:7.1f} ms  (a page of full-width text, median of {RUNS})")
    print(f"reading the 60 KB image      {reading:7.1f} ms  (a DOS self-extractor of {sfx_size} bytes, "
          f"median of {RUNS})")


if __name__ == "__main__":
    main()

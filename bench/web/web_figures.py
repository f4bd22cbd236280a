#!/usr/bin/env python3
"""Figures of the web page, measured in headless Chromium.

usage: web_figures.py [BUILD_DEFAULT [BUILD_WEB [BUILD_DOS]]]
       (default build/default, BUILD_DEFAULT/web, BUILD_DEFAULT/dos)

Prints:
  - the site's total bytes (goal: at most 700 KB, both stubs inside);
  - the time from the start of loading the page from disk to its being
    ready (document.body.dataset.ready), module compiled and started;
  - the time from choosing a text to its first page drawn, for a page of
    full-width text and for a long text (314 KB of Shift_JIS, the demo
    text over and over; goal: 50 ms): from the choice to the prompt on the
    console ("choose -> prompt"), from the start key to the page on the
    canvas ("prompt -> first page"), and the two together ("choose -> first
    page"), the wait for the user left out; and for the long text, how much
    later the page count is known;
  - the time to read the DOS benchmark's 60 KB image from a DOS
    self-extractor: deciphered, every member decoded and checked, listed
    (goal: 100 ms);
  - at the page's limit (64 MiB): the time and memory to seal that much
    of files for Linux (the web tests' large files: long repeats, text of
    sixteen letters, random bytes), to open the self-extractor seal makes
    of them, and to open the 64 MiB image of them stored. The memory is
    the module's (which never shrinks: its largest) and the peak resident
    size of the page's renderer process.
Each small time is the median of several runs, each in a fresh page; each
64 MiB figure is one run in a fresh page.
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
from web_seal_test import KEYWORD as SEAL_KEYWORD, large_files  # noqa: E402

RUNS = 7
LONG_TEXT_SIZE = 314 * 1024
KEYWORD = dos_figures.KEYWORD

MARKS = "return performance.getEntriesByType('mark').map((m) => [m.name, m.startTime])"


# Notes the moment the page marks itself ready, in ms from the start of its
# loading.
WATCH_READY = """
new MutationObserver((changes, observer) => {
  if (document.body && document.body.dataset.ready === 'true') {
    window.mojiReadyAt = performance.now();
    observer.disconnect();
  }
}).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-ready']});
"""


def load_to_ready(site):
    page = Page(site, on_new_document=WATCH_READY)
    try:
        return page.run("return window.mojiReadyAt")
    finally:
        page.close()


def long_text():
    """314 KB of Shift_JIS: the demo text over and over, to a line's end."""
    with open(os.path.join(top, "extractor", "demo", "NIHONGO.TXT"), "rb") as demo:
        text = demo.read()
    text = (text * (LONG_TEXT_SIZE // len(text) + 1))[:LONG_TEXT_SIZE]
    return text[:text.rindex(b"\n") + 1]


def text_to_first_page(site, text_path):
    """(choose -> prompt, prompt -> first page, first page -> page count
    known) in ms; the last None when the page marks no count."""
    page = Page(site)
    try:
        page.choose("open-text", text_path)
        page.wait("return document.getElementById('console').textContent.includes('Push return')", "no prompt")
        page.key("\n")
        page.wait_key_wait(1)
        page.wait("return /\\d$/.test(document.getElementById('view-page').textContent)", "no page count")
        marks = page.run(MARKS)
    finally:
        page.close()
    chosen = next(t for name, t in marks if name == "moji-text-chosen")
    key = next(t for name, t in marks if name == "moji-key")
    prompt = max(t for name, t in marks if name == "moji-console" and t < key)
    drawn = next(t for name, t in marks if name == "moji-display-drawn" and t > key)
    counted = next((t for name, t in marks if name == "moji-page-count"), None)
    return prompt - chosen, drawn - key, None if counted is None else counted - drawn


def first_page_figures(site, text_path):
    """The medians of text_to_first_page's figures over RUNS runs, with the
    median of choose -> first page."""
    runs = [text_to_first_page(site, text_path) for _ in range(RUNS)]
    prompt = statistics.median(run[0] for run in runs)
    page = statistics.median(run[1] for run in runs)
    whole = statistics.median(run[0] + run[1] for run in runs)
    counts = [run[2] for run in runs if run[2] is not None]
    return prompt, page, whole, statistics.median(counts) if counts else None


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
    if "all intact" not in status:
        sys.exit(f"the page did not read the archive: {status}")
    return duration


def renderer_peak(page):
    """The largest peak resident size (VmHWM) of the browser's renderer
    processes, in bytes: the page's."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    peak, waiting = 0, [page.driver.service.process.pid]
    while waiting:
        pid = waiting.pop()
        waiting += children.get(pid, [])
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as command:
                if b"--type=renderer" not in command.read():
                    continue
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]) * 1024)
        except OSError:
            continue
    return peak


def measured(page, name):
    entry = page.run(f"return performance.getEntriesByName('{name}').map((e) => [e.duration, e.detail])")
    return entry[0][0], entry[0][1]["memory"], renderer_peak(page)


def large_seal(site, folder, names):
    page = Page(site)
    try:
        for field in ("keyword", "keyword-again"):
            page.driver.find_element("id", field).send_keys(SEAL_KEYWORD)
        page.choose("seal-files", *[os.path.join(folder, name) for name in names])
        page.driver.find_element("id", "seal").click()
        page.wait("return performance.getEntriesByName('moji-sealed').length > 0 || "
                  "document.getElementById('status').textContent.startsWith('Not sealed')", "not sealed", 600)
        if "is ready" not in page.text("status"):
            sys.exit(f"the page did not seal the files: {page.text('status')}")
        return measured(page, "moji-sealed")
    finally:
        page.close()


def large_read(site, path):
    page = Page(site)
    try:
        page.driver.find_element("id", "keyword").send_keys(SEAL_KEYWORD)
        page.choose("open-archive", path)
        page.wait("return performance.getEntriesByName('moji-archive-read').length > 0", "no archive read", 600)
        if "all intact" not in page.text("status"):
            sys.exit(f"the page did not read {path}: {page.text('status')}")
        return measured(page, "moji-archive-read")
    finally:
        page.close()


def at_the_limit(site, seal, work):
    """The 64 MiB figures: (what, (ms, module bytes, renderer bytes))."""
    page = Page(site)
    try:
        limit = page.stated_limit("seal-limit")
    finally:
        page.close()
    folder = os.path.join(work, "large")
    os.makedirs(folder)
    files = large_files(limit)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    names = list(files)
    sfx = os.path.join(work, "large.sfx")
    image = os.path.join(work, "large.img")
    keyword = (SEAL_KEYWORD + "\n").encode()
    subprocess.run([seal, "-o", sfx] + names, cwd=folder, input=keyword, check=True, capture_output=True)
    subprocess.run([seal, "--payload", "--method=lh0", "-o", image] + names, cwd=folder, input=keyword,
                   check=True, capture_output=True)
    total = sum(map(len, files.values()))
    return [
        (f"sealing {total} bytes ({total / (1 << 20):.1f} MiB) in {len(files)} files",
         large_seal(site, folder, names)),
        (f"opening seal's {os.path.getsize(sfx)}-byte self-extractor of them", large_read(site, sfx)),
        (f"opening the {os.path.getsize(image)}-byte image of them stored", large_read(site, image)),
    ]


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
        long_path = os.path.join(work, "LONG.TXT")
        with open(long_path, "wb") as out:
            out.write(long_text())
        inputs = os.path.join(work, "in")
        os.makedirs(inputs)
        names = dos_figures.sixty_kb_members(inputs)
        sfx = os.path.join(work, "SIXTY.EXE")
        subprocess.run([seal, "--target", "dos", "-o", sfx] + names, cwd=inputs, input=KEYWORD + b"\n",
                       check=True, capture_output=True)
        sfx_size = os.path.getsize(sfx)
        ready = statistics.median(load_to_ready(site) for _ in range(RUNS))
        first_page = first_page_figures(site, text)
        long_first_page = first_page_figures(site, long_path)
        long_size = os.path.getsize(long_path)
        reading = statistics.median(archive_read(site, sfx) for _ in range(RUNS))
    print(f"page loaded to ready         {ready:7.1f} ms  (from disk, median of {RUNS})")
    print(f"text chosen to first page    {first_page[2]:7.1f} ms  (a page of full-width text, median of {RUNS})")
    prompt, page, whole, counted = long_first_page
    print(f"{long_size}-byte Shift_JIS text (medians of {RUNS}):")
    print(f"  choose -> prompt           {prompt:7.1f} ms")
    print(f"  prompt -> first page       {page:7.1f} ms  (from the start key)")
    print(f"  choose -> first page       {whole:7.1f} ms  (goal: at most 50 ms)")
    if counted is not None:
        print(f"  first page -> page count   {counted:7.1f} ms")
    print(f"reading the 60 KB image      {reading:7.1f} ms  (a DOS self-extractor of {sfx_size} bytes, "
          f"median of {RUNS})")
    with tempfile.TemporaryDirectory() as work:
        for what, (duration, module, renderer) in at_the_limit(site, seal, work):
            print(f"{what}: {duration / 1000:.1f} s, module memory {module >> 20} MiB, "
                  f"renderer peak {renderer >> 20} MiB")


if __name__ == "__main__":
    main()

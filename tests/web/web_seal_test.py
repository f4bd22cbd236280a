#!/usr/bin/env python3
"""The page's sealing task in headless Chromium against seal.

usage: web_seal_test.py SITE SEAL CASE

The self-extractor that the page makes from chosen files, a keyword typed
twice and a target must be byte for byte what seal makes from the same
files (in the same order, with the same times) and keyword; it extracts
with the Linux unseal (linux) or in DOSBox (dos). What seal refuses, the
page refuses with seal's reason, and a keyword typed differently twice is
refused; nothing is offered then.
"""

import base64
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "dos_e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from web_page import Page, exit_with, expect, run_named_case  # noqa: E402

KEYWORD = "Open-Sesame 42"
TOP = os.path.join(HERE, "..", "..")

READ_SEALED = """
const done = arguments[arguments.length - 1];
fetch(document.getElementById('sealed').href).then((response) => response.arrayBuffer()).then((buffer) => {
  let text = '';
  for (const byte of new Uint8Array(buffer)) { text += String.fromCharCode(byte); }
  done(btoa(text));
});
"""


def files_for(target):
    rng = random.Random(1980)
    files = {
        "README.TXT": open(os.path.join(TOP, "extractor", "demo", "README.TXT"), "rb").read(),
        "DATA.BIN": rng.randbytes(12000),
        "WORDS.TXT": " ".join(rng.choice(["moji", "seal", "DOS", "\n"]) for _ in range(3000)).encode(),
        "EMPTY.DAT": b"",
    }
    if target in ("linux", "windows"):
        # DOSBox's DOS takes no name byte from 0x80 up; the Linux and Windows unseals do.
        files["日本語.TXT"] = open(os.path.join(TOP, "extractor", "demo", "NIHONGO.TXT"), "rb").read()
    else:
        # A DOS self-extractor past 64 KiB, its area over several segments.
        files["LARGE.BIN"] = rng.randbytes(400000)
    return files


def write_inputs(folder, files):
    os.makedirs(folder, exist_ok=True)
    moment = 1_700_000_000
    for index, (name, data) in enumerate(files.items()):
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        os.utime(path, (moment + 7 * index, moment + 7 * index))


def run_seal(seal, folder, names, target, output, keyword=KEYWORD):
    return subprocess.run([seal, f"--target={target}", "-o", output, *names], cwd=folder,
                          input=(keyword + "\n").encode(), capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))


def seal_reference(seal, folder, names, target, output, keyword=KEYWORD):
    result = run_seal(seal, folder, names, target, output, keyword)
    expect(result.returncode == 0, f"seal failed: {result.stderr.decode(errors='replace')}")
    return open(output, "rb").read()


def seal_in_page(page, folder, names, target, keyword=KEYWORD, again=None, timeout=30, saved=None):
    """The self-extractor the page offers (saved by the browser in the
    folder saved, if given), or None."""
    page.run("document.getElementById('status').textContent = ''")
    for field, text in (("keyword", keyword), ("keyword-again", keyword if again is None else again)):
        page.driver.find_element("id", field).clear()
        page.driver.find_element("id", field).send_keys(text)
    page.run(f"const target = document.getElementById('target'); target.value = '{target}';"
             "target.dispatchEvent(new Event('change'))")
    page.choose("seal-files", *[os.path.join(folder, name) for name in names])
    page.driver.find_element("id", "seal").click()
    page.wait("return document.getElementById('status').textContent !== ''", "the page said nothing", timeout)
    if page.run("return document.getElementById('sealed').hidden"):
        return None
    if saved:
        return open(page.download("sealed", saved), "rb").read()
    return base64.b64decode(page.driver.execute_async_script(READ_SEALED))


def extract_linux(sfx, workdir):
    program = os.path.join(workdir, "from-page")
    with open(program, "wb") as out:
        out.write(sfx)
    os.chmod(program, 0o755)
    out_dir = os.path.join(workdir, "extracted")
    os.makedirs(out_dir)
    result = subprocess.run([program], cwd=out_dir, input=(KEYWORD + "\n").encode(), capture_output=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    expect(result.stdout.rstrip().endswith(b"Completed."), f"the page's self-extractor failed: {result.stdout[-300:]!r}")
    # In a UTF-8 locale the Linux unseal writes the names in UTF-8.
    return {name: open(os.path.join(out_dir, name), "rb").read() for name in os.listdir(out_dir)}


def extract_dos(sfx, files):
    import dosbox_support as dosbox
    drive = {"SEALED.EXE": sfx, "KEY.TXT": KEYWORD.encode() + b"\r\n"}
    result = dosbox.DosRun(files=drive, cycles=50000).run(
        ["md OUT", "cd OUT", "..\\SEALED.EXE < ..\\KEY.TXT > ..\\SEALED.OUT", "cd \\"], timeout=120)
    return {key[len("OUT\\"):]: data for key, data in result.files.items() if key.startswith("OUT\\")}


def extract_by_seal(seal, sfx, workdir):
    """What seal -x writes of a self-extractor (for Windows, whose stub seal's own tests run under wine)."""
    path, out_dir = os.path.join(workdir, "from-page.exe"), os.path.join(workdir, "extracted")
    with open(path, "wb") as out:
        out.write(sfx)
    os.makedirs(out_dir)
    result = subprocess.run([seal, "-x", path, "-C", out_dir], input=(KEYWORD + "\n").encode(), capture_output=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    expect(result.returncode == 0, f"seal -x of the page's self-extractor: {result.stderr.decode(errors='replace')}")
    return {name: open(os.path.join(out_dir, name), "rb").read() for name in os.listdir(out_dir)}


def case_made(target, seal, site, workdir):
    files = files_for(target)
    folder = os.path.join(workdir, "in")
    write_inputs(folder, files)
    names = list(files)
    reference = seal_reference(seal, folder, names, target, os.path.join(workdir, "by-seal"))
    page = Page(site)
    try:
        made = seal_in_page(page, folder, names, target)
        expect(made is not None, f"the page offered nothing: {page.text('status')!r}")
        expect(made == reference, f"the page's {len(made)} bytes differ from seal's {len(reference)}")
        # Named after the first file, with how to run it.
        name = {"linux": "README.sfx", "windows": "README.EXE", "dos": "README.EXE"}[target]
        shown = page.text("seal-result")
        offered_as = page.run("return document.getElementById('sealed').download")
        expect(offered_as == name, f"offered as {offered_as!r}, not {name!r}")
        next_step = {"linux": f"chmod +x ./{name}", "windows": f"put {name} in the folder",
                     "dos": f"run {name}"}[target]
        expect(f"{name} is ready" in shown and next_step in shown, f"#seal-result says {shown!r}")
        page.expect_own_requests_only()
    finally:
        page.close()
    if target == "linux":
        extracted = extract_linux(made, workdir)
        wanted = {name: data for name, data in files.items()}
    elif target == "windows":
        extracted = extract_by_seal(seal, made, workdir)
        wanted = files
    else:
        extracted = extract_dos(made, files)
        wanted = files
    expect(sorted(extracted) == sorted(wanted), f"extracted {sorted(extracted)}, sealed {sorted(wanted)}")
    for name, data in wanted.items():
        expect(extracted[name] == data, f"{name} extracted differs from the sealed file")
    print(f"{target}: the page's self-extractor is seal's, {len(made)} bytes, and extracts {len(files)} files")


def large_files(limit):
    """Files of quick-to-make data that, stored with their headers and the
    end byte, come to exactly limit bytes: long repeats, text of sixteen
    letters (short codes, few matches) and random bytes (stored)."""
    rng = random.Random(64)
    piece = 13 << 20
    text = open(os.path.join(TOP, "extractor", "demo", "README.TXT"), "rb").read()
    letters = bytes.maketrans(bytes(range(256)), b"etaoinshrdlucmfw" * 16)
    files = {
        "REPEAT.TXT": (text * (piece // len(text) + 1))[:piece],
        "LETTERS1.TXT": rng.randbytes(piece).translate(letters),
        "LETTERS2.TXT": rng.randbytes(piece).translate(letters),
        "RANDOM1.BIN": rng.randbytes(piece),
    }
    last = "RANDOM2.BIN"
    used = 1 + sum(22 + len(name) + 2 + len(data) for name, data in files.items()) + 22 + len(last) + 2
    files[last] = rng.randbytes(limit - used)
    return files


def case_large(seal, site, workdir):
    """As many files as the page seals for Linux, several times a member's
    largest size."""
    folder = os.path.join(workdir, "in")
    page = Page(site)
    try:
        limit = page.stated_limit("seal-limit")
        files = large_files(limit)
        write_inputs(folder, files)
        names = list(files)
        reference = seal_reference(seal, folder, names, "linux", os.path.join(workdir, "by-seal"))
        made = seal_in_page(page, folder, names, "linux", timeout=200, saved=os.path.join(workdir, "saved"))
        expect(made is not None, f"the page offered nothing: {page.text('status')!r}")
        expect(made == reference, f"the page's {len(made)} bytes differ from seal's {len(reference)}")
        page.expect_own_requests_only()
    finally:
        page.close()
    extracted = extract_linux(made, workdir)
    expect(sorted(extracted) == sorted(files), f"extracted {sorted(extracted)}, sealed {sorted(files)}")
    for name, data in files.items():
        expect(extracted[name] == data, f"{name} extracted differs from the sealed file")
    print(f"large: {sum(map(len, files.values()))} bytes in {len(files)} files sealed as seal seals them "
          f"({len(made)} bytes) and extracted")


def over_the_limit(folder, limit):
    """Files whose bytes are never read (they hold no data on disk) that,
    stored with their headers and the end byte, come to one byte over limit."""
    names = [f"HUGE{index}.DAT" for index in range(5)]
    data_size = limit - len(names) * (22 + len(names[0]) + 2)
    for index, name in enumerate(names):
        with open(os.path.join(folder, name), "wb") as out:
            out.truncate(data_size // len(names) + (data_size % len(names) if index == 0 else 0))
    return names


def dos_refusal(seal, folder, name, workdir):
    """seal's reason for refusing name for DOS, and the limit it names."""
    result = run_seal(seal, folder, [name], "dos", os.path.join(workdir, "REFUSED.EXE"))
    reason = result.stderr.decode().strip().removeprefix("seal: ")
    found = re.search(r"over the (\d+)-byte limit", reason)
    expect(result.returncode != 0 and found, f"seal did not refuse {name} for DOS by its limit: {reason!r}")
    return reason, int(found.group(1))


def case_refused(seal, site, workdir):
    folder = os.path.join(workdir, "in")
    write_inputs(folder, {"GOOD.TXT": b"good\n", "LONGNAME123.TXT": b"x", "lower.txt": b"a", "LOWER.TXT": b"b",
                          "NOISE.BIN": random.Random(2).randbytes(2 << 20), "aux.dat": b"d", "trailing.": b"t",
                          "a|b": b"p"})
    # The DOS stub's limit as seal has it, where the DOS programs are built.
    has_dos = os.path.exists(os.path.join(os.path.dirname(seal), "..", "dos", "bin", "UNSEAL.EXE"))
    dos_reason, dos_limit = dos_refusal(seal, folder, "NOISE.BIN", workdir) if has_dos else (None, None)
    page = Page(site)
    try:
        limit = page.stated_limit("seal-limit")
        if has_dos:
            dos_stated = f"{dos_limit >> 20} MiB" if dos_limit % (1 << 20) == 0 else f"{dos_limit >> 10} KiB"
            expect(dos_stated in page.text("seal-limit"),
                   f"#seal-limit does not state {dos_stated}: {page.text('seal-limit')!r}")
        cases = [
            ("keywords that differ", ["GOOD.TXT"], "linux", KEYWORD, "another", "differ"),
            ("an empty keyword", ["GOOD.TXT"], "linux", "", "", "the keyword is empty"),
            ("a name DOS does not take", ["LONGNAME123.TXT"], "dos", KEYWORD, None, "8.3"),
            ("two names one on DOS", ["lower.txt", "LOWER.TXT"], "dos", KEYWORD, None, "one file on DOS"),
            ("files one byte over the page's limit", over_the_limit(folder, limit), "linux", KEYWORD, None,
             f"the files come to {limit + 1} bytes stored with their headers, over the {limit} bytes"),
        ]
        if os.path.exists(os.path.join(os.path.dirname(seal), "..", "windows", "bin", "UNSEAL.EXE")):
            cases += [
                ("a device name on Windows", ["aux.dat"], "windows", KEYWORD, None, "a Windows device name"),
                ("a trailing dot on Windows", ["trailing."], "windows", KEYWORD, None,
                 "a dot or blank that Windows drops"),
                ("a character Windows refuses", ["a|b"], "windows", KEYWORD, None,
                 "a character Windows does not take"),
                ("two names one on Windows", ["lower.txt", "LOWER.TXT"], "windows", KEYWORD, None,
                 "one file on Windows"),
            ]
        if has_dos:
            # seal's reason, with what a Linux self-extractor made here holds.
            page_reason = re.sub(r"a Linux one holds up to \d+ bytes", f"a Linux one holds up to {limit} bytes",
                                 dos_reason)
            cases.append(("more than a DOS self-extractor holds", ["NOISE.BIN"], "dos", KEYWORD, None, page_reason))
        for what, names, target, keyword, again, message in cases:
            made = seal_in_page(page, folder, names, target, keyword, again)
            status = page.text("status")
            expect(made is None, f"{what}: the page offered a self-extractor")
            expect(message in status, f"{what}: #status says {status!r}, not {message!r}")
    finally:
        page.close()
    print(f"refused: {len(cases)} cases, each with its reason and nothing offered")


def seal_lists(seal, workdir, sfx_bytes):
    """The member names that seal -l lists in a self-extractor."""
    path = os.path.join(workdir, "listed.exe")
    with open(path, "wb") as out:
        out.write(sfx_bytes)
    result = subprocess.run([seal, "-l", path], input=(KEYWORD + "\n").encode(), capture_output=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    expect(result.returncode == 0, f"seal -l failed: {result.stderr.decode(errors='replace')}")
    return [line.split()[-1] for line in result.stdout.decode().splitlines()[2:-2]]


def case_dos_names(seal, site, workdir):
    """Every name that a DOS self-extractor cannot hold is refused at once,
    each with a name it can; taking those seals the files under them."""
    folder = os.path.join(workdir, "in")
    names = {"GOOD.TXT": "GOOD.TXT", "LONGNAME123.TXT": "LONGNAME.TXT", "two.words.txt": "TWOWORDS.TXT",
             "CON.TXT": "CON_.TXT", "議事録 2027年1月.txt": "議事録20.TXT", "議事録2027年1月.txt": "議事録~1.TXT"}
    write_inputs(folder, {name: name.encode() for name in names})
    page = Page(site)
    try:
        made = seal_in_page(page, folder, list(names), "dos")
        shown = page.text("seal-result")
        expect(made is None, "the page sealed names that DOS does not take")
        expect("5 of the files cannot go into it" in shown, f"#seal-result says {shown!r}")
        expect("LONGNAME123.TXT: name 'LONGNAME123.TXT' is not a DOS name: not an 8.3 name, which is up to 8 bytes "
               "before the dot (4 full-width characters) and 3 after it" in shown, f"#seal-result says {shown!r}")
        for given, suggested in names.items():
            if given != suggested:
                expect(f"{given}: " in shown and f"suggested name: {suggested}" in shown,
                       f"#seal-result does not refuse {given} with {suggested}: {shown!r}")
        page.run("document.getElementById('status').textContent = ''")
        page.driver.find_element("id", "seal-use-suggested").click()
        page.wait("return document.getElementById('status').textContent !== ''", "the page said nothing")
        expect(not page.run("return document.getElementById('sealed').hidden"),
               f"not sealed under the suggested names: {page.text('seal-result')!r}")
        made = base64.b64decode(page.driver.execute_async_script(READ_SEALED))
    finally:
        page.close()
    listed = seal_lists(seal, workdir, made)
    expect(listed == list(names.values()), f"seal -l lists {listed}")
    # In Japanese, in its words.
    page = Page(site, lang="ja")
    try:
        seal_in_page(page, folder, list(names), "dos")
        shown = page.text("seal-result")
        for words in ("5 個のファイルがこのままでは入りません", "CON.TXT: DOS の装置名 (CON や NUL など) です",
                      "LONGNAME123.TXT: DOS の名前 (ピリオドの前が 8 バイト (全角 4 文字) まで、後が 3 バイトまで) "
                      "に収まりません", "名前の案: TWOWORDS.TXT", "名前の案: 議事録20.TXT"):
            expect(words in shown, f"#seal-result says {shown!r}, not {words!r}")
    finally:
        page.close()
    print(f"dos_names: {len(names) - 1} names refused at once and sealed under the suggested ones")


def case_dos_keyword(seal, site, workdir):
    """A Japanese keyword for DOS: the page enciphers with its Shift_JIS bytes
    as seal does under a UTF-8 locale, so the two self-extractors are the same
    bytes, and the page's archive task opens it with the keyword as typed; a
    keyword with a character that a DOS user cannot type is refused."""
    from web_archive_test import offered, open_in_page
    files = {"README.TXT": files_for("dos")["README.TXT"], "DATA.BIN": random.Random(932).randbytes(3000)}
    folder = os.path.join(workdir, "in")
    write_inputs(folder, files)
    keyword = "さくら"
    reference = seal_reference(seal, folder, list(files), "dos", os.path.join(workdir, "BY-SEAL.EXE"), keyword)
    page = Page(site)
    try:
        made = seal_in_page(page, folder, list(files), "dos", keyword)
        expect(made is not None, f"the page offered nothing: {page.text('status')!r}")
        expect(made == reference, f"the page's {len(made)} bytes differ from seal's {len(reference)}")
        path = os.path.join(workdir, "SAKURA.EXE")
        with open(path, "wb") as out:
            out.write(made)
        # Shift_JIS bytes are no UTF-8, so seal tries them alone.
        tested = subprocess.run([seal, "-t", path], input=keyword.encode("cp932") + b"\n", capture_output=True,
                                env=dict(os.environ, LC_ALL="C.UTF-8"))
        expect(tested.returncode == 0, f"the page's self-extractor with the Shift_JIS keyword: {tested.stderr!r}")
        status = open_in_page(page, path, keyword)
        expect("all intact" in status, f"opened with {keyword}: #status says {status!r}")
        expect(sorted(offered(page)) == sorted(files), f"the page offers {offered(page)}")
        status = open_in_page(page, path, "さくらx")
        expect("The keyword does not open" in status, f"opened with a wrong keyword: #status says {status!r}")
        made = seal_in_page(page, folder, list(files), "dos", "café")
        status = page.text("status")
        expect(made is None and "U+00E9 (é)" in status and "a DOS user could not type it" in status,
               f"a keyword with é for DOS: #status says {status!r}")
        page.expect_own_requests_only()
    finally:
        page.close()
    print(f"dos_keyword: sealed with {keyword} as seal seals it ({len(reference)} bytes) and opened")


CASES = {
    "dos_names": case_dos_names,
    "dos_keyword": case_dos_keyword,
    "linux": lambda *a: case_made("linux", *a),
    "dos": lambda *a: case_made("dos", *a),
    "windows": lambda *a: case_made("windows", *a),
    "refused": case_refused,
    "large": case_large,
}


if __name__ == "__main__":
    exit_with(lambda: run_named_case(CASES, "SEAL"))

#!/usr/bin/env python3
"""The page's DOS names in headless Chromium against seal.

usage: web_dos_names_test.py SITE SEAL CASE

Sealing for DOS, each file whose name DOS does not take gets a field in the
list of files holding the name seal suggests for it (keeping what Japanese
fits); what the user types there is checked by DOS's rule and the file is
sealed under it; the self-extractor is named after the first file as DOS
names it.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from web_page import Page, exit_with, expect, run_named_case  # noqa: E402
from web_seal_test import KEYWORD, run_seal, seal_in_page, seal_lists, write_inputs  # noqa: E402

FIELDS = "return [...document.querySelectorAll('#seal-list input.seal-as')].map((f) => [f.dataset.file, f.value])"


def seal_suggestions(seal, folder, names, workdir):
    """The DOS name that seal suggests for each of names that it refuses."""
    result = run_seal(seal, folder, names, "dos", os.path.join(workdir, "REFUSED.EXE"))
    suggested = {}
    for line in result.stderr.decode().splitlines():
        given = line.split("'")[1]
        suggested[given] = line.rsplit("(a DOS name for it: ", 1)[1].removesuffix(")")
    return suggested


def fields(page):
    return dict(page.run(FIELDS))


def type_name(page, given, typed):
    field = page.driver.find_element("css selector", f"#seal-list input.seal-as[data-file='{given}']")
    field.clear()
    field.send_keys(typed)


def seal_again(page):
    page.run("document.getElementById('status').textContent = ''")
    page.driver.find_element("id", "seal-use-suggested").click()
    page.wait("return document.getElementById('status').textContent !== ''", "the page said nothing")


def case_suggested(seal, site, workdir):
    """The field of each name refused holds seal's suggestion, which keeps
    as many whole Japanese characters as fit, unlike every file given."""
    cases = [
        # files, the suggestion for each refused one
        (["長いファイル名の.txt"], {"長いファイル名の.txt": "長いファ.TXT"}),
        (["議事録 2027年1月.txt", "議事録2027年1月.txt"],
         {"議事録 2027年1月.txt": "議事録20.TXT", "議事録2027年1月.txt": "議事録~1.TXT"}),
        (["ﾒﾓ帳のﾃｷｽﾄ.txt", "memo.テキスト"], {"ﾒﾓ帳のﾃｷｽﾄ.txt": "ﾒﾓ帳のﾃｷ.TXT", "memo.テキスト": "MEMO.テ"}),
        # Unlike a file given after it, as seal's.
        (["LONGNAME123.TXT", "LONGNAME.TXT"], {"LONGNAME123.TXT": "LONGNA~1.TXT"}),
    ]
    for language, limit_words in (("en", "up to 8 bytes before the dot (4 full-width characters) and 3 after it"),
                                  ("ja", "ピリオドの前が 8 バイト (全角 4 文字) まで、後が 3 バイトまで")):
        page = Page(site, lang=language)
        try:
            for number, (names, wanted) in enumerate(cases):
                folder = os.path.join(workdir, f"in{number}")
                write_inputs(folder, {name: b"x" for name in names})
                by_seal = seal_suggestions(seal, folder, names, workdir)
                expect(by_seal == wanted, f"seal suggests {by_seal}, not {wanted}")
                expect(seal_in_page(page, folder, names, "dos") is None, f"{names}: the page sealed them")
                expect(fields(page) == wanted, f"{language} {names}: the fields hold {fields(page)}, not {wanted}")
                shown = page.text("seal-result")
                expect(limit_words in shown, f"{language} {names}: #seal-result says {shown!r}")
        finally:
            page.close()
    print(f"suggested: {len(cases)} sets of names, each suggestion seal's, in English and Japanese")


def case_edited(seal, site, workdir):
    """A name typed in a field is the member's name, byte for byte, as seal
    -l lists the file the browser saved."""
    cases = [
        # files, names typed, the members listed
        (["GOOD.TXT", "LONGNAME123.TXT"], {"LONGNAME123.TXT": "LONG123.TXT"}, ["GOOD.TXT", "LONG123.TXT"]),
        (["長いファイル名の.txt", "議事録 2027年1月.txt"], {"長いファイル名の.txt": "長い名前.txt"},
         ["長い名前.txt", "議事録20.TXT"]),
        (["two.words.txt"], {"two.words.txt": "DOCS/二語.TXT"}, ["DOCS/二語.TXT"]),
    ]
    page = Page(site)
    try:
        for number, (names, typed, wanted) in enumerate(cases):
            folder = os.path.join(workdir, f"in{number}")
            write_inputs(folder, {name: name.encode() for name in names})
            expect(seal_in_page(page, folder, names, "dos") is None, f"{names}: the page sealed them")
            for given, name in typed.items():
                type_name(page, given, name)
            seal_again(page)
            expect(not page.run("return document.getElementById('sealed').hidden"),
                   f"{typed}: not sealed: {page.text('seal-result')!r}")
            saved = open(page.download("sealed", os.path.join(workdir, f"saved{number}")), "rb").read()
            listed = seal_lists(seal, workdir, saved)
            expect([name.encode() for name in listed] == [name.encode() for name in wanted],
                   f"{typed}: seal -l lists {listed}, not {wanted}")
    finally:
        page.close()
    print(f"edited: {len(cases)} sets of names typed, each sealed under them")


def case_edit_refused(seal, site, workdir):
    """A name typed that DOS does not take, or that another file has, is
    refused in the page's words beside its field, and nothing is sealed."""
    cases = [
        # names typed, the field refused, the English words, the Japanese words
        ({"LONGNAME123.TXT": "LONG NAME.TXT"}, "a character DOS does not take in names", "DOS が名前に使えない文字"),
        ({"LONGNAME123.TXT": "LONGNAME1.TXT"},
         "not an 8.3 name, which is up to 8 bytes before the dot (4 full-width characters)",
         "ピリオドの前が 8 バイト (全角 4 文字) まで"),
        ({"LONGNAME123.TXT": "長いファイル.TXT"}, "not an 8.3 name", "DOS の名前 (ピリオドの前が 8 バイト"),
        ({"LONGNAME123.TXT": "NUL.TXT"}, "a DOS device name", "DOS の装置名"),
        ({"LONGNAME123.TXT": "DOCS//A.TXT"}, "an empty name part", "空の名前の部分"),
        ({"LONGNAME123.TXT": ""}, "an empty name part", "空の名前の部分"),
        ({"LONGNAME123.TXT": "FACE😀.TXT"}, "a character that Shift_JIS does not have", "Shift_JIS にない文字"),
        ({"LONGNAME123.TXT": "DOCS¥A.TXT"}, "which unseal reads as a folder separator", "フォルダーの区切り"),
        ({"LONGNAME123.TXT": "A/" * 120 + "B.TXT"}, "over the 233-byte limit", "over the 233-byte limit"),
        ({"LONGNAME123.TXT": "good.txt"}, "“good.txt” is also the name of GOOD.TXT on DOS", "GOOD.TXT と同じ名前"),
        # Of two fields, the later one.
        ({"LONGNAME123.TXT": "MEMO.TXT", "OTHERNAME123.TXT": "memo.txt"},
         "“memo.txt” is also the name of MEMO.TXT on DOS", "MEMO.TXT と同じ名前"),
    ]
    folder = os.path.join(workdir, "in")
    names = ["GOOD.TXT", "LONGNAME123.TXT", "OTHERNAME123.TXT"]
    write_inputs(folder, {name: b"x" for name in names})
    for language, column in (("en", 1), ("ja", 2)):
        page = Page(site, lang=language)
        try:
            expect(seal_in_page(page, folder, names, "dos") is None, "the page sealed LONGNAME123.TXT")
            for case in cases:
                typed = case[0]
                for given, name in typed.items():
                    type_name(page, given, name)
                seal_again(page)
                status = page.text("status")
                expect(page.run("return document.getElementById('sealed').hidden"), f"{typed}: the page sealed it")
                expect(case[column] in status, f"{language} {typed}: #status says {status!r}")
                beside = page.run("const field = document.querySelector(arguments[0]);"
                                  "return field.getAttribute('aria-invalid') === 'true' && "
                                  "document.getElementById(field.getAttribute('aria-describedby')).textContent",
                                  f"#seal-list input.seal-as[data-file='{list(typed)[-1]}']")
                expect(beside and case[column] in beside, f"{language} {typed}: beside the field {beside!r}")
        finally:
            page.close()
    print(f"edit_refused: {len(cases)} sets of names typed, each refused in English and Japanese")


def case_output_name(seal, site, workdir):
    """The self-extractor is named after the first file: for DOS by seal's
    DOS name for its stem, FILE.EXE when nothing of it fits."""
    cases = [
        # target, first file, the name saved
        ("dos", "メモ.txt", "メモ.EXE"),
        ("dos", "長いファイル名の.txt", "長いファ.EXE"),
        ("dos", "con.txt", "CON_.EXE"),
        ("dos", "😀.txt", "FILE.EXE"),
        ("linux", "メモ.txt", "メモ.sfx"),
    ]
    if os.path.exists(os.path.join(os.path.dirname(seal), "..", "windows", "bin", "UNSEAL.EXE")):
        cases.append(("windows", "メモ.txt", "メモ.EXE"))
    page = Page(site)
    try:
        for number, (target, first, wanted) in enumerate(cases):
            folder = os.path.join(workdir, f"in{number}")
            write_inputs(folder, {first: b"first", "SECOND.TXT": b"second"})
            made = seal_in_page(page, folder, [first, "SECOND.TXT"], target)
            if made is None and target == "dos":
                seal_again(page)
            expect(not page.run("return document.getElementById('sealed').hidden"),
                   f"{first}: not sealed: {page.text('seal-result')!r}")
            saved = page.download("sealed", os.path.join(workdir, f"saved{number}"))
            expect(os.path.basename(saved) == wanted and os.path.exists(saved),
                   f"{target} {first}: saved as {os.path.basename(saved)!r}, not {wanted!r}")
            expect(f"{wanted} is ready" in page.text("seal-result"), f"#seal-result says {page.text('seal-result')!r}")
    finally:
        page.close()
    print(f"output_name: {len(cases)} first files, each naming the self-extractor")


CASES = {
    "suggested": case_suggested,
    "edited": case_edited,
    "edit_refused": case_edit_refused,
    "output_name": case_output_name,
}


if __name__ == "__main__":
    exit_with(lambda: run_named_case(CASES, "SEAL"))

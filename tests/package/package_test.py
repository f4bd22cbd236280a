#!/usr/bin/env python3
"""Tests of the Debian package as a user gets it.

usage: package_test.py BUILD_DIR WORK_DIR VERSION CASE

The case "build" makes the package once with CPack into WORK_DIR and
unpacks it with dpkg-deb -x into WORK_DIR/root; the other cases read that
package and run the programs of the unpacked tree, moved to a place of
their own, as they would run from any directory.
"""

import filecmp
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import CYAN, Failure, Viewer, Xserver, need_tool  # noqa: E402

# The commands; unseal is no command but the stub that seal copies, a
# program of the package's own.
PROGRAMS = ["mojiview", "seal"]
STUB = "lib/mojiview/unseal"
# Under the installation prefix.
MANUAL_PAGES = [f"share/man/man1/{name}.1.gz" for name in ("mojiview", "seal", "unseal")]
DEMO_SFX = "share/doc/mojiview/examples/demo.sfx"  # a link to DEMO_SFX_FILE
DEMO_SFX_FILE = "lib/mojiview/examples/demo.sfx"
DESKTOP_ENTRY = "share/applications/mojiview.desktop"
ICON = "share/icons/hicolor/48x48/apps/mojiview.png"
COMPLETION = "share/bash-completion/completions/seal"
DOCUMENTS = [
    "share/doc/mojiview/README.md.gz",
    "share/doc/mojiview/FONT-SOURCES.md",
    "share/doc/mojiview/copyright",
    "share/doc/mojiview/changelog.gz",
    "share/doc/mojiview/examples/README.TXT",
    "share/doc/mojiview/examples/NIHONGO.TXT",
    DEMO_SFX,
    DEMO_SFX_FILE,
    DESKTOP_ENTRY,
    ICON,
    COMPLETION,
    "share/lintian/overrides/mojiview",
]
DOS_PROGRAMS = ["share/mojiview/dos/MOJIVIEW.EXE", "share/mojiview/dos/UNSEAL.EXE"]
WINDOWS_STUB = "share/mojiview/windows/UNSEAL.EXE"
WEB_PAGE = [f"share/mojiview/web/{name}" for name in ("index.html", "module_loader.js", "mojiview.js", "page.css",
                                                     "page.js", "viewer.js", "words.js", "zip.js", "sw.js",
                                                     "manifest.webmanifest", "icon-192.png", "icon-512.png")]
DEMO_KEYWORD = b"mojiview\n"
MORE_WIDTH = 7 * len("--- more ---")
BANNER = b'<<< Moji Viewer "mojiview" version 1.0 >>>\n\n'
JAPANESE_PROMPT = "ビデオモードを変更します。\nリターンキーを押してください。\n"
SWITCH_FAILED = b"Error: Cannot change video mode\n"


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(*args, **options):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, **options)


class Package:
    def __init__(self, build_dir, work_dir, version):
        self.build_dir = build_dir
        self.work_dir = work_dir
        self.version = version
        self.deb = os.path.join(work_dir, f"mojiview_{version}_amd64.deb")
        self.root = os.path.join(work_dir, "root")

    def require(self):
        if not os.path.isfile(self.deb) or not os.path.isdir(self.root):
            raise Failure(f"no package at {self.deb}: the test package.build makes it")

    @staticmethod
    def with_dos():
        """Whether the build makes the DOS programs, so that they belong in
        the installation (said by the build, not guessed from the files)."""
        return os.environ.get("MOJI_PACKAGE_WITH_DOS") == "1"

    def moved_copy(self, into):
        """The unpacked tree copied to a directory of its own, so that the
        programs cannot lean on where the build put them."""
        copy = os.path.join(into, "elsewhere", "root")
        shutil.copytree(self.root, copy, symlinks=True)
        return copy


def case_build(package):
    """Makes the package with CPack and unpacks it."""
    need_tool("cpack")
    need_tool("dpkg-shlibdeps")
    shutil.rmtree(package.work_dir, ignore_errors=True)
    os.makedirs(package.work_dir)
    made = run("cpack", "--config", os.path.join(package.build_dir, "CPackConfig.cmake"), "-B", package.work_dir)
    print(made.stdout.decode(errors="replace"))
    expect(made.returncode == 0, f"cpack failed: {made.stderr.decode(errors='replace')}")
    debs = sorted(name for name in os.listdir(package.work_dir) if name.endswith(".deb"))
    expect(debs == [os.path.basename(package.deb)], f"packages made: {debs}")
    unpacked = run("dpkg-deb", "-x", package.deb, package.root)
    expect(unpacked.returncode == 0, f"dpkg-deb -x failed: {unpacked.stderr.decode(errors='replace')}")
    print(f"{package.deb}: {os.path.getsize(package.deb)} bytes")


def case_lintian(package):
    """lintian --pedantic finds no error, no warning, and nothing for
    information (the hardening flags, unneeded sections) that the package's
    overrides do not explain; what it says is shown."""
    package.require()
    need_tool("lintian")
    # Failures are judged here from the tags; its status then tells only
    # whether lintian itself could run. Information tags ("I:") and
    # overridden ones ("O:", with the reason from the overrides) are shown.
    checked = run("lintian", "--fail-on", "none", "--display-info", "--pedantic", "--show-overrides", package.deb)
    report = checked.stdout.decode(errors="replace")
    print(report or "(lintian said nothing)")
    complaints = [line for line in report.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
    expect(not complaints, "lintian complains:\n" + "\n".join(complaints))
    expect(checked.returncode == 0, f"lintian could not check the package ({checked.returncode}): "
           f"{checked.stderr.decode(errors='replace')}")


def control_field(package, name):
    return run("dpkg-deb", "-f", package.deb, name).stdout.decode().strip()


def case_contents(package):
    """The control fields, and exactly the files of the install layout."""
    package.require()
    fields = {name: control_field(package, name)
              for name in ("Package", "Version", "Architecture", "Section", "Priority", "Depends", "Description")}
    expect(fields["Package"] == "mojiview", f"Package: {fields['Package']}")
    expect(fields["Version"] == package.version, f"Version: {fields['Version']}")
    expect(fields["Architecture"] == "amd64", f"Architecture: {fields['Architecture']}")
    expect(fields["Section"] and fields["Priority"] == "optional", f"Section/Priority: {fields}")
    # Computed from the binaries by dpkg-shlibdeps, with versions.
    depends = [entry.strip() for entry in fields["Depends"].split(",")]
    for library in ("libc6", "libsdl2-2.0-0"):
        expect(any(entry.startswith(library + " (>=") for entry in depends), f"Depends lacks {library}: {depends}")
    # seal starts on every listing: it carries the C++ and GCC support
    # libraries, needs no maths library, and takes the C library and nettle
    # from the system, for their updates.
    dynamic = run("readelf", "-d", "-W", os.path.join(package.root, "usr/bin/seal")).stdout.decode()
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
    expect("libc.so.6" in needed and not any(name.startswith(("libstdc++", "libgcc_s", "libm."))
                                             for name in needed),
           f"seal needs {needed}")
    synopsis, _, long_text = fields["Description"].partition("\n")
    expect(synopsis and len(long_text.splitlines()) >= 5, f"Description: {fields['Description']!r}")

    check_layout(package.root, "usr", package.with_dos(), package.build_dir)
    # What `man seal` shows once the package is installed.
    shown = run("man", "-M", os.path.join(package.root, "usr/share/man"), "seal",
                env=dict(os.environ, LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat"))
    expect(shown.returncode == 0 and "seal \u2014 make" in shown.stdout.decode(errors="replace"),
           f"man seal shows {shown.stdout[:200]!r} {shown.stderr[:200]!r}")


def with_windows():
    """Whether the build makes the Windows stub, which the package carries."""
    return os.environ.get("MOJI_PACKAGE_WITH_WINDOWS") == "1"


def check_layout(root, prefix, with_dos, build_dir):
    """Exactly the programs, the stub, manual pages, documents (and the DOS
    programs and the web page where they were built) under root/prefix; the
    programs stripped as dh_strip strips; the stub the build's own, byte for
    byte, which the web page carries too."""
    expected = [f"bin/{name}" for name in PROGRAMS] + [STUB] + MANUAL_PAGES + DOCUMENTS
    if with_dos:
        expected += DOS_PROGRAMS
    if os.environ.get("MOJI_PACKAGE_WITH_WEB") == "1":
        expected += WEB_PAGE
    if with_windows():
        expected.append(WINDOWS_STUB)
    expected = [os.path.join(prefix, path) for path in expected]
    found = []
    for top, _, files in os.walk(root):
        found += [os.path.relpath(os.path.join(top, name), root) for name in files]
    expect(sorted(found) == sorted(expected),
           f"unexpected files {sorted(set(found) - set(expected))}, missing {sorted(set(expected) - set(found))}")
    expect(not os.path.exists(os.path.join(root, prefix, "bin", "unseal")), "bin/unseal is installed as a command")
    link = os.path.join(root, prefix, DEMO_SFX)
    expect(os.path.islink(link) and os.path.realpath(link) == os.path.realpath(os.path.join(root, prefix, DEMO_SFX_FILE)),
           f"{DEMO_SFX} is not a link to {DEMO_SFX_FILE}")
    for path in [f"bin/{name}" for name in PROGRAMS] + [STUB]:
        sections = run("readelf", "-S", "-W", os.path.join(root, prefix, path)).stdout.decode()
        for section in (".symtab", ".debug_info", ".comment", ".note "):
            expect(section not in sections + " ", f"{path} is not stripped: it has {section.strip()}")
    expect(filecmp.cmp(os.path.join(root, prefix, STUB), os.path.join(build_dir, "bin", "unseal"), shallow=False),
           f"{STUB} is not the build's unseal byte for byte")
    if with_windows():
        built = os.path.join(build_dir, "windows", "bin", "UNSEAL.EXE")
        expect(filecmp.cmp(os.path.join(root, prefix, WINDOWS_STUB), built, shallow=False),
               f"{WINDOWS_STUB} is not the build's Windows unseal byte for byte")


def case_install(package):
    """cmake --install --strip into a prefix gives the same layout."""
    with tempfile.TemporaryDirectory() as prefix:
        done = run("cmake", "--install", package.build_dir, "--prefix", prefix, "--strip")
        expect(done.returncode == 0, f"cmake --install failed: {done.stderr.decode(errors='replace')}")
        check_layout(prefix, "", package.with_dos(), package.build_dir)


def case_mojiview(package):
    """The unpacked mojiview shows the demo's Japanese text in its window,
    started from an unrelated directory."""
    package.require()
    with tempfile.TemporaryDirectory() as work:
        root = package.moved_copy(work)
        text = os.path.join(root, "usr/share/doc/mojiview/examples/NIHONGO.TXT")
        cwd = os.path.join(work, "somewhere")
        os.mkdir(cwd)
        x = Xserver()
        viewer = None
        try:
            viewer = Viewer(x, os.path.join(root, "usr/bin/mojiview"), text, cwd)
            viewer.send(b"\r")
            viewer.wait_window()
            screen = viewer.wait_screen(lambda s: s.marker_row() == (33, CYAN, MORE_WIDTH), "the first page")
            rows = screen.rows_with_text()
            expect(len(rows) >= 25, f"the first page shows text on only {len(rows)} rows: {rows}")
            viewer.send(b"\x1b")
            status, out, err = viewer.finish()
            expect(status == 0, f"mojiview ended with {status}: {err[-300:]!r}")
            expect(out.startswith(b'<<< Moji Viewer "mojiview"'), f"standard output {out[:80]!r}")
        finally:
            if viewer:
                viewer.kill()
            x.stop()


def extract_with(program, keyword, into):
    os.makedirs(into)
    done = run(program, input=keyword, cwd=into)
    # unseal's status is 255 at every end; its last line tells how it went.
    output = done.stdout.decode(errors="replace")
    expect(done.returncode == 255, f"{program} ended with {done.returncode}")
    expect(output.rstrip().endswith("Completed."), f"{program} did not complete:\n{output}")


def case_seal_linux(package):
    """The unpacked seal, moved away from the build, makes a Linux
    self-extractor from its own tree's stub, lists and tests it, and the
    self-extractor extracts the files; the example demo.sfx extracts the
    demo's files and seal lists it; a missing stub names its path."""
    package.require()
    with tempfile.TemporaryDirectory() as work:
        root = package.moved_copy(work)
        seal = os.path.join(root, "usr/bin/seal")
        examples = os.path.join(root, "usr/share/doc/mojiview/examples")
        demo = os.path.join(root, "usr", DEMO_SFX)

        extract_with(demo, DEMO_KEYWORD, os.path.join(work, "demo"))
        for name in ("README.TXT", "NIHONGO.TXT"):
            expect(filecmp.cmp(os.path.join(examples, name), os.path.join(work, "demo", name), shallow=False),
                   f"the demo's {name} differs from the packaged example")
        listed = run(seal, "-l", demo, input=DEMO_KEYWORD)
        expect(listed.returncode == 0 and b"NIHONGO.TXT" in listed.stdout,
               f"seal -l {DEMO_SFX}: {listed.stdout + listed.stderr!r}")

        source = os.path.join(work, "source")
        os.mkdir(source)
        members = {"notes.txt": b"".join(b"line %d of the notes\n" % n for n in range(500)),
                   "random.bin": random.Random(11).randbytes(20000)}
        # 2001-02-03 04:05:06 local time, which the members keep.
        stamp = time.mktime((2001, 2, 3, 4, 5, 6, 0, 0, -1))
        for name, data in members.items():
            with open(os.path.join(source, name), "wb") as out:
                out.write(data)
            os.utime(os.path.join(source, name), (stamp, stamp))
        key = os.path.join(work, "key")
        with open(key, "wb") as out:
            out.write(b"Packaged-1\n")

        for options in ([], ["--target", "linux"]):
            archive = os.path.join(work, "archive" + "-".join(options))
            made = run(seal, *options, "--keyword-file", key, "-o", archive, *members, cwd=source)
            expect(made.returncode == 0, f"seal {options} failed: {made.stderr.decode(errors='replace')}")
            # Read only as a program of seal's own: the installed stub.
            for command in ("-l", "-t"):
                read = run(seal, command, "--keyword-file", key, archive)
                expect(read.returncode == 0, f"seal {command} {archive} failed: {read.stdout + read.stderr!r}")
            into = os.path.join(work, "out" + "-".join(options))
            extract_with(archive, b"Packaged-1\n", into)
            for name, data in members.items():
                with open(os.path.join(into, name), "rb") as extracted:
                    expect(extracted.read() == data, f"{name} extracted from {archive} differs")
                expect(os.stat(os.path.join(into, name)).st_mtime == stamp,
                       f"{name} extracted from {archive} is not dated 2001-02-03 04:05:06")

        os.remove(os.path.join(root, "usr", STUB))
        missing = run(seal, "--keyword-file", key, "-o", os.path.join(work, "none"), "notes.txt", cwd=source)
        message = missing.stderr.decode(errors="replace")
        expect(missing.returncode == 1, f"seal without its stub ended with {missing.returncode}")
        expect(os.path.join(root, "usr", STUB) in message, f"the message names no path tried: {message}")


def case_mojiview_prompt(package):
    """The unpacked mojiview under a UTF-8 Japanese locale writes its prompt
    in UTF-8 into a pipe, as unseal and seal write theirs."""
    package.require()
    with tempfile.TemporaryDirectory() as work:
        root = package.moved_copy(work)
        text = os.path.join(root, "usr/share/doc/mojiview/examples/NIHONGO.TXT")
        env = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(LANG="ja_JP.UTF-8", LC_ALL="", LC_CTYPE="")
        done = run(os.path.join(root, "usr/bin/mojiview"), text, input=b"\r", env=env)
        expect(done.returncode == 1, f"mojiview without a display ended with {done.returncode}")
        expect(done.stdout == BANNER + JAPANESE_PROMPT.encode("utf-8") + SWITCH_FAILED,
               f"standard output {done.stdout!r}")


def default_application(entries, mime_type, into):
    """What xdg-mime answers as the default for mime_type with only these
    desktop entries installed, in XDG directories of its own under into."""
    applications = os.path.join(into, "data", "applications")
    os.makedirs(applications)
    for name, path in entries.items():
        shutil.copy(path, os.path.join(applications, name))
    updated = run("update-desktop-database", applications)
    expect(updated.returncode == 0, f"update-desktop-database: {updated.stderr.decode(errors='replace')}")
    env = {"PATH": os.environ["PATH"], "HOME": into, "XDG_DATA_HOME": os.path.join(into, "data"),
           "XDG_DATA_DIRS": os.path.join(into, "none"), "XDG_CONFIG_HOME": os.path.join(into, "config"),
           "XDG_CONFIG_DIRS": os.path.join(into, "none")}
    asked = run("xdg-mime", "query", "default", mime_type, env=env)
    expect(asked.returncode == 0, f"xdg-mime query default {mime_type}: {asked.stderr.decode(errors='replace')}")
    return asked.stdout.decode().strip()


def expect_no_default(entry):
    """Installed beside nothing else, the entry is the default for no type
    of text; beside an editor that lists text/plain, the editor stays the
    default."""
    need_tool("xdg-mime")
    need_tool("update-desktop-database")
    editor = "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %f\nMimeType=text/plain;\n"
    with tempfile.TemporaryDirectory() as work:
        editor_entry = os.path.join(work, "editor.desktop")
        with open(editor_entry, "w") as out:
            out.write(editor)
        for mime_type in ("text/plain", "text/x-readme", "application/octet-stream"):
            answer = default_application({"mojiview.desktop": entry}, mime_type, os.path.join(work, mime_type))
            expect(answer == "", f"with only mojiview installed, xdg-mime's default for {mime_type} is {answer!r}")
        answer = default_application({"mojiview.desktop": entry, "editor.desktop": editor_entry}, "text/plain",
                                     os.path.join(work, "with-editor"))
        expect(answer == "editor.desktop", f"beside an editor, xdg-mime's default for text/plain is {answer!r}")


def case_desktop(package):
    """The desktop entry passes desktop-file-validate, runs mojiview in a
    terminal on the file it is given, is made the default for no type of
    file, and names an icon that the package has: a 48 x 48 PNG."""
    package.require()
    need_tool("desktop-file-validate")
    entry = os.path.join(package.root, "usr", DESKTOP_ENTRY)
    checked = run("desktop-file-validate", entry)
    report = (checked.stdout + checked.stderr).decode(errors="replace").strip()
    expect(checked.returncode == 0 and not report, f"desktop-file-validate (status {checked.returncode}): {report}")
    fields = dict(line.split("=", 1) for line in open(entry, encoding="utf-8").read().splitlines()
                  if "=" in line and not line.startswith("#"))
    expect(fields.get("Exec", "").split()[0] == "mojiview" and fields.get("Terminal") == "true",
           f"Exec/Terminal: {fields}")
    expect_no_default(entry)
    expect(fields.get("Icon") == "mojiview", f"Icon: {fields.get('Icon')}")
    with open(os.path.join(package.root, "usr", ICON), "rb") as png:
        head = png.read(24)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{ICON} is no PNG")
    size = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
    expect(size == (48, 48), f"{ICON} is {size[0]} x {size[1]}")


def complete(completion, seal_dir, line, cwd):
    """The words that bash's completion offers at the end of line."""
    script = f"""
source /usr/share/bash-completion/bash_completion
source {completion}
PATH={seal_dir}:$PATH
COMP_LINE={line!r}
COMP_POINT=${{#COMP_LINE}}
read -ra COMP_WORDS <<< "$COMP_LINE"
[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
_seal seal "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
printf '%s\n' "${{COMPREPLY[@]}}"
"""
    done = run("bash", "-c", script, cwd=cwd)
    expect(done.returncode == 0, f"completing {line!r}: {done.stderr.decode(errors='replace')}")
    return sorted(word for word in done.stdout.decode().splitlines() if word)


def case_completion(package):
    """bash completes seal's options, all that seal --help lists and no
    other, the words of --target and --method, and only directories for
    -C."""
    package.require()
    need_tool("bash")
    expect(os.path.isfile("/usr/share/bash-completion/bash_completion"),
           "bash-completion is not installed (scripts/install-deps)")
    completion = os.path.join(package.root, "usr", COMPLETION)
    seal_dir = os.path.join(package.root, "usr/bin")
    help_text = run(os.path.join(seal_dir, "seal"), "--help").stdout.decode()
    wanted = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", help_text))
    wanted |= set(re.findall(r"^\s+(-[A-Za-z])\b", help_text, re.MULTILINE))
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "folder"))
        open(os.path.join(work, "file.txt"), "w").close()
        offered = {word.rstrip("=") for word in complete(completion, seal_dir, "seal -", work)}
        expect(offered == wanted, f"options offered {sorted(offered - wanted)}, missing {sorted(wanted - offered)}")
        cases = [("seal --target ", ["dos", "linux", "windows"]), ("seal --target=l", ["linux"]),
                 ("seal --method=", ["auto", "lh0", "lh1"]), ("seal -x a -C ", ["folder"]),
                 ("seal -o ", ["file.txt", "folder"])]
        for line, words in cases:
            got = complete(completion, seal_dir, line, work)
            expect(got == words, f"completing {line!r} offers {got}, not {words}")


def case_seal_dos(package):
    """The unpacked seal makes a DOS self-extractor from its own tree's
    UNSEAL.EXE with --target dos, and DOSBox runs it: the files come out
    byte for byte; the packaged MOJIVIEW.EXE runs there too."""
    package.require()
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
    from dosbox_run import DosRun  # noqa: E402
    need_tool("dosbox")
    with tempfile.TemporaryDirectory() as work:
        root = package.moved_copy(work)
        seal = os.path.join(root, "usr/bin/seal")
        source = os.path.join(work, "source")
        os.mkdir(source)
        members = {"NOTES.TXT": b"".join(b"line %d of the notes\r\n" % n for n in range(500)),
                   "RANDOM.BIN": random.Random(12).randbytes(20000)}
        for name, data in members.items():
            with open(os.path.join(source, name), "wb") as out:
                out.write(data)
        key = os.path.join(work, "key")
        with open(key, "wb") as out:
            out.write(b"Packaged-2\n")
        archive = os.path.join(work, "LETTERS.EXE")
        made = run(seal, "--target", "dos", "--keyword-file", key, "-o", archive, *members, cwd=source)
        expect(made.returncode == 0, f"seal --target dos failed: {made.stderr.decode(errors='replace')}")

        dos = DosRun(files={"LETTERS.EXE": archive, "KEY.TXT": b"Packaged-2\r\n",
                            "MOJIVIEW.EXE": os.path.join(root, "usr/share/mojiview/dos/MOJIVIEW.EXE")})
        result = dos.run(["LETTERS < KEY.TXT > OUT.TXT", "MOJIVIEW > VIEW.TXT", dos.status("VIEW.ST")])
        output = result.text("OUT.TXT").decode(errors="replace")
        expect(output.rstrip().endswith("Completed."), f"the DOS self-extractor did not complete:\n{output}")
        for name, data in members.items():
            expect(result.data(name) == data, f"{name} extracted in DOSBox differs")
        usage = result.text("VIEW.TXT")
        expect(b"Usage: mojiview filename" in usage and result.status("VIEW.ST") == 1,
               f"MOJIVIEW.EXE without a file said {usage!r}, status {result.status('VIEW.ST')}")


def case_seal_windows(package):
    """The unpacked seal makes a Windows self-extractor from its own tree's
    Windows UNSEAL.EXE with --target windows, and reads it back as its own:
    -x writes the files byte for byte."""
    package.require()
    with tempfile.TemporaryDirectory() as work:
        root = package.moved_copy(work)
        seal = os.path.join(root, "usr/bin/seal")
        source, out = os.path.join(work, "source"), os.path.join(work, "out")
        os.mkdir(source)
        os.mkdir(out)
        members = {"notes.txt": b"".join(b"line %d of the notes\r\n" % n for n in range(500)),
                   "random.bin": random.Random(13).randbytes(20000)}
        for name, data in members.items():
            with open(os.path.join(source, name), "wb") as target:
                target.write(data)
        key = os.path.join(work, "key")
        with open(key, "wb") as target:
            target.write(b"Packaged-3\n")
        archive = os.path.join(work, "LETTERS.EXE")
        made = run(seal, "--target", "windows", "--keyword-file", key, "-o", archive, *members, cwd=source)
        expect(made.returncode == 0, f"seal --target windows failed: {made.stderr.decode(errors='replace')}")
        with open(os.path.join(root, "usr", WINDOWS_STUB), "rb") as stub, open(archive, "rb") as sealed:
            expect(sealed.read(64) == stub.read(64), "the self-extractor does not start as the packaged stub")
        read = run(seal, "-x", "--keyword-file", key, archive, "-C", out)
        expect(read.returncode == 0, f"seal -x failed: {read.stderr.decode(errors='replace')}")
        for name, data in members.items():
            with open(os.path.join(out, name), "rb") as extracted:
                expect(extracted.read() == data, f"{name} extracted by seal -x differs")


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in CASES:
        sys.exit(f"usage: {sys.argv[0]} BUILD_DIR WORK_DIR VERSION {{{'|'.join(CASES)}}}")
    build_dir, work_dir, version, case = sys.argv[1:]
    try:
        CASES[case](Package(build_dir, work_dir, version))
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
    print(f"PASS: {case}")


if __name__ == "__main__":
    main()

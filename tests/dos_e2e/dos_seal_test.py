#!/usr/bin/env python3
"""DOS self-extractors made by seal, extracted in DOSBox, against the Linux
unseal: for each set of files, the files that the DOS self-extractor writes
and what it prints (line ends aside) must be byte for byte what the Linux
self-extractor writes for the same archive image.

usage: dos_seal_test.py SEAL UNSEAL UNSEAL.EXE
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

import dosbox_support as dosbox
from dosbox_support import Failure

KEYWORD = b"Open-Sesame 42"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def read_head(path, size):
    with open(path, "rb") as source:
        return source.read(size)


def random_files(seed):
    rng = random.Random(seed)
    return {
        "RAND1.BIN": bytes(rng.getrandbits(8) for _ in range(20000)),
        "RAND2.BIN": bytes(rng.getrandbits(8) for _ in range(rng.randrange(1, 3000))),
        # Text of random words: matches of every length and offset.
        "WORDS.TXT": " ".join(rng.choice(["mojiview", "unseal", "DOS", "a", "the", "\n", "archive"])
                              for _ in range(6000)).encode(),
        "ZEROS.BIN": bytes(30000),
        "ONE.BIN": bytes([rng.getrandbits(8)]),
        "EMPTY.DAT": b"",
    }


def real_files(top):
    files = {
        "GPL3.TXT": read_head("/usr/share/common-licenses/GPL-3", 35000),
        "NIHONGO.TXT": read_head(os.path.join(top, "extractor", "demo", "NIHONGO.TXT"), 1 << 20),
        "README.TXT": read_head(os.path.join(top, "extractor", "demo", "README.TXT"), 1 << 20),
        "LS.BIN": read_head("/bin/ls", 20000),
        "SUB/INNER.TXT": b"a file in a directory that exists\r\n",
    }
    # No Shift_JIS names: DOSBox's own DOS refuses every name byte from 0x80
    # up, where a DOS with a double-byte table takes them.
    return files


# Names that DOS does not take, sealed with --dos-names under the ones seal
# suggests (ASCII only, for DOSBox's sake).
DOS_NAMES = {"long file name.txt": "LONGFILE.TXT", "CON.TXT": "CON_.TXT", "two.words.txt": "TWOWORDS.TXT",
             "Long File Name.TXT": "LONGFI~1.TXT", "SUB/a+b.txt": "SUB/AB.TXT", "OK.TXT": "OK.TXT"}


def stored_name(name):
    """The bytes of the file's name as unseal creates it, on either system:
    Shift_JIS (the Linux unseal keeps them in the C locale)."""
    return name.encode("cp932")


def seal_archive(seal, options, names, folder, output, method="auto"):
    """seal run in folder over the names (UTF-8); its exit status and message."""
    arguments = [seal] + options + ["--method", method, "--overwrite", "-v", "-o", output] + list(names)
    result = subprocess.run(arguments, cwd=folder, input=KEYWORD + b"\n", capture_output=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    return result.returncode, result.stderr.decode(errors="replace")


def listing(folder):
    found = {}
    for root, _, files in os.walk(os.fsencode(folder)):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, os.fsencode(folder))] = open(path, "rb").read()
    return found


def main():
    seal, unseal, exe = (os.path.abspath(p) for p in sys.argv[1:4])
    if not os.path.exists(exe):
        raise Failure(f"{exe} is missing: build the DOS programs (cmake --preset dos)")
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    seed = int.from_bytes(os.urandom(4), "little")
    print(f"random files from seed {seed}")
    sets = {
        "RENAMED": ({name: name.encode() * 100 for name in DOS_NAMES}, "auto"),
        "RANDOM": (random_files(seed), "auto"),
        "REAL": (real_files(top), "auto"),
        "STORED": ({"GPL3.TXT": read_head("/usr/share/common-licenses/GPL-3", 20000),
                    "ONE.BIN": b"\xff"}, "lh0"),
    }
    with tempfile.TemporaryDirectory() as work:
        drive = {"KEY.TXT": KEYWORD + b"\r\n", "WRONG.TXT": b"not the keyword\r\n"}
        commands = []
        for name, (files, method) in sets.items():
            inputs = os.path.join(work, "in", name)
            for member, data in files.items():
                write(os.path.join(inputs, member), data)
            # One image, made once, into both stubs.
            image = os.path.join(work, name + ".IMG")
            renaming = ["--dos-names"] if name == "RENAMED" else []
            status, message = seal_archive(seal, ["--payload", "--target", "dos"] + renaming, files, inputs, image,
                                           method)
            if status != 0:
                raise Failure(f"{name}: seal --payload failed: {message}")
            for given, dos_name in DOS_NAMES.items() if renaming else ():
                check((f"seal: {given} sealed as {dos_name}" in message) == (given != dos_name),
                      f"--dos-names told {message!r} of {given}")
            drive[name + ".EXE"] = os.path.join(work, name + ".EXE")
            for stub, output in ((exe, drive[name + ".EXE"]), (unseal, os.path.join(work, name))):
                result = subprocess.run([seal, "--image", image, "--stub", stub, "-v", "-o", output],
                                        input=KEYWORD + b"\n", capture_output=True)
                if result.returncode != 0:
                    raise Failure(f"{name}: seal --image failed: {result.stderr.decode(errors='replace')}")
                print(result.stderr.decode(errors="replace").strip())
            # Linux: the same image, extracted where the same folders exist.
            linux_out = os.path.join(work, "linux", name)
            os.makedirs(os.path.join(linux_out, "SUB"))
            result = subprocess.run([os.path.join(work, name)], cwd=linux_out, input=KEYWORD + b"\n",
                                    capture_output=True, env=dict(os.environ, LC_ALL="C"))
            write(os.path.join(work, "linux", name + ".OUT"), result.stdout)
            commands += [f"md {name}", f"md {name}\\SUB", f"cd {name}",
                         f"..\\{name}.EXE < ..\\KEY.TXT > ..\\{name}.OUT", "cd \\"]
        # A wrong keyword writes nothing.
        commands += ["md WRONG", "cd WRONG", "..\\REAL.EXE < ..\\WRONG.TXT > ..\\WRONG.OUT", "cd \\"]
        result = dosbox.DosRun(files=drive, cycles=50000).run(commands, timeout=120)

        def dos_listing(folder):
            prefix = folder + "\\"
            return {key[len(prefix):].replace("\\", "/").encode("latin-1"): data
                    for key, data in result.files.items() if key.startswith(prefix)}

        for name, (files, _) in sets.items():
            linux_out = os.path.join(work, "linux", name)
            linux_files = listing(linux_out)
            dos_files = dos_listing(name)
            check(set(linux_files) == {stored_name(DOS_NAMES.get(n, n) if name == "RENAMED" else n) for n in files},
                  f"{name}: the Linux unseal wrote {sorted(linux_files)}")
            check(set(dos_files) == set(linux_files),
                  f"{name}: DOS wrote {sorted(dos_files)}, Linux {sorted(linux_files)}")
            for member, data in linux_files.items():
                check(dos_files.get(member) == data, f"{name}: {member!r} differs from the Linux unseal's")
            dos_output = result.text(name + ".OUT")
            linux_output = open(os.path.join(work, "linux", name + ".OUT"), "rb").read()
            check(dos_output == linux_output,
                  f"{name}: DOS printed {dos_output[-300:]!r}\nLinux printed {linux_output[-300:]!r}")
            check(linux_output.rstrip().endswith(b"Completed."), f"{name}: Linux did not complete")
            # What seal vouches for is what each program wrote: seal -t
            # passes, and seal -x writes the same files from either.
            for program, written in ((drive[name + ".EXE"], dos_files), (os.path.join(work, name), linux_files)):
                tested = subprocess.run([seal, "-t", program], input=KEYWORD + b"\n", capture_output=True,
                                        env=dict(os.environ, LC_ALL="C"))
                check(tested.returncode == 0, f"{name}: seal -t {program}: {tested.stderr!r}")
                os.makedirs(os.path.join(work, "by-seal"), exist_ok=True)
                by_seal = os.path.join(work, "by-seal", os.path.basename(program))
                extracted = subprocess.run([seal, "-x", "-C", by_seal, program], input=KEYWORD + b"\n",
                                           capture_output=True, env=dict(os.environ, LC_ALL="C"))
                check(extracted.returncode == 0, f"{name}: seal -x {program}: {extracted.stderr!r}")
                check(listing(by_seal) == written, f"{name}: seal -x {program} wrote {sorted(listing(by_seal))}, "
                                                   f"running it {sorted(written)}")
        wrong = result.text("WRONG.OUT")
        check(b"Error: illegal decryption." in wrong, f"wrong keyword: {wrong[-200:]!r}")
        check(dos_listing("WRONG") == {}, "a wrong keyword wrote files")

        # --target dos finds this UNSEAL.EXE, the one of seal's own build tree.
        found = os.path.join(work, "FOUND.EXE")
        result = subprocess.run([seal, "--target", "dos", "--image", os.path.join(work, "REAL.IMG"), "-o", found],
                                input=KEYWORD + b"\n", capture_output=True)
        check(result.returncode == 0 and open(found, "rb").read() == open(drive["REAL.EXE"], "rb").read(),
              f"--target dos: {result.stderr.decode(errors='replace')}")

        # A DOS self-extractor not named .EXE gets a note: DOS would not run it.
        result = subprocess.run([seal, "--image", os.path.join(work, "REAL.IMG"), "--stub", exe, "-o",
                                 os.path.join(work, "archive")], input=KEYWORD + b"\n", capture_output=True)
        check(result.returncode == 0 and b"ends in .EXE" in result.stderr, f"no .EXE note: {result.stderr!r}")

        # seal refuses names that DOS would not take as they stand, for a DOS
        # stub and for a payload meant for one.
        folder = os.path.join(work, "in", "NAMES")
        for bad, why in (("LONGNAME123.TXT", "8.3"), ("NUL.TXT", "device"), ("A+B.TXT", "character")):
            write(os.path.join(folder, bad), b"x")
            for options in (["--stub", exe], ["--payload", "--target", "dos"]):
                status, message = seal_archive(seal, options, [bad], folder, os.path.join(work, "bad.exe"))
                check(status != 0 and bad in message and why in message,
                      f"DOS name {bad} with {options}: status {status}, message {message!r}")
        # Small letters are taken (DOS makes them capitals), but not two names
        # that would then be one file.
        for name in ("lower.txt", "LOWER.TXT"):
            write(os.path.join(folder, name), name.encode())
        status, message = seal_archive(seal, ["--stub", exe], ["lower.txt"], folder, os.path.join(work, "low.exe"))
        check(status == 0, f"a DOS name in small letters was refused: {message!r}")
        status, message = seal_archive(seal, ["--stub", exe], ["lower.txt", "LOWER.TXT"], folder,
                                       os.path.join(work, "bad.exe"))
        check(status != 0 and "one file on DOS" in message, f"names one on DOS: status {status}, message {message!r}")
        check(not os.path.exists(os.path.join(work, "bad.exe")), "a refused DOS name left an output")

        # An image made for Linux, whose names DOS would refuse or fold into
        # one file, is checked as sealing the files for DOS would be.
        for names, why in ((["LONGNAME123.TXT"], "not a DOS name"), (["NUL.TXT"], "not a DOS name"),
                           (["lower.txt", "LOWER.TXT"], "names the same file on DOS")):
            image = os.path.join(work, "linux-names.img")
            status, message = seal_archive(seal, ["--payload"], names, folder, image)
            check(status == 0, f"--payload {names}: {message!r}")
            result = subprocess.run([seal, "--image", image, "--stub", exe, "--overwrite", "-o", os.path.join(work, "bad.exe")],
                                    input=KEYWORD + b"\n", capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
            message = result.stderr.decode(errors="replace")
            check(result.returncode == 1 and why in message, f"--image {names} for DOS: {result.returncode} {message!r}")
            check(not os.path.exists(os.path.join(work, "bad.exe")), f"--image {names} left an output")

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("DOS self-extractors: every file as the Linux unseal writes it")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (Failure, dosbox.DosRunError) as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)

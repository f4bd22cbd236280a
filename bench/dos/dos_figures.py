#!/usr/bin/env python3
"""Figures of the DOS programs on a PC of their time: DOSBox at a fixed
3000 cycles (about a 386 of the period), timed by the DOS clock read before
and after each run in a batch file; and the sizes of a DOS self-extractor.

usage: dos_figures.py [BUILD_DEFAULT [BUILD_DOS]]   (default build/default, BUILD_DEFAULT/dos)

Prints:
  - UNSEAL.EXE's size, and the bytes over the image of the self-extractors
    seal makes from it with a small and with a 60 KB archive image;
  - mojiview: the time of a run that shows one full page of full-width text,
    and the time per page over ten more pages;
  - unseal: the time to extract that 60 KB image, the small one, an
    image of about the same size as the first whose members are stored,
    and an image of about 400 KB, past 64 KiB;
  - unseal with a wrong keyword (on the 60 KB and the 400 KB image):
    start-up, notice and the first header,
    for which the image is deciphered only as far as its first block (the
    mean of five runs timed together);
  - from these, the emulated instructions per stored byte and per byte that
    the -lh1- decoder writes (the wrong keyword's run taken off first; the
    cipher, which runs block by block during the extraction, counts in).
    DOSBox's normal core at a fixed cycle count runs that many
    instructions per emulated millisecond, whatever they are.
The DOS clock ticks 18.2 times a second, so each time is good to 0.055 s.
"""

import os
import subprocess
import sys
import tempfile

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(top, "tests", "dos_e2e"))
import dosbox_support as dosbox  # noqa: E402
import dos_screen_test  # noqa: E402

KEYWORD = b"bench"
# The wrong keyword's run is short next to the clock's tick: it is timed
# over this many runs in a row.
WRONG_KEYWORD_RUNS = 5


def seconds(clock_line):
    hours, minutes, rest = clock_line.strip().split(b":")
    return int(hours) * 3600 + int(minutes) * 60 + float(rest)


def elapsed(lines):
    """Seconds between clock readings, pairwise, across midnight too."""
    values = [seconds(line) for line in lines if line.strip()]
    return [(b - a) % 86400 for a, b in zip(values[0::2], values[1::2])]


def full_width_text(pages):
    """pages full pages of full-width text, 33 rows of 40 characters each."""
    text = dos_screen_test.full_width_pages().decode("cp932").rstrip("\n")
    while len(text) < 40 * 33 * pages:
        text += text
    return (text[:40 * 33 * pages] + "\n").encode("cp932")


def copy_members(folder, sources):
    """The first size bytes of each (name, path, size) as folder/name; the names."""
    for name, path, size in sources:
        with open(path, "rb") as source, open(os.path.join(folder, name), "wb") as out:
            out.write(source.read(size))
    return [name for name, _, _ in sources]


def sixty_kb_members(folder):
    """Files whose -lh1- archive image is about 60 KB: text and a program."""
    return copy_members(folder, [("GPL3.TXT", "/usr/share/common-licenses/GPL-3", 40000),
                                 ("NIHONGO.TXT", os.path.join(top, "extractor", "demo", "NIHONGO.TXT"), 1 << 20),
                                 ("LS.BIN", "/bin/ls", 60000),
                                 ("CP.BIN", "/bin/cp", 38000)])


def large_members(folder):
    """Files whose -lh1- archive image is about 400 KB: a program and text."""
    return copy_members(folder, [("BASH.BIN", "/bin/bash", 740000),
                                 ("GPL3.TXT", "/usr/share/common-licenses/GPL-3", 1 << 20),
                                 ("APACHE.TXT", "/usr/share/common-licenses/Apache-2.0", 1 << 20)])


def stored_members(folder):
    """Files whose stored (-lh0-) archive image is about 60 KB."""
    return copy_members(folder, [("GPL3.TXT", "/usr/share/common-licenses/GPL-3", 35000),
                                 ("LS.BIN", "/bin/ls", 24000)])


def seal_image(seal, unseal, folder, names, method, image, sfx):
    subprocess.run([seal, "--payload", "--target", "dos", "--method", method, "-o", image] + names, cwd=folder,
                   input=KEYWORD + b"\n", check=True)
    # seal reads the image back with the keyword before it puts it in the stub.
    subprocess.run([seal, "--image", image, "--stub", unseal, "-o", sfx], input=KEYWORD + b"\n", check=True)


def sealed_case(seal, unseal, work, name, members, method, sfx_name):
    """The files that members(folder) puts in work/name, sealed by method into
    an image and a DOS self-extractor: (folder, names, image, sfx)."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    names = members(folder)
    image = os.path.join(work, name + "_image")
    sfx = os.path.join(work, sfx_name)
    seal_image(seal, unseal, folder, names, method, image, sfx)
    return folder, names, image, sfx


def check_extraction(result, log_name, folder, out, names):
    log = result.data(log_name)
    if b"Completed." not in log or log.count(b"decoded.") != len(names):
        sys.exit(f"the extraction failed: {log[-400:]!r}")
    for name in names:
        if open(os.path.join(folder, name), "rb").read() != result.data(out + "\\" + name):
            sys.exit(f"{name} differs after the extraction")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "default"))
    dos_build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "dos"))
    seal = os.path.join(build, "bin", "seal")
    clock = os.path.join(build, "tests", "dos_e2e", "CLOCK.COM")
    mojiview = os.path.join(dos_build, "bin", "MOJIVIEW.EXE")
    unseal = os.path.join(dos_build, "bin", "UNSEAL.EXE")
    for path in (seal, clock, mojiview, unseal):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: build the default and dos presets first")

    with tempfile.TemporaryDirectory() as work:
        inputs = os.path.join(work, "in")
        os.makedirs(inputs)
        names = sixty_kb_members(inputs)
        image = os.path.join(work, "image")
        sfx = os.path.join(work, "SIXTY.EXE")
        seal_image(seal, unseal, inputs, names, "auto", image, sfx)
        with open(os.path.join(inputs, "SMALL.TXT"), "wb") as small:
            small.write(b"A small archive.\r\n")
        small_image = os.path.join(work, "small-image")
        small_sfx = os.path.join(work, "SMALL.EXE")
        seal_image(seal, unseal, inputs, ["SMALL.TXT"], "auto", small_image, small_sfx)
        stored_inputs, stored_names, stored_image, stored_sfx = sealed_case(
            seal, unseal, work, "stored", stored_members, "lh0", "STORED.EXE")
        large_inputs, large_names, large_image, large_sfx = sealed_case(
            seal, unseal, work, "large", large_members, "auto", "LARGE.EXE")
        drive = {
            "CLOCK.COM": clock, "MOJIVIEW.EXE": mojiview, "SIXTY.EXE": sfx, "SMALL.EXE": small_sfx,
            "STORED.EXE": stored_sfx, "LARGE.EXE": large_sfx,
            "KEY.TXT": KEYWORD + b"\r\n", "WRONG.TXT": b"wrong\r\n",
            "PAGE1.TXT": full_width_text(1), "PAGE11.TXT": full_width_text(11),
            # Standard input from a file: the start key, then a key for each
            # "--- more ---", then Escape, which DOS repeats at the file's end.
            "KEYS1.TXT": b"\r\x1b", "KEYS11.TXT": b"\r" + b" " * 10 + b"\x1b",
        }
        runs = ["MOJIVIEW PAGE1.TXT < KEYS1.TXT > NUL", "MOJIVIEW PAGE11.TXT < KEYS11.TXT > NUL",
                "md OUT", "cd OUT", "..\\SIXTY.EXE < ..\\KEY.TXT > ..\\SIXTY.LOG", "cd \\",
                ["SIXTY.EXE < WRONG.TXT > NUL"] * WRONG_KEYWORD_RUNS,
                "md SMALL", "cd SMALL", "..\\SMALL.EXE < ..\\KEY.TXT > NUL",
                "cd \\", "md OUT0", "cd OUT0", "..\\STORED.EXE < ..\\KEY.TXT > ..\\STORED.LOG", "cd \\",
                "md OUT1", "cd OUT1", "..\\LARGE.EXE < ..\\KEY.TXT > ..\\LARGE.LOG", "cd \\",
                ["LARGE.EXE < WRONG.TXT > NUL"] * WRONG_KEYWORD_RUNS]
        commands = []
        for run in runs:
            if isinstance(run, str) and run.startswith(("cd ", "md ")):
                commands.append(run)
            else:
                timed = run if isinstance(run, list) else [run]
                commands += ["\\CLOCK >> \\TIMES.TXT"] + timed + ["\\CLOCK >> \\TIMES.TXT"]
        result = dosbox.DosRun(files=drive, cycles=3000).run(commands, timeout=290)
        (one_page, eleven_pages, extraction, wrong_keywords, small_extraction,
         stored_extraction, large_extraction, large_wrong_keywords) = elapsed(result.data("TIMES.TXT").splitlines())
        wrong_keyword = wrong_keywords / WRONG_KEYWORD_RUNS
        large_wrong_keyword = large_wrong_keywords / WRONG_KEYWORD_RUNS
        check_extraction(result, "LARGE.LOG", large_inputs, "OUT1", large_names)
        check_extraction(result, "SIXTY.LOG", inputs, "OUT", names)
        check_extraction(result, "STORED.LOG", stored_inputs, "OUT0", stored_names)
        if result.data("SMALL\\SMALL.TXT") != b"A small archive.\r\n":
            sys.exit("the small self-extractor did not extract its file")

        stub_size = os.path.getsize(unseal)
        image_size = os.path.getsize(image)
        sfx_size = os.path.getsize(sfx)
        print(f"UNSEAL.EXE (stub)            {stub_size:7d} bytes")
        print(f"archive image                {image_size:7d} bytes  ({', '.join(names)})")
        print(f"DOS self-extractor           {sfx_size:7d} bytes  ({sfx_size - image_size} over the image)")
        small_size, small_sfx_size = os.path.getsize(small_image), os.path.getsize(small_sfx)
        print(f"small DOS self-extractor     {small_sfx_size:7d} bytes  ({small_sfx_size - small_size} over its "
              f"{small_size}-byte image)")
        print(f"MOJIVIEW.EXE                 {os.path.getsize(mojiview):7d} bytes")
        print("DOSBox, cycles=fixed 3000, DOS clock (+-0.055 s):")
        print(f"  mojiview, a run with one full page of full-width text  {one_page:5.2f} s")
        print(f"  mojiview, each further full page                      {(eleven_pages - one_page) / 10:5.2f} s")
        print(f"  unseal, extracting the {image_size}-byte image".ljust(57) + f"{extraction:5.2f} s")
        print(f"  unseal, the same with a wrong keyword (mean of {WRONG_KEYWORD_RUNS})".ljust(57)
              + f"{wrong_keyword:5.2f} s")
        print(f"  unseal, extracting the {small_size}-byte image".ljust(57) + f"{small_extraction:5.2f} s")
        stored_image_size = os.path.getsize(stored_image)
        print(f"  unseal, extracting a {stored_image_size}-byte image of stored members".ljust(57)
              + f"{stored_extraction:5.2f} s")
        large_image_size = os.path.getsize(large_image)
        print(f"  unseal, extracting a {large_image_size}-byte image".ljust(57) + f"{large_extraction:5.2f} s")
        print(f"  unseal, the same with a wrong keyword (mean of {WRONG_KEYWORD_RUNS})".ljust(57)
              + f"{large_wrong_keyword:5.2f} s")
        output_bytes = sum(os.path.getsize(os.path.join(inputs, name)) for name in names)
        stored_bytes = sum(os.path.getsize(os.path.join(stored_inputs, name)) for name in stored_names)
        per_second = 3000 * 1000
        lh1_work = (extraction - wrong_keyword) * per_second
        stored_work = (stored_extraction - wrong_keyword) * per_second
        print("Instructions (3000 a millisecond), the wrong keyword's run taken off:")
        print(f"  per byte that -lh1- members give ({output_bytes} bytes)   {lh1_work / output_bytes:6.1f}")
        print(f"  per stored byte ({stored_bytes} bytes)                  {stored_work / stored_bytes:6.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

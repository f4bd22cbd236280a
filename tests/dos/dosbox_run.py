#!/usr/bin/env python3
"""Runs DOS programs in DOSBox, headless, and collects what they leave.

A run gets a fresh temporary folder as drive C:, a generated configuration
(no sound, core=normal, fixed cycles, the serial ports as asked) and a batch
file RUN.BAT of the given command lines, started from the autoexec section,
which ends DOSBox after the batch. Each run is ended by a timeout.

    from dosbox_run import DosRun
    run = DosRun(files={"MOJIVIEW.EXE": path_or_bytes, "KEYS.TXT": b"..."})
    result = run.run(["MOJIVIEW X.TXT < KEYS.TXT > OUT.TXT", run.status("ST.TXT")])
    result.text("OUT.TXT"), result.status("ST.TXT"), result.files

`status(name)` gives batch lines that write the ERRORLEVEL of the command
before them (0..255) into the file name; `result.status(name)` reads it.
Set keep=True to keep the folder for a look (its path is result.folder).

DOSBox facts that the callers must meet: with standard input redirected,
INT 21h function 0Bh always reports a key, and at the end of the file
function 07h gives the last byte again and again, so every key file ends
with a key that stops the program. DOSBox's DBCS table is empty (the probe
tests/dos_e2e/probes/dbcs.S answers as a Japanese DOS does).
"""
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

DOSBOX = os.environ.get("MOJI_DOSBOX", "dosbox")


class DosRunError(Exception):
    pass


class RunResult:
    def __init__(self, folder, files, log):
        self.folder = folder
        self.files = files  # upper-case name (with DIR\ parts) -> bytes
        self.log = log  # DOSBox's own output

    def data(self, name):
        key = name.upper()
        if key not in self.files:
            raise DosRunError(f"{name} was not written; DOSBox said:\n{self.log}")
        return self.files[key]

    def text(self, name):
        """The file's bytes with DOS line ends turned into line feeds."""
        return self.data(name).replace(b"\r\n", b"\n")

    def status(self, name):
        return int(self.data(name).decode("ascii").split()[0])


class DosRun:
    def __init__(self, files=None, serial=True, cycles=20000, memsize=16, machine="svga_s3", extra_config="",
                 keep=False, drives=None):
        self.files = dict(files or {})
        self.serial = serial
        self.cycles = cycles
        self.memsize = memsize
        self.machine = machine
        self.extra_config = extra_config
        self.keep = keep
        self.drives = dict(drives or {})  # more drives: letter -> host folder

    _status_count = 0

    @classmethod
    def status(cls, name):
        """Batch lines that store the ERRORLEVEL of the command before them."""
        # IF ERRORLEVEL n holds for a status of n or more, so the first test
        # from 255 down that holds jumps to the line for that status. DOSBox
        # opens a line's redirection even when its IF fails, so only the
        # line that is jumped to may redirect.
        cls._status_count += 1
        tag = f"S{cls._status_count}"
        lines = [f"IF ERRORLEVEL {n} GOTO {tag}N{n}" for n in range(255, -1, -1)]
        for n in range(255, -1, -1):
            lines += [f":{tag}N{n}", f"ECHO {n} >{name}", f"GOTO {tag}END"]
        lines.append(f":{tag}END")
        return "\r\n".join(lines)

    def config(self, folder):
        serial = "dummy" if self.serial else "disabled"
        mounts = "".join(f'mount {letter.lower()} "{path}"\n' for letter, path in self.drives.items())
        return f"""[sdl]
fullscreen=false
output=surface
usescancodes=false
[dosbox]
machine={self.machine}
memsize={self.memsize}
captures={folder}
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=auto
cycles=fixed {self.cycles}
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1={serial}
serial2={serial}
serial3=disabled
serial4=disabled
[dos]
xms=true
ems=true
umb=true
keyboardlayout=auto
[ipx]
ipx=false
[midi]
mpu401=none
mididevice=none
{self.extra_config}
[autoexec]
mount c "{folder}"
{mounts}c:
call RUN.BAT
exit
"""

    def run(self, commands, timeout=60, env=None):
        """Runs the batch to its end: a RunResult."""
        session = self.start(commands, env)
        try:
            return session.finish(timeout)
        finally:
            session.close()

    def start(self, commands, env=None):
        """Starts DOSBox on the batch and returns at once: a Session, for a
        test that works the window while the batch runs."""
        folder = Path(tempfile.mkdtemp(prefix="dosbox-"))
        drive = folder / "c"
        drive.mkdir()
        for name, content in self.files.items():
            target = drive / name.replace("\\", "/")
            target.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, (bytes, bytearray)):
                target.write_bytes(content)
            else:
                shutil.copyfile(content, target)
        batch = "@ECHO OFF\r\n" + "\r\n".join(commands) + "\r\n"
        (drive / "RUN.BAT").write_bytes(batch.encode("latin-1"))
        config = folder / "dosbox.conf"
        config.write_text(self.config(drive))
        run_env = dict(os.environ)
        run_env.setdefault("SDL_VIDEODRIVER", "dummy")
        run_env["SDL_AUDIODRIVER"] = "dummy"
        run_env["HOME"] = str(folder)  # DOSBox writes its own settings there
        if env:
            run_env.update(env)
        process = subprocess.Popen([DOSBOX, "-conf", str(config), "-noconsole", "-exit"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   env=run_env, cwd=folder)
        return Session(folder, drive, process, self.keep)


class Session:
    """A DOSBox run in progress."""

    def __init__(self, folder, drive, process, keep):
        self.folder = folder
        self.drive = drive
        self.process = process
        self.keep = keep

    def finish(self, timeout):
        """Waits for DOSBox to end (killing it after timeout seconds) and
        collects the files of drive C:."""
        try:
            output, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            output, _ = self.process.communicate()
            raise DosRunError(f"DOSBox did not end within {timeout} s; it said:\n{output.decode('latin-1')}")
        files = {}
        for path in self.drive.rglob("*"):
            if path.is_file() and path.name != "RUN.BAT":
                files[str(path.relative_to(self.drive)).replace("/", "\\").upper()] = path.read_bytes()
        return RunResult(self.folder if self.keep else None, files, output.decode("latin-1"))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)

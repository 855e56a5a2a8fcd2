"""A 32-bit Wine prefix with the virtual CD drive in it, for scripts/pelavo-wine,
the Wine tests and the bench alike: the prefix's environment, a private Xvfb,
the boot and its fonts, and the drive installed with pelavodrive.exe as a
Windows user installs it. Every step is bounded and says what it was when it
fails or runs out of time (SetupError)."""

import os
import select
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

# The drive tool and the driver, as the win32 build lays them out; in the
# prefix they go side by side, as the release zip has them.
DRIVE_TOOL = Path("tools") / "pelavodrive" / "pelavodrive.exe"
DRIVER = Path("pelavocd") / "pelavocd.drv"
QUIT_TOOL = Path("tools") / "pelavoquit" / "pelavoquit.exe"
PROGRAM = Path("app") / "pelavo.exe"
# Where the prefix holds the program and its tools, and as Windows names it.
PROGRAM_FOLDER = Path("drive_c") / "pelavo"
PROGRAM_FOLDER_WINDOWS = "C:\\pelavo"

BOOT_TIMEOUT_S = 300
STEP_TIMEOUT_S = 120
SERVER_END_S = 30
XVFB_START_S = 15


class SetupError(RuntimeError):
    """Wine or X cannot be brought up: what failed, and where to look."""


def wine_env(prefix, display=None, base=None, arch="win32"):
    """The environment of a Wine process in prefix; display None keeps the
    caller's DISPLAY; arch (win32, or win64 for a WoW64 prefix) is the kind a
    fresh prefix is made as. Wine's own debug output stays off unless asked
    for."""
    env = dict(os.environ if base is None else base)
    env.update(WINEPREFIX=str(prefix), WINEARCH=arch,
               WINEDEBUG=env.get("WINEDEBUG") or "-all",
               WINEDLLOVERRIDES=env.get("WINEDLLOVERRIDES") or "mscoree,mshtml=")
    if display is not None:
        env["DISPLAY"] = display
    return env


def run_step(args, env, what, log_path, timeout=STEP_TIMEOUT_S):
    """Runs a set-up step with its output in a log file (Wine's helper
    processes inherit the output and outlive the step, so a pipe would never
    close); its standard output's text when it ends with exit 0."""
    log_path = Path(log_path)
    with open(log_path, "ab") as log:
        log.write(b"$ %s\n" % " ".join(str(a) for a in args).encode())
        log.flush()
        start = log.tell()
        try:
            code = subprocess.run([str(a) for a in args], env=env, stdout=log,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                  timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            raise SetupError("%s did not end within %d s; see %s" % (what, timeout, log_path))
    if code != 0:
        raise SetupError("%s failed (exit %d); see %s" % (what, code, log_path))
    with open(log_path, "rb") as log:
        log.seek(start)
        return log.read().decode(errors="replace")


def end(proc, timeout=10):
    """Ends a process started here, by its pid: asked first, killed when it
    does not go within timeout seconds."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def end_wineserver(env, timeout=SERVER_END_S):
    """Ends the wineserver of the prefix env names, and every process of that
    prefix with it, and waits until it is gone; False when it outlived the
    wait."""
    try:
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout)
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return False
    return True


class Xvfb:
    """A private X server: it picks a display number no other server holds
    (-displayfd), and whoever started it stops it by its pid."""

    def __init__(self, log_path):
        self.log_path = log_path
        self.proc = None
        self.display = None

    def start(self):
        if shutil.which("Xvfb") is None:
            raise SetupError("Xvfb is not installed (the package xvfb)")
        read_fd, write_fd = os.pipe()
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,), stdout=log,
                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + XVFB_START_S
        with os.fdopen(read_fd, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([pipe], [], [], left)[0]:
                    break
                chunk = pipe.read(16)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            self.stop()
            raise SetupError("Xvfb gave no display within %d s; see %s"
                             % (XVFB_START_S, self.log_path))
        self.display = ":" + number.strip().decode()
        return self.display

    def stop(self):
        end(self.proc)
        self.proc = None


def boot(prefix, env, log_path, persistent=False):
    """A fresh prefix: booted, with Wine's fonts (or the caption buttons draw
    as letters). persistent: a wineserver started first and kept for the
    session, so that the boot's processes and the later ones share it."""
    prefix = Path(prefix)
    prefix.mkdir(parents=True, exist_ok=True)
    if persistent:
        run_step(["wineserver", "-p"], env, "wineserver -p", log_path)
    run_step(["wineboot", "-i"], env, "wineboot -i (WINEPREFIX=%s)" % prefix, log_path,
             timeout=BOOT_TIMEOUT_S)
    fonts = prefix / "drive_c" / "windows" / "Fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    for font in Path("/usr/share/wine/fonts").glob("*"):
        shutil.copy(font, fonts)


def put(source, target):
    """target as a copy of source, unless it is one already: written under a
    name of its own and renamed onto the old, so that a program that has the
    old one mapped keeps it and two runs never write the same file. True
    when it changed."""
    source, target = Path(source), Path(target)
    if target.exists() and target.read_bytes() == source.read_bytes():
        return False
    target.parent.mkdir(parents=True, exist_ok=True)
    fd, fresh = tempfile.mkstemp(prefix=target.name + ".new.", dir=target.parent)
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(source.read_bytes())
        shutil.copymode(source, fresh)
        os.replace(fresh, target)
    except BaseException:
        Path(fresh).unlink(missing_ok=True)
        raise
    return True


def build_files(win32_dir, names):
    """The build's files of these relative names; SetupError naming the first
    one missing."""
    files = [Path(win32_dir) / name for name in names]
    for f in files:
        if not f.is_file():
            raise SetupError("%s is missing: build the win32 tree first (make build-win32)" % f)
    return files


def program_folder(prefix):
    return Path(prefix) / PROGRAM_FOLDER


def put_programs(prefix, win32_dir, names=(PROGRAM, QUIT_TOOL)):
    """The build's programs in the prefix's program folder, each where it
    differs: a rebuilt tree is heard at once. The names of those it changed."""
    return [f.name for f in build_files(win32_dir, names)
            if put(f, program_folder(prefix) / f.name)]


def install_drive(prefix, env, win32_dir, log_path):
    """The drive installed in the prefix by pelavodrive.exe install, run from
    beside its driver as a user runs it from the zip: it copies the driver
    into the system folder and registers it for "cdaudio" wherever that is
    missing or differs. The lines of what it changed (none when nothing
    needed it)."""
    tool, driver = build_files(win32_dir, (DRIVE_TOOL, DRIVER))
    folder = program_folder(prefix)
    put(tool, folder / tool.name)
    put(driver, folder / driver.name)
    said = run_step(["wine", "%s\\%s" % (PROGRAM_FOLDER_WINDOWS, tool.name), "install"], env,
                    "installing the drive (pelavodrive install)", log_path)
    return changes(said)


def changes(said):
    """What an install changed, from its words: the lines before its closing
    advice, none when it says nothing changed."""
    lines = [line.strip() for line in said.replace("\r", "").splitlines() if line.strip()]
    if any("nothing changed" in line for line in lines):
        return []
    return [line for line in lines if not line.startswith("now:")]


def run_wine(args, env, timeout=STEP_TIMEOUT_S):
    """A Wine program's (exit code, standard output and error as text). The
    output goes through a file: a wineserver this program starts would hold a
    pipe open after it ends."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(["wine", *[str(a) for a in args]], env=env,
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              timeout=timeout).returncode
        out.seek(0)
        return code, out.read().decode(errors="replace").replace("\r", "")


def insert(env, disc, timeout=STEP_TIMEOUT_S):
    """pelavodrive.exe insert DISC (a Windows path): (exit code, what it said)."""
    env = dict(env)
    for name in ("PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_IMAGE"):
        env.pop(name, None)  # they would win over the inserted disc, and it says so
    return run_wine(["%s\\%s" % (PROGRAM_FOLDER_WINDOWS, DRIVE_TOOL.name), "insert", disc], env,
                    timeout)

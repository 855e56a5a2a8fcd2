"""The bench the end-to-end tests stand on: an Xvfb display, a throw-away
Wine prefix, the exes under test, a fast reader of the X screen and a decoder
of the shipped picture. Everything here fails loudly: a missing tool or a Wine
that cannot start is an error, never a skip."""

import contextlib
import ctypes
import ctypes.util
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

# The prefix and its drive are set up as scripts/pelavo-wine sets up its own.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
from wineprefix import SetupError, Xvfb, end, end_wineserver, run_step  # noqa: E402,F401
import wineprefix  # noqa: E402

CLASS_NAME = "Ostrine Pelavo"
BASELINE_CLASS = "Pelavo Baseline"
PICTURE_ID = 102
# A frame of the window's style around a 432x288 client, with no window
# manager: the client's top-left corner on the screen.
CLIENT_ORIGIN = (3, 22)

TOOLS = ["wine", "wineboot", "wineserver", "Xvfb", "xdotool", "xwininfo", "xclip", "import"]


def require_tools():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        raise SetupError("missing tools: %s (run scripts/install-deps.sh)" % ", ".join(missing))


# --- the shipped picture -------------------------------------------------------------

def picture_file(rc_path):
    """The file that the resource script puts under bitmap id 102."""
    text = Path(rc_path).read_text(errors="replace")
    m = re.search(r'^\s*%d\s+BITMAP\s+"([^"]+)"' % PICTURE_ID, text, re.M)
    if not m:
        raise SetupError("%s names no bitmap %d" % (rc_path, PICTURE_ID))
    return Path(rc_path).parent / m.group(1).replace("\\\\", "/")


@dataclass
class Picture:
    width: int
    height: int
    rgb: bytes  # top-down rows, 3 bytes a pixel

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])


def _rle8_indices(data, width, height):
    """Palette indices of an RLE8 stream, bottom-up rows; skipped pixels are 0."""
    out = bytearray(width * height)
    x = y = i = 0
    while i + 1 < len(data):
        count, value = data[i], data[i + 1]
        i += 2
        if count:
            n = max(0, min(count, width - x))
            if y < height:
                out[y * width + x:y * width + x + n] = bytes([value]) * n
            x += count
        elif value == 0:
            x, y = 0, y + 1
        elif value == 1:
            break
        elif value == 2:
            x, y = x + data[i], y + data[i + 1]
            i += 2
        else:
            run = data[i:i + value]
            n = max(0, min(value, width - x))
            if y < height:
                out[y * width + x:y * width + x + n] = run[:n]
            x += value
            i += value + (value & 1)
    return out


def _raw8_indices(data, width, height):
    stride = (width + 3) & ~3
    out = bytearray(width * height)
    for y in range(height):
        out[y * width:(y + 1) * width] = data[y * stride:y * stride + width]
    return out


def load_bmp(path):
    """Decodes an 8-bit BMP, run-length encoded or not, into top-down RGB."""
    blob = Path(path).read_bytes()
    if blob[:2] != b"BM":
        raise ValueError("%s: not a BMP" % path)
    offset = struct.unpack_from("<I", blob, 10)[0]
    size, width, height, _planes, bits, compression = struct.unpack_from("<IiiHHI", blob, 14)
    used = struct.unpack_from("<I", blob, 46)[0] or 256
    if bits != 8 or compression not in (0, 1):
        raise ValueError("%s: %d bits, compression %d: not an 8-bit picture" % (path, bits, compression))
    palette = [blob[14 + size + 4 * k:14 + size + 4 * k + 3][::-1] for k in range(used)]
    rows = abs(height)
    decode = _rle8_indices if compression == 1 else _raw8_indices
    indices = decode(blob[offset:], width, rows)
    rgb = bytearray()
    order = range(rows - 1, -1, -1) if height > 0 else range(rows)
    for y in order:
        for k in indices[y * width:(y + 1) * width]:
            rgb += palette[k] if k < used else b"\0\0\0"
    return Picture(width, rows, bytes(rgb))


# --- reading the X screen ---------------------------------------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Grabs rectangles of the root window through Xlib: about a millisecond
    a grab, fast enough to time a first paint."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SetupError("cannot open X display %s" % display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def grab(self, x, y, w, h):
        """RGB bytes of a screen rectangle, top-down rows."""
        image = self.x.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.bytes_per_line != 4 * w:
                raise SetupError("screen is not 32 bits a pixel (depth %d)" % im.depth)
            raw = ctypes.string_at(im.data, 4 * w * h)
        finally:
            self.x.XDestroyImage(image)
        rgb = bytearray(3 * w * h)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
        return bytes(rgb)

    def client(self, picture):
        return self.grab(CLIENT_ORIGIN[0], CLIENT_ORIGIN[1], picture.width, picture.height)


def mismatches(rgb, picture):
    """Positions (x, y) where a grab of the client area differs from the picture."""
    if rgb == picture.rgb:
        return []
    w = picture.width
    return [((i // 3) % w, (i // 3) // w) for i in range(0, len(rgb), 3)
            if rgb[i:i + 3] != picture.rgb[i:i + 3]]


# --- Wine -----------------------------------------------------------------------------

MANAGED_OFF = ('Windows Registry Editor Version 5.00\r\n\r\n'
               '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n')


def wine_env(prefix, display, arch="win32"):
    """The tests' Wine in a prefix, its own debug output off whatever the
    caller's says; arch (win32, or win64 for a WoW64 prefix) is the kind of
    prefix a fresh one is made as."""
    return dict(wineprefix.wine_env(prefix, display, arch=arch), WINEDEBUG="-all")


def make_prefix(prefix, display, arch="win32"):
    """A fresh prefix (32-bit; with arch win64, 64-bit with WoW64), booted on
    the session's display, its wineserver left running for the session
    (waiting for the boot's server to end and starting another would double
    the time). Fonts go in (or the caption buttons draw as letters), and
    windows are left unmanaged: without a window manager, a managed window
    waits 2 s on every destroy."""
    prefix = Path(prefix)
    env = wine_env(prefix, display, arch)
    if prefix.exists():
        end_wineserver(env)
        shutil.rmtree(prefix)
    log = prefix.parent / "setup.log"
    log.unlink(missing_ok=True)
    # The server comes first, persistent, so that the boot's processes and the
    # tests' share it.
    wineprefix.boot(prefix, env, log, persistent=True)
    reg = prefix.parent / "unmanaged.reg"
    reg.write_text(MANAGED_OFF, newline="")
    run_step(["wine", "reg", "import", str(reg)], env, "wine reg import", log)
    run_step(["wine", "reg", "query", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed"],
             env, "wine reg query", log)
    if not re.search(r"Managed\s+REG_SZ\s+N", log.read_text(errors="replace")):
        raise SetupError("the Managed=N setting did not reach the prefix; see %s" % log)


def exes(win32_dir):
    """pelavo.exe and the test helpers, as the win32 build lays them out."""
    helpers = Path(win32_dir) / "tests" / "wine"
    return [Path(win32_dir) / "app" / "pelavo.exe", helpers / "probe.exe",
            helpers / "sendcmd.exe", helpers / "baseline.exe"]


def bring_up(work, win32_dir):
    """A session's lab in folder work: an Xvfb display, a fresh prefix (or,
    with PELAVO_WINE_REUSE_PREFIX set, the one there) with the virtual CD
    drive registered, and a reader of the screen. End it with shut_down()."""
    import vdrive  # the drive's registration; vdrive builds on this module

    require_tools()
    for exe in exes(win32_dir) + [vdrive.driver_file(win32_dir)]:
        if not exe.exists():
            raise SetupError("%s is missing: build the win32 tree first (make test does)" % exe)
    work = Path(work)
    xvfb = Xvfb(work / "xvfb.log")
    display = xvfb.start()
    prefix = work / "wineprefix"
    try:
        started = time.monotonic()
        if os.environ.get("PELAVO_WINE_REUSE_PREFIX") and (prefix / "user.reg").exists():
            subprocess.run(["wineserver", "-p"], env=wine_env(prefix, display), check=True)
        else:
            make_prefix(prefix, display)
        # The virtual CD drive answers "cdaudio" (no disc unless a test sets one).
        vdrive.install(prefix, wine_env(prefix, display), win32_dir, work / "setup.log")
        lab = Lab(prefix, display, win32_dir)
        lab.xvfb, lab.prefix_seconds = xvfb, time.monotonic() - started
        first = lab.probe("atom", "pelavo-harness-check")
        if first.get("atom") != "0":
            raise SetupError("Wine cannot run the probe: %r" % first)
        lab.screen = Screen(display)
        return lab
    except BaseException:
        end_wineserver(wine_env(prefix, display))
        xvfb.stop()
        raise


# How long a program may take to end once told to (the quit comes on its next
# pass): a bound for one that ignores the quit, far past what any machine
# needs. How long a quit does take is make bench's.
QUIT_WITHIN_S = 60


def _text(file):
    """What a program wrote to a file, as text with lines ending in LF."""
    file.seek(0)
    return file.read().decode(errors="replace").replace("\r\n", "\n").replace("\r", "\n")


def program_name(proc):
    """The file name of what a process runs, Wine's program for a Wine process."""
    args = [str(a) for a in proc.args]
    return Path(args[1] if Path(args[0]).name == "wine" and len(args) > 1 else args[0]).name


class Programs:
    """The Wine programs of one prefix on one display: starts the exes under
    test and the helpers, waits on them with a bound that says what it waits
    for, quits pelavo.exe by its own command and kills what it started by pid;
    close() ends them all and the prefix's wineserver. folder: where Wine's
    output goes when PELAVO_WINE_DEBUG asks for it; arch: as wine_env takes it."""

    def __init__(self, prefix, display, win32_dir, folder=None, arch="win32"):
        self.prefix = Path(prefix)
        self.folder = Path(folder) if folder else self.prefix.parent
        self.env = wine_env(prefix, display, arch)
        self.pelavo, self.probe_exe, self.sendcmd_exe, self.baseline = exes(win32_dir)
        # The program that posts the quit command: the tests' own helper, or
        # what a user has (the demo sends it with the release's pelavoquit).
        self.quit_sender = [self.sendcmd_exe, "post", "4", "0"]
        self.started = []

    def start(self, exe, *args, stdout=subprocess.DEVNULL, env=None, cwd=None):
        """exe started under Wine, and kept to be ended by close()."""
        # PELAVO_WINE_DEBUG=err+all keeps what Wine says in the folder's wine.log.
        env = dict(env or self.env)
        debug = os.environ.get("PELAVO_WINE_DEBUG")
        if debug:
            env["WINEDEBUG"] = debug
        stderr = open(self.folder / "wine.log", "ab") if debug else subprocess.DEVNULL
        proc = subprocess.Popen(["wine", str(exe), *args], env=env, stdout=stdout, stderr=stderr,
                                stdin=subprocess.DEVNULL, cwd=cwd)
        if debug:
            stderr.close()
        self.started.append(proc)
        return proc

    def run(self, exe, *args, env=None, timeout=30, cwd=None):
        """exe run to its end under Wine: its exit code, standard output and
        standard error (as text, lines ending in LF). They go through files:
        a wineserver this program starts would hold a pipe open after it ends."""
        command = ["wine", str(exe), *args]
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run(command, env=env or self.env, stdout=out, stderr=err,
                                  stdin=subprocess.DEVNULL, timeout=timeout, cwd=cwd).returncode
            return subprocess.CompletedProcess(command, code, _text(out), _text(err))

    @staticmethod
    def wait(proc, bound, what):
        """proc's exit code once it ends; an AssertionError naming `what` when
        it outlives `bound` seconds."""
        try:
            return proc.wait(bound)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not end within %d s" % (what, bound)) from None

    def probe(self, *args):
        """The probe's "key value" lines as a dict, plus its exit code."""
        r = self.run(self.probe_exe, *args)
        out = {"exit": r.returncode}
        for line in r.stdout.splitlines():
            key, _, value = line.rstrip("\r").partition(" ")
            out[key] = value
        return out

    def window(self):
        """The probe's look at the program's window ("count", "iconic", ...)."""
        return self.probe("state")

    def send(self, verb, wparam, lparam=0, window_class=CLASS_NAME):
        return self.run(self.sendcmd_exe, verb, str(wparam), str(lparam), window_class).returncode

    def window_exists(self, window_class=CLASS_NAME):
        return self.run(self.sendcmd_exe, "exists", window_class).returncode == 0

    def quit(self, proc=None, bound=QUIT_WITHIN_S):
        """The quit command (WM_COMMAND 4) from another program; with proc,
        waits for it to end and gives its exit code, else gives the sender's
        (0 when it found the window)."""
        posted = self.run(*self.quit_sender).returncode
        if proc is None:
            return posted
        assert posted == 0, "the quit command found no window"
        return self.wait(proc, bound, "%s after the quit" % program_name(proc))

    @staticmethod
    def kill(proc):
        """Ends one process by its pid, at once."""
        if proc.poll() is None:
            proc.kill()
            proc.wait()

    def end_started(self, mark=0):
        """Ends what was started after the first `mark` processes and still runs."""
        for proc in self.started[mark:]:
            self.kill(proc)
        del self.started[mark:]

    def close(self):
        """Ends what was started here and the prefix's wineserver."""
        self.end_started()
        end_wineserver(self.env)


class Lab(Programs):
    """The session's prefix on its own display: its programs, and what they
    leave on the screen and the clipboard."""

    def shut_down(self):
        """Ends what the lab started, its wineserver and its display."""
        self.screen.close()
        self.close()
        self.xvfb.stop()

    def x_windows(self, title):
        """X windows named exactly title; with None, every mapped window."""
        query = ["--name", "^%s$" % re.escape(title)] if title else ["--onlyvisible", "--name", "."]
        r = subprocess.run(["xdotool", "search", *query], env=self.env, capture_output=True,
                           text=True)
        return [int(w) for w in r.stdout.split()]

    def x_geometry(self, window):
        out = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True,
                             text=True, check=True).stdout
        m = re.search(r"-geometry (\d+)x(\d+)([+-]\d+)([+-]\d+)", out)
        return m.groups() if m else None

    def key(self, window, keys):
        """Types keys at an X window as a keyboard would (XTEST, after giving it
        the focus). Synthetic events sent to the window would do for most keys,
        but one that destroys the window loses its release, and Wine then
        takes the keys as still held."""
        subprocess.run(["xdotool", "windowfocus", str(window), "key", keys], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    def clipboard(self, patience=60):
        """The clipboard's text as an X client reads it, cut at the first NUL:
        Wine hands X the whole clipboard block, and plain text ends at its NUL.
        A request that Wine leaves unanswered (seen now and then on a busy
        machine) is asked again; None when nobody holds the clipboard or Wine
        never answers."""
        deadline = time.monotonic() + patience
        while True:
            try:
                r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                   capture_output=True, timeout=5)
            except subprocess.TimeoutExpired:
                if time.monotonic() < deadline:
                    continue
                return None
            if r.returncode != 0:
                return None
            return r.stdout.split(b"\0", 1)[0].decode(errors="replace")

    def set_clipboard(self, text):
        """Puts text on the clipboard from inside Wine, as a Windows program
        would; set from the X side, Wine's import of it could land after the
        copy under test."""
        if self.probe("setclip", text)["exit"] != 0:
            raise AssertionError("the probe could not set the clipboard")

    def start_shown(self, exe, picture, *args, timeout=20):
        """Starts a window exe and waits for its picture on the screen; returns
        the process and the seconds from its start to the picture."""
        started = time.monotonic()
        proc = self.start(exe, *args)
        shown = wait_for(lambda: self.screen.client(picture) == picture.rgb or proc.poll() is not None,
                         timeout, step=0)
        if not shown or proc.poll() is not None:
            raise AssertionError("%s %s: picture not on screen after %d s (exit %r)"
                                 % (exe.name, args, timeout, proc.poll()))
        return proc, time.monotonic() - started

    def close_shown(self, proc, picture, window_class=CLASS_NAME, timeout=10):
        """Ends a window exe by the quit command; returns its exit code once
        its window has left the screen."""
        self.send("post", 4, 0, window_class)
        code = self.wait(proc, timeout, "%s after the quit" % program_name(proc))
        wait_for(lambda: self.screen.client(picture) != picture.rgb, timeout)
        return code




class Watch:
    """The probe watching a window: its tick counts of the window becoming
    visible and then iconic (or "still" shown at the end of its watch)."""

    def __init__(self, lab, limit_ms, window_class=CLASS_NAME):
        self.proc = lab.start(lab.probe_exe, "watch", str(limit_ms), window_class,
                              stdout=subprocess.PIPE)
        if self.proc.stdout.readline().strip() != b"ready":
            raise AssertionError("the probe's watch did not start")

    def result(self, timeout=60):
        out, _ = self.proc.communicate(timeout=timeout)
        events = {}
        for line in out.decode().splitlines():
            key, _, value = line.partition(" ")
            events[key] = int(value)
        return events


@contextlib.contextmanager
def silent_com_port(prefix, name="com9"):
    """A COM port of the prefix on a pseudo-terminal held open and never
    written to: a serial device that never answers. Gives the port's name."""
    master, slave = os.openpty()
    link = Path(prefix) / "dosdevices" / name
    link.unlink(missing_ok=True)
    link.symlink_to(os.ttyname(slave))
    try:
        yield name.upper()
    finally:
        link.unlink(missing_ok=True)
        os.close(slave)
        os.close(master)


def wait_for(condition, timeout, step=0.01):
    """Polls until condition() is true; returns its value or None on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value or None
        time.sleep(step)


def wineserver_pid(prefix):
    """The wineserver serving a prefix, found by the prefix in its environment."""
    for proc in Path("/proc").glob("[0-9]*"):
        try:
            if b"wineserver" not in (proc / "cmdline").read_bytes():
                continue
            if b"WINEPREFIX=%s\0" % str(prefix).encode() in (proc / "environ").read_bytes():
                return int(proc.name)
        except OSError:
            continue
    return None


def cpu_seconds(pid):
    """User plus system CPU time of a process, in seconds."""
    fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

"""Bad input to the real exe: a device that never answers, an endless file, a
file that grows while it is read, two copies started at the same instant and
a loop that the drive refuses. In each, the program ends with exit code 0 on
the quit command and leaves no atom. Waits are bounded far beyond what a slow
machine needs; the figures go to the closing note, never into a verdict."""

import ctypes
import ctypes.util
import os
import select
import threading
import time
from pathlib import Path

import pytest

import vdrive
import winelab

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "badinput"
QUIT_BOUND = 30     # seconds from the quit command to the exit: a hang shows as a timeout
LOADED_BOUND = 30   # seconds from the start to the handled open-link request
DOUBLE_STARTS = 20


def _loaded(lab, proc, path):
    """Waits until the program has handled its open-link request (its atom
    is deleted after loading returns) and is still running."""
    ok = winelab.wait_for(lambda: proc.poll() is not None or
                          (lab.window_exists() and lab.probe("atom", path)["atom"] == "0"),
                          LOADED_BOUND, step=0.1)
    assert ok and proc.poll() is None, "%s: not loaded, or ended (exit %r)" % (path, proc.poll())


def _quit(lab, proc, what, figures):
    """The quit command; the seconds until the exit go to the figures."""
    assert lab.send("post", 4, 0) == 0, "%s: the quit command found no window" % what
    t0 = time.monotonic()
    code = lab.wait(proc, QUIT_BOUND, "%s: pelavo.exe after the quit" % what)
    seconds = time.monotonic() - t0
    figures["%s: quit to exit" % what] = "%.2f s" % seconds
    assert code == 0, what
    assert not lab.window_exists(), what
    return seconds


def _run_to_quit(lab, path, what, figures):
    """pelavo.exe started on path, loaded, quit; no atom left."""
    proc = lab.start(lab.pelavo, path)
    _loaded(lab, proc, path)
    _quit(lab, proc, what, figures)
    assert lab.probe("atom", path)["atom"] == "0", "%s: the atom was left" % what


@pytest.fixture
def com_port(lab):
    with winelab.silent_com_port(lab.env["WINEPREFIX"]) as port:
        yield port


@pytest.mark.parametrize("handed_over", [False, True], ids=["own_start", "handed_over"])
def test_device_that_never_answers_is_not_read(lab, com_port, handed_over, figures):
    what = "COM9 %s" % ("handed over" if handed_over else "as the own path")
    if not handed_over:
        return _run_to_quit(lab, com_port, what, figures)
    running = lab.start(lab.pelavo)  # no path: no wait, its window stays shown
    assert winelab.wait_for(lab.window_exists, LOADED_BOUND, step=0.1)
    assert lab.wait(lab.start(lab.pelavo, com_port), QUIT_BOUND, "the second start") == 0
    assert winelab.wait_for(lambda: lab.probe("atom", com_port)["atom"] == "0", LOADED_BOUND,
                            step=0.1), "the running copy did not get through the hand-off"
    _quit(lab, running, what, figures)


def test_endless_file_is_not_read(lab, figures):
    _run_to_quit(lab, r"Z:\dev\zero", "Z:\\dev\\zero", figures)


class _Opened:
    """Tells when a file is next opened, by inotify (IN_OPEN)."""

    IN_OPEN = 0x20

    def __init__(self, path):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, str(path).encode(), self.IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify on %s" % path)

    def wait(self, stop, timeout):
        deadline = time.monotonic() + timeout
        while not stop.is_set() and time.monotonic() < deadline:
            if select.select([self.fd], [], [], 0.05)[0]:
                return True
        return False

    def close(self):
        os.close(self.fd)


def test_file_that_grows_while_it_is_read_is_read_to_its_size_at_the_open(lab, figures):
    """8 MiB when the program opens it, and from that moment on 8 MiB more
    every 5 ms (sparse: zeros, no disk), far faster than anything reads it."""
    WORK.mkdir(parents=True, exist_ok=True)
    grown = WORK / "growing.link"
    grown.write_text("[commands]\nwait\n")
    os.truncate(grown, 8 << 20)
    path = vdrive.windows_path(grown)
    opened = _Opened(grown)
    stop = threading.Event()
    started = []

    def grow():
        if not opened.wait(stop, LOADED_BOUND):
            return
        started.append(time.monotonic())
        size = grown.stat().st_size
        while not stop.wait(0.005) and size < 1 << 36:
            size += 8 << 20
            os.truncate(grown, size)

    grower = threading.Thread(target=grow)
    grower.start()
    proc = lab.start(lab.pelavo, path)
    try:
        _loaded(lab, proc, path)
        assert started, "the program never opened the file"
        _quit(lab, proc, "a growing file", figures)
        figures["a growing file: size at the quit"] = "%d MiB" % (grown.stat().st_size >> 20)
    finally:
        stop.set()
        grower.join()
        opened.close()
        grown.unlink(missing_ok=True)
    assert lab.probe("atom", path)["atom"] == "0"


def test_two_copies_started_at_the_same_instant_give_one_window(lab, figures):
    """Twenty times two starts at once, without a path (no start-up wait):
    one of them hands off and ends, the other runs with the one window."""
    handoffs = []
    for round_ in range(DOUBLE_STARTS):
        pair = [lab.start(lab.pelavo), lab.start(lab.pelavo)]
        t0 = time.monotonic()
        ended = winelab.wait_for(lambda: [p for p in pair if p.poll() is not None], QUIT_BOUND,
                                 step=0.01)
        handoffs.append(time.monotonic() - t0)
        assert ended and len(ended) == 1, "round %d: %d copies ended" % (round_, len(ended or []))
        assert ended[0].returncode == 0, "round %d" % round_
        [running] = [p for p in pair if p.poll() is None]
        assert winelab.wait_for(lab.window_exists, LOADED_BOUND, step=0.05), "round %d" % round_
        assert lab.probe("state")["count"] == "1", "round %d: two windows" % round_
        _quit(lab, running, "double start", {})
    handoffs.sort()
    figures["double start: start to the hand-off's exit (median, max)"] = "%.0f ms, %.0f ms" % (
        1000 * handoffs[len(handoffs) // 2], 1000 * handoffs[-1])


# (link file, disc, whether the loop ends at the refusal)
REFUSED_LOOPS = {
    "out_of_range": ("[commands]\nloop 4 0 0 0 4 0 1 0\n", vdrive.SEA_DISC, True),
    "no_disc": ("[commands]\nloop 1 0 0 0 1 0 1 0\n", "none", False),
}


@pytest.mark.parametrize("name", sorted(REFUSED_LOOPS))
def test_refused_loop_sends_no_more_plays_than_seconds_pass(lab, name, figures):
    """Counted in the drive's log: from the first play to the last request
    before the quit, at most one play a second (and one only, when the drive
    refuses the stretch as out of range)."""
    text, disc, ends = REFUSED_LOOPS[name]
    WORK.mkdir(parents=True, exist_ok=True)
    link, log = WORK / ("%s.link" % name), WORK / ("%s.jsonl" % name)
    link.write_text(text)
    log.unlink(missing_ok=True)
    path = vdrive.windows_path(link)
    proc = lab.start(lab.pelavo, path, env=vdrive.drive_env(lab.env, disc, log))
    _loaded(lab, proc, path)
    time.sleep(5)  # the loop has its time to hammer the drive, or not
    _quit(lab, proc, "refused loop (%s)" % name, figures)
    requests, total = vdrive.read_log(log)
    plays = vdrive.plays(log)
    assert plays, "the loop never asked the drive"
    first, last = plays[0]["ms"], requests[-1]["ms"]
    seconds = (last - first) / 1000
    figures["refused loop (%s): plays, seconds from the first to the last request" % name] = \
        "%d in %.1f s (%d requests)" % (len(plays), seconds, total)
    assert all(p["result"] != 0 for p in plays), plays[:3]
    if ends:
        assert len(plays) == 1, "%d plays of a stretch the drive refused as out of range" % len(plays)
    else:
        # A count of retries, not a speed: the program asks again at most
        # once a second, and the seconds are the drive log's own, so a slow
        # machine gives more of them and fewer plays a second, never more.
        assert len(plays) <= seconds + 1, \
            "%d plays in %.1f s of the drive's log: the refused loop is asked again more " \
            "than once a second" % (len(plays), seconds)
    assert lab.probe("atom", path)["atom"] == "0"

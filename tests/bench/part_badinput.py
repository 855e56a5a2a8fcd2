"""pelavo.exe under Wine on bad input, on a lab of the bench's own:

- quit after a device: a running copy is handed a COM port whose line never
  answers (a pseudo-terminal the bench holds open); from the quit command to
  the exit, against the same after a hand-off of a missing file;
- a loop the drive refuses: its plays a second in the drive's log with no
  disc in the drive (asked again once a second at most), and the plays of a
  loop whose stretch lies outside the disc (one, and the loop ends)."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))

import vdrive  # noqa: E402
import winelab  # noqa: E402
from figure import Figure  # noqa: E402

LOOP_SECONDS = 3
BOUND = 30  # seconds: a wait no run reaches unless the program hangs


def _quit_seconds(lab, proc):
    # From before the sender starts: the program may well have ended by the
    # time Wine's sender returns, which would leave nothing to time.
    t0 = time.monotonic()
    lab.send("post", 4, 0)
    if lab.wait(proc, BOUND, "pelavo.exe after the quit") != 0:
        raise RuntimeError("pelavo.exe did not end with 0 on the quit command")
    return time.monotonic() - t0


def _after_handoff(lab, path):
    running = lab.start(lab.pelavo)  # no path: no start-up wait
    if not winelab.wait_for(lab.window_exists, BOUND, step=0.05):
        raise RuntimeError("no window")
    if lab.wait(lab.start(lab.pelavo, path), BOUND, "the hand-off of %s" % path) != 0:
        raise RuntimeError("the hand-off of %s failed" % path)
    if not winelab.wait_for(lambda: lab.probe("atom", path)["atom"] == "0", BOUND, step=0.05):
        raise RuntimeError("%s: the running copy hangs in its load" % path)
    return _quit_seconds(lab, running)


def _device_pairs(lab, runs):
    device, missing = [], []
    with winelab.silent_com_port(lab.env["WINEPREFIX"]) as port:
        for i in range(runs):
            for times, path in ((device, port), (missing, r"C:\pelavo-bench\missing-%d.lnk" % i)):
                times.append(_after_handoff(lab, path))
    return device, missing


def _loop_plays(lab, work, text, disc):
    """Plays of the loop, and the seconds from its first play to its last."""
    link, log = work / "loop.link", work / "loop.jsonl"
    link.write_text(text)
    log.unlink(missing_ok=True)
    path = vdrive.windows_path(link)
    proc = lab.start(lab.pelavo, path, env=vdrive.drive_env(lab.env, disc, log))
    if not winelab.wait_for(lambda: lab.window_exists() and lab.probe("atom", path)["atom"] == "0",
                            BOUND, step=0.1):
        raise RuntimeError("the loop's file was not loaded")
    time.sleep(LOOP_SECONDS)
    _quit_seconds(lab, proc)
    plays = [entry["ms"] for entry in vdrive.plays(log)]
    return len(plays), (plays[-1] - plays[0]) / 1000 if plays else 0


def figures(bench):
    runs = bench.runs
    bench.say("bringing up Xvfb and a Wine prefix")
    lab = winelab.bring_up(bench.work, bench.win32)
    try:
        out = []
        bench.say("quit after a device handed over, %d pairs" % runs)
        device, missing = _device_pairs(lab, runs)
        out.append(Figure("Wine: quit to exit after a COM port that never answers, against after "
                          "a missing file", device, missing, "s", "<= 2"))
        bench.say("a loop with no disc, %d runs of %d s" % (runs, LOOP_SECONDS))
        rates = []
        for _ in range(runs):
            plays, seconds = _loop_plays(lab, bench.work, "[commands]\nloop 1 0 0 0 1 0 1 0\n",
                                         "none")
            rates.append((plays - 1) / seconds if seconds else float(plays))
        out.append(Figure("Wine: plays a second of a loop refused for want of a disc (after "
                          "its first)", rates, None, "", "<= 1"))
        bench.say("a loop outside the disc, %d runs of %d s" % (runs, LOOP_SECONDS))
        counts = [_loop_plays(lab, bench.work, "[commands]\nloop 4 0 0 0 4 0 1 0\n",
                              vdrive.SEA_DISC)[0] for _ in range(runs)]
        out.append(Figure("Wine: plays of a loop refused as out of range", counts, None, "",
                          "== 1"))
        return out
    finally:
        lab.shut_down()

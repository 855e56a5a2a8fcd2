"""pelavo.exe under Wine, on a lab of the bench's own (tests/wine/winelab.py):

- start-up to picture: from starting the process to its picture on screen,
  against the baseline exe (one window, one bitmap, built the same way);
- hand-off: a second start with a path, start to exit, against the
  baseline's start and exit;
- idle CPU: the main loop's CPU time over a second of wall time (it polls
  without sleeping, so it should keep a good share of a core);
- time off simwin: the examples played on the virtual CD drive, each
  request's time against the same run on simwin (the simulated clock is the
  reference), the largest offset of the run.

Runs of pelavo and of its baseline alternate, so a slow spell of the machine
falls on both."""

import concurrent.futures
import os
import sys
import time
from pathlib import Path

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))

import vdrive  # noqa: E402
import winelab  # noqa: E402
from figure import Figure  # noqa: E402
from vdrive import Case  # noqa: E402

IDLE_WINDOW_S = 1.0
OFFSET_ROUNDS = 3  # the playback runs are long: at most this many of each


def _startup_pairs(lab, picture, runs):
    pelavo, baseline = [], []
    plan = [(pelavo, lab.pelavo, winelab.CLASS_NAME),
            (baseline, lab.baseline, winelab.BASELINE_CLASS)]
    for i in range(runs + 1):
        for times, exe, window_class in plan if i % 2 else reversed(plan):
            proc, seconds = lab.start_shown(exe, picture)
            if lab.close_shown(proc, picture, window_class) != 0:
                raise RuntimeError("%s did not end with 0 on the quit command" % exe.name)
            if i:  # the first round warms the caches up
                times.append(seconds)
    return pelavo, baseline


def _handoff_pairs(lab, picture, runs):
    pelavo, baseline = [], []
    running, _ = lab.start_shown(lab.pelavo, picture)
    for i in range(runs + 1):
        for times in (pelavo, baseline) if i % 2 else (baseline, pelavo):
            exe, arg = ((lab.pelavo, r"C:\pelavo-bench\handoff-%d.lnk" % i) if times is pelavo
                        else (lab.baseline, "exit"))
            t0 = time.monotonic()
            code = lab.wait(lab.start(exe, arg), 60, "%s %s" % (exe.name, arg))
            if i:
                times.append(time.monotonic() - t0)
            if code != 0:
                raise RuntimeError("%s %s ended with %d" % (exe.name, arg, code))
    if lab.probe("state")["count"] != "1":
        raise RuntimeError("the hand-offs left more than one window")
    lab.close_shown(running, picture)
    return pelavo, baseline


def _idle_cpu(lab, picture, runs):
    """CPU seconds of pelavo.exe and of its wineserver over each window of wall time."""
    proc, _ = lab.start_shown(lab.pelavo, picture)
    server = winelab.wineserver_pid(lab.env["WINEPREFIX"])
    cpu, server_cpu, wall = [], [], []
    for _ in range(runs):
        before, server_before, t0 = (winelab.cpu_seconds(proc.pid),
                                     winelab.cpu_seconds(server) if server else 0, time.monotonic())
        time.sleep(IDLE_WINDOW_S)
        wall.append(time.monotonic() - t0)
        cpu.append(winelab.cpu_seconds(proc.pid) - before)
        server_cpu.append(winelab.cpu_seconds(server) - server_before if server else 0)
    lab.close_shown(proc, picture)
    return cpu, server_cpu, wall


def _offset_cases():
    examples = Path(HERE).parent.parent / "examples"
    sea, voyage, harbour = (examples / n for n in ("sea.link", "voyage.link", "harbour.link"))
    return [
        Case("sea", sea, vdrive.SEA_DISC, [(9000, "quit")]),  # its loop from 7 s
        Case("handoff", voyage, vdrive.VOYAGE_DISC, [(5000, "start", harbour), (15000, "quit")]),
        Case("frame_less", sea, "0:04.00,0:04.00,0:02.04", [(3000, "quit")]),  # refused
    ]


def _offset_run(template, lab, win32_dir, case, folder, simlog):
    bench = vdrive.Bench(template, folder, lab.xvfb.display, win32_dir)
    try:
        real = vdrive.play(bench, case)
    finally:
        bench.close()
    log, code, events = vdrive.simulate(simlog, case)
    simulated = vdrive.fold(vdrive.reaching_a_device(log))
    folded = vdrive.fold(real.log)
    if vdrive.differences(folded, simulated):
        raise RuntimeError("%s: Wine's requests are not simwin's (make test shows where)" % case.name)
    off, _ = vdrive.time_offset(folded, real.event_ms, simulated, events)
    return abs(off)  # ms


def _offsets(bench, lab, rounds):
    simlog = bench.build / "tests" / "simlog"
    if not simlog.exists():
        raise RuntimeError("%s is missing: build the bench preset" % simlog)
    template = bench.work / "template"
    vdrive.make_template(template, lab.xvfb.display, bench.win32)
    cases = _offset_cases()
    found = {c.name: [] for c in cases}
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        for r in range(rounds):
            bench.say("playback round %d of %d: %s side by side"
                      % (r + 1, rounds, ", ".join(c.name for c in cases)))
            futures = {c.name: pool.submit(_offset_run, template, lab, bench.win32, c,
                                           bench.work / c.name, simlog) for c in cases}
            for name, f in futures.items():
                found[name].append(f.result())
    return found


def figures(bench):
    """Yields each figure as it is measured, so that a cut run keeps it."""
    runs = bench.runs
    bench.say("bringing up Xvfb and a Wine prefix")
    lab = winelab.bring_up(bench.work, bench.win32)
    try:
        picture = winelab.load_bmp(winelab.picture_file(bench.source / "res" / "pelavo.rc"))
        bench.say("start-up to picture, %d pairs" % runs)
        pelavo, baseline = _startup_pairs(lab, picture, runs)
        yield Figure("Wine: start-up to picture, against the baseline exe", pelavo, baseline,
                     "s", "<= 1.2")
        bench.say("hand-off, %d pairs" % runs)
        pelavo, baseline = _handoff_pairs(lab, picture, runs)
        yield Figure("Wine: hand-off start to exit, against the baseline's start and exit",
                     pelavo, baseline, "s", "<= 1.2")
        bench.say("idle CPU, %d windows of %.0f s" % (runs, IDLE_WINDOW_S))
        cpu, server_cpu, wall = _idle_cpu(lab, picture, runs)
        yield Figure("Wine: idle main loop's CPU time, against the wall time", cpu, wall,
                     "s", ">= 0.25")
        yield Figure("Wine: its wineserver's CPU time, against the wall time", server_cpu,
                     wall, "s")
        rounds = min(runs, OFFSET_ROUNDS)
        for name, offsets in _offsets(bench, lab, rounds).items():
            yield Figure("Wine: %s played, largest time off simwin" % name,
                         offsets, None, "ms", "<= 200")
    finally:
        lab.shut_down()

"""The driver's sound under Wine, through a PulseAudio daemon of the bench's
own (null sink, recorded with parec), on generated rips whose samples say
where they are (tests/wine/soundlab.py):

- a long play with pelavo.exe's loop
  polling the drive all the while, recorded, twice: on an otherwise idle
  bench and beside a load of its own (a busy process a core,
  BENCH_SOUND_LOAD of them, all the cores by default). For each, the gaps
  of 1 ms or more in the recording, their total and the longest, the places
  where the disc's samples do not go on from the one before, beside the
  times the worker's own queue ran dry (what the driver can see); and the
  worker's CPU time against the wall time (a small share of a core). Beside
  the load once more with the server's buffer that winepulse asks for
  itself (30 ms, tests/wine/pulse.py), shown as the reference: its gaps are
  the server's underruns, which its log (at info level, in the run's
  pulse/ folder) and the recording show, and which the worker cannot see.
  A minute each by default; BENCH_LONG_SOUND=1 (make bench BENCH_LONG_SOUND=1)
  plays BENCH_SOUND_MINUTES (10 by default) each, half an hour in all;
- a pause: from the pause request to silence in the recording, and from a
  play request to its first sound there, each against the recording's clock
  (parec's start), so a few ms of the recorder's own start are in both;
- a wait: from the last sample of a waited-for stretch to the first of the
  next in the recording (goal under 100 ms);
- a wait and the quit across a server stalled for 3 s, and across one
  killed and started again, each against the same run with no outage."""

import contextlib
import os
import subprocess
import sys
from pathlib import Path

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))

import pulse  # noqa: E402
import soundlab  # noqa: E402
import vdrive  # noqa: E402
import winelab  # noqa: E402
from figure import Figure  # noqa: E402

SHORT = """[commands]
play 1 0 0 0 1 0 2 0
wait
play 2 0 0 0 2 0 2 0
delay 60
pause
delay 60
stop
"""


def _long_link(minutes):
    return "[commands]\nplay 1 0 0 0 1 %d 0 0\nwait\n" % minutes


# Track 1 to 0:09, then a second of track 2, the server stalled from 2 s to
# 5 s, or killed at 2 s and started again at 3 s, or left alone as the
# reference: the quit at 12 s of each.
OUTAGE = "[commands]\nplay 1 0 0 0 1 0 9 0\nwait\nplay 2 0 0 0 2 0 1 0\nwait\n"
OUTAGES = (("a 3 s server stall", [(2000, "freeze"), (5000, "thaw")]),
           ("a server restart", [(2000, "kill"), (3000, "restart")]))
OUTAGE_QUIT_MS = 12000


def _run(bench, template, lab, disc, name, text, quit_ms, record, log_level="notice",
         latency_ms=pulse.LATENCY_MS, events=()):
    folder = bench.work / name
    folder.mkdir(parents=True, exist_ok=True)
    link = folder / ("%s.link" % name)
    link.write_text(text)
    box = vdrive.Bench(template, folder, lab.xvfb.display, bench.win32)
    server = pulse.Pulse(folder / "pulse", log_level, latency_ms).start()
    try:
        return soundlab.run(box, link, disc, server, [*events, (quit_ms, "quit")], name=name,
                            record=record, timeout=120)
    finally:
        box.close()
        server.stop()


@contextlib.contextmanager
def _load(count):
    """`count` processes that keep a core busy each, ended by their pids."""
    procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]
    try:
        yield
    finally:
        for proc in procs:
            winelab.end(proc)


def _long_figures(bench, heard, label, ours):
    """The gaps of a long play. `ours`: with the harness's server buffer, whose
    gaps are to be 0; else only shown, as the reference of what it mends."""
    note = soundlab.figures_note(heard.notes)
    if note is None or heard.exit_code != 0:
        raise RuntimeError("the long play (%s) did not end cleanly (exit %r)" % (label,
                                                                               heard.exit_code))
    found = soundlab.gaps(bench.discgen, heard.recording)
    ms = 1000 / soundlab.RATE
    goal = "== 0" if ours else ""
    heard_figures = [
        Figure("Sound, %s: gaps of 1 ms or more in the recording" % label, [found.count], None,
               "", goal, note="the worker's queue ran dry %d times; longest gap %.1f ms, "
               "%.1f ms in all; %d samples neither disc nor silence" % (
                   note["queue_ran_dry"], found.longest * ms, found.total * ms, found.foreign)),
        Figure("Sound, %s: places the recording loses or repeats samples" % label, [found.jumps],
               None, "", goal),
    ]
    if not ours:
        return heard_figures
    return heard_figures + [
        Figure("Sound, %s: the worker's queue ran dry" % label, [note["queue_ran_dry"]], None, "",
               "== 0"),
        Figure("Sound, %s: the worker's CPU time, against the wall time" % label,
               [note["worker_cpu_ms"] / 1000], [note["worker_ms"] / 1000], "s", "<= 0.05"),
    ]


def _short_figures(bench, heard):
    """Pause to silence, play to sound, and the wait's gap, in seconds."""
    runs = soundlab.disc_runs(bench.discgen, heard.recording)
    if len(runs) != 2:
        raise RuntimeError("the recording holds %d stretches, not 2" % len(runs))
    plays = [e for e in heard.log if e["msg"] == vdrive.MSG["play"]]
    pause = next(e for e in heard.log if e["msg"] == vdrive.MSG["pause"])

    def heard_at(sample):
        return heard.recording_started + sample / soundlab.RATE

    to_sound = heard_at(runs[0].at) - heard.moment(plays[0]["ms"])
    to_silence = heard_at(runs[1].at + runs[1].count) - heard.moment(pause["ms"])
    gap = (runs[1].at - (runs[0].at + runs[0].count)) / soundlab.RATE
    return to_sound, to_silence, gap


def _waited(heard):
    """From the first play to the next, in s: the 9 s wait and how late it ended."""
    plays = [e for e in heard.log if e["msg"] == vdrive.MSG["play"]]
    if len(plays) != 2:
        raise RuntimeError("the wait did not end in one play: %s" % plays)
    return (plays[1]["ms"] - plays[0]["ms"]) / 1000


def _outage_run(bench, template, lab, disc, name, events):
    heard = _run(bench, template, lab, disc, name, OUTAGE, OUTAGE_QUIT_MS, False, events=events)
    if heard.exit_code != 0:
        raise RuntimeError("%s: pelavo.exe ended with %s" % (name, heard.exit_code))
    return heard


def _outage_figures(bench, template, lab):
    """The wait and the quit across a sound server's outage, against the same
    run with none: the drive's clock goes on while the device is gone, and no
    wait on the program's thread outlasts its short bound."""
    disc = soundlab.make_disc(bench.discgen, bench.work / "outage", "0:10.00,0:04.00")
    plain = []
    hit = {label: [] for label, _ in OUTAGES}
    for r in range(bench.runs):
        bench.say("a wait and a quit across a server stall, a restart and neither, run %d of %d" % (
            r + 1, bench.runs))
        plain.append(_outage_run(bench, template, lab, disc, "plain%d" % r, ()))
        for n, (label, events) in enumerate(OUTAGES):
            hit[label].append(_outage_run(bench, template, lab, disc, "outage%d-%d" % (n, r),
                                          events))
    out = []
    for label, runs in hit.items():
        out.append(Figure("Sound: a 9 s wait across %s, against one with none" % label,
                          [_waited(h) for h in runs], [_waited(h) for h in plain], "s",
                          "<= 1.05", note="a clock that stood still through the outage: about 1.25"))
        out.append(Figure("Sound: the quit after %s, against one with none" % label,
                          [h.quit_seconds for h in runs], [h.quit_seconds for h in plain], "s",
                          "<= 10", note="a wait on the program's thread is bounded at 150 ms"))
    return out


def _minutes():
    """The long plays' length: a minute unless the long plays are asked for."""
    if os.environ.get("BENCH_LONG_SOUND", "") not in ("", "0"):
        return int(os.environ.get("BENCH_SOUND_MINUTES", 10))
    return 1


def _long_plays(bench, template, lab, minutes):
    """The long plays' figures, idle, under load and with winepulse's buffer."""
    bench.say("generating a %d-minute rip" % (minutes + 1))
    long_disc = soundlab.make_disc(bench.discgen, bench.work / "long", "%d:00.00" % (minutes + 1))
    load = int(os.environ.get("BENCH_SOUND_LOAD", os.cpu_count()))
    beside = "beside %d busy processes" % load
    for label, busy, latency in (("idle", 0, pulse.LATENCY_MS), (beside, load, pulse.LATENCY_MS),
                                 (beside + ", winepulse's own 30 ms server buffer", load, None)):
        bench.say("a %d-minute play with the program's loop polling, recorded, %s" % (
            minutes, label))
        with _load(busy):
            heard = _run(bench, template, lab, long_disc, "long-%d-%s" % (busy, latency),
                         _long_link(minutes), (minutes * 60 + 8) * 1000, True, "info", latency)
        yield from _long_figures(bench, heard, "%d-minute play, %s" % (minutes, label),
                                 latency is not None)


def _pause_and_wait(bench, template, lab):
    short_disc = soundlab.make_disc(bench.discgen, bench.work / "short", "0:04.00,0:04.00")
    to_sound, to_silence, gaps = [], [], []
    for r in range(bench.runs):
        bench.say("pause and wait, run %d of %d" % (r + 1, bench.runs))
        heard = _run(bench, template, lab, short_disc, "short%d" % r, SHORT, 9000, True)
        a, b, c = _short_figures(bench, heard)
        to_sound.append(1000 * a)
        to_silence.append(1000 * b)
        gaps.append(1000 * c)
    yield Figure("Sound: a play request to its first sound in the recording",
                 to_sound, None, "ms", "<= 200")
    yield Figure("Sound: a pause request to silence in the recording",
                 to_silence, None, "ms", "<= 107", note="one buffer is 107 ms")
    yield Figure("Sound: a waited-for stretch's last sample to the next one's first",
                 gaps, None, "ms", "<= 100")


def figures(bench):
    """Yields each figure as it is measured, so that a cut run keeps it."""
    bench.discgen = bench.build / "tools" / "discgen" / "discgen"
    if not bench.discgen.exists():
        raise RuntimeError("%s is missing: build the bench preset" % bench.discgen)
    bench.say("bringing up Xvfb and a Wine prefix")
    lab = winelab.bring_up(bench.work, bench.win32)
    try:
        template = bench.work / "template"
        vdrive.make_template(template, lab.xvfb.display, bench.win32)
        yield from _long_plays(bench, template, lab, _minutes())
        yield from _pause_and_wait(bench, template, lab)
        yield from _outage_figures(bench, template, lab)
    finally:
        lab.shut_down()

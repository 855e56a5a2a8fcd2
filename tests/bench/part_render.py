"""linkcheck --render on generated discs (discgen in the bench tree):

- render against cat: `linkcheck --play --image disc.cue --render OUT` of a
  link file that plays a 74-minute disc whole, against `cat` of its image to
  /dev/null, in the same round; OUT is /dev/null too, so both read the image
  once and write nowhere. The run simulates the program's whole 74 minutes
  on the virtual clock, jumping over the passes of its main loop that repeat
  (bench_render measures the renderer on its own);
- a loop run against a short one: `linkcheck --play` of a file whose loop
  never ends, for 74 minutes against the same for 1 minute: the cost of a
  run follows its events, not its length;
- peak memory: the largest resident set of the render of a 74-minute image
  against that of a 10-minute one (a render streams: it should not grow).

The rounds alternate the order of the runs, so a slow spell of the machine
falls on both sides."""

import os
import subprocess
import threading
import time

from figure import Figure

LINK = "[commands]\nplay 1 0 0 0 0 0 0 0\nwait\n"
LOOP = "[commands]\nloop 1 0 0 0 1 0 20 0\n"


def _disc(bench, minutes):
    stem = bench.work / ("disc%d" % minutes)
    if not (bench.work / ("disc%d.bin" % minutes)).exists():
        bench.say("generating a %d-minute disc" % minutes)
        subprocess.run([str(bench.build / "tools" / "discgen" / "discgen"), "--tracks",
                        "%d:00.00" % minutes, str(stem)], check=True, stdout=subprocess.DEVNULL)
    return stem


def _peak_kib(pid):
    """The largest resident set (KiB) of a running process so far, or None once it has
    ended. Read from /proc: the rusage of a child counts the memory of the process that
    forked it too (the bench's Python), which is larger than a render's."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def _timed(args, codes=(0,)):
    """Wall time and peak resident set (KiB) of one program run that ends with
    one of codes."""
    t0 = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak, ended = [0], threading.Event()

    def sample():  # a streaming run's peak is reached early and held
        while not ended.wait(0.01):
            peak[0] = max(peak[0], _peak_kib(proc.pid) or 0)

    sampler = threading.Thread(target=sample)
    sampler.start()
    _, status, _ = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - t0
    ended.set()
    sampler.join()
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode not in codes:
        raise RuntimeError("%s ended with %d: %s" % (" ".join(args), proc.returncode, err[-400:]))
    return seconds, peak[0]


def timed_rounds(bench, steps):
    """Runs each (name, args) of steps once a round, in turn forwards and
    backwards so that no command always runs first; gives each name's
    (seconds, peak KiB) of every round. A step (name, args, codes) may end
    with any of those exit codes."""
    runs = {step[0]: [] for step in steps}
    for i in range(bench.runs):
        bench.say("round %d of %d" % (i + 1, bench.runs))
        for name, args, *codes in steps if i % 2 else reversed(steps):
            runs[name].append(_timed(args, *codes))
    return runs


def median_mib(kib):
    return "%.1f MiB" % (sorted(kib)[len(kib) // 2] / 1024)


def figures(bench):
    linkcheck = str(bench.build / "tools" / "linkcheck" / "linkcheck")
    link = bench.work / "whole.link"
    link.write_text(LINK)
    long_disc, short_disc = _disc(bench, 74), _disc(bench, 10)
    limit = ["--for", "4600"]

    def render(stem):
        return [linkcheck, "-q", "--play", "--image", "%s.cue" % stem, "--render", "/dev/null"] + \
            limit + [str(link)]

    def play(stem):
        return [linkcheck, "-q", "--play", "--image", "%s.cue" % stem] + limit + [str(link)]

    loop = bench.work / "loop.link"
    loop.write_text(LOOP)

    def looped(seconds):
        return [linkcheck, "-q", "--play", "--disc", "74:00.00", "--for", str(seconds), str(loop)]

    cat = ["cat", "%s.bin" % long_disc]
    subprocess.run(cat, stdout=subprocess.DEVNULL, check=True)  # the image in the page cache
    runs = timed_rounds(bench, [("render", render(long_disc)), ("play", play(long_disc)),
                                ("cat", cat), ("short", render(short_disc)),
                                # A loop's run ends at its limit: exit 3.
                                ("loop74", looped(74 * 60), (3,)), ("loop1", looped(60), (3,))])
    rendered = [seconds for seconds, _ in runs["render"]]
    peak_long = [peak for _, peak in runs["render"]]
    plain = [seconds for seconds, _ in runs["play"]]
    read = [seconds for seconds, _ in runs["cat"]]
    peak_short = [peak for _, peak in runs["short"]]
    return [
        Figure("linkcheck --render of a 74-min image / cat of it", rendered, read, "s", "<= 3",
               note="the whole run: the program's 74 minutes simulated, the clock jumping "
                    "over passes that repeat; the goal of 1.5 is the renderer's own "
                    "(bench_render)"),
        Figure("the same --play without --render / cat", plain, read, "s",
               note="the simulation alone"),
        Figure("linkcheck --play of a loop for 74 min / the same for 1 min",
               [seconds for seconds, _ in runs["loop74"]],
               [seconds for seconds, _ in runs["loop1"]], "s", "<= 3",
               note="the run's cost follows its events, not its length"),
        Figure("peak memory of the render, 74-min / 10-min image", peak_long, peak_short, "",
               "<= 1.1",
               note="74 min: %s; 10 min: %s" % (median_mib(peak_long), median_mib(peak_short))),
    ]

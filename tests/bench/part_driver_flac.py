"""The driver's FLAC decoding: the drive library of the i686 build (libFLAC
cross-built, as the driver links it) reading a FLAC image whole under Wine,
8 frames at a time as the sound worker reads (tests/wine/flacread.cpp):

- decode cost: its own time for a 74-minute FLAC image against `flac -d -c`
  of the same file to /dev/null on the host, in the same round;
- peak memory: its peak working set reading the 74-minute image against the
  10-minute one (the reader holds one block: it should not grow).

The FLAC discs are part_flac's; the prefix is one of the part's own."""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))

import vdrive  # noqa: E402
import winelab  # noqa: E402
from figure import Figure  # noqa: E402
from part_flac import _disc  # noqa: E402
from part_render import median_mib  # noqa: E402


def _read(env, reader, flac):
    """(seconds, peak KiB) of the reader on one image."""
    r = subprocess.run(["wine", str(reader), vdrive.windows_path(flac)], env=env,
                       capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        raise RuntimeError("flacread %s: exit %d: %s" % (flac, r.returncode, r.stderr))
    said = dict(line.split() for line in r.stdout.splitlines() if line.strip())
    return float(said["seconds"]), int(said["peak_kib"])


def _tool(flac):
    started = time.monotonic()
    subprocess.run(["flac", "-d", "-c", "-s", str(flac)], stdout=subprocess.DEVNULL, check=True)
    return time.monotonic() - started


def figures(bench):
    reader = bench.win32 / "tests" / "wine" / "flacread.exe"
    long_disc, short_disc = _disc(bench, 74), _disc(bench, 10)
    prefix = bench.work / "wineprefix"
    env = winelab.wine_env(prefix, "")
    if not (prefix / "system.reg").exists():
        bench.say("setting up a Wine prefix")
        winelab.wineprefix.boot(prefix, env, bench.work / "setup.log")
    try:
        _tool(long_disc)  # the file in the page cache
        decoded, tool, peak_long, peak_short = [], [], [], []
        for i in range(bench.runs):
            bench.say("round %d of %d" % (i + 1, bench.runs))
            steps = [("driver", long_disc), ("tool", None), ("short", short_disc)]
            for name, flac in steps if i % 2 else reversed(steps):
                if name == "tool":
                    tool.append(_tool(long_disc))
                    continue
                seconds, peak = _read(env, reader, flac)
                (decoded if name == "driver" else []).append(seconds)
                (peak_long if name == "driver" else peak_short).append(peak)
    finally:
        winelab.end_wineserver(env)
    return [
        Figure("Wine: the driver's FLAC decoding of a 74-min image / flac -d of it", decoded,
               tool, "s", "<= 2",
               note="i686 libFLAC under Wine, read 8 frames at a time as the sound worker reads"),
        Figure("Wine: peak memory of the driver's FLAC reading, 74-min / 10-min image", peak_long,
               peak_short, "", "<= 1.1",
               note="74 min: %s; 10 min: %s" % (median_mib(peak_long), median_mib(peak_short))),
    ]

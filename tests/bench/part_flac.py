"""linkcheck --render on FLAC images (discgen's tone content, one FLAC file
made by the flac tool at its default level; bench_flac measures the
renderer on its own against the tool):

- the whole run against the tool: `linkcheck --play --image disc.flac
  --render /dev/null` of a link file that plays a 74-minute disc whole,
  against `flac -d -c` of the same file to /dev/null, in the same round; the
  run also simulates the program's 74 minutes (part_render's "--play without
  --render" is that share), so this one is shown without a goal;
- peak memory: the largest resident set of that render against the render
  of a 10-minute FLAC image (the reader holds one block: it should not grow).

The discs are made once into the part's work folder and kept."""

import subprocess

from figure import Figure
from part_render import LINK, median_mib, timed_rounds


def _disc(bench, minutes):
    flac = bench.work / ("disc%d.flac" % minutes)
    if not flac.exists():
        bench.say("generating a %d-minute FLAC disc" % minutes)
        stem = bench.work / ("disc%d" % minutes)
        subprocess.run([str(bench.build / "tools" / "discgen" / "discgen"), "--tracks",
                        "%d:00.00" % minutes, "--format", "wav", "--content", "tone", "--lone",
                        str(stem)], check=True, stdout=subprocess.DEVNULL)
        wav = bench.work / ("disc%d.wav" % minutes)
        subprocess.run(["flac", "-s", "-f", "-o", str(flac), str(wav)], check=True)
        wav.unlink()
    return flac


def figures(bench):
    linkcheck = str(bench.build / "tools" / "linkcheck" / "linkcheck")
    link = bench.work / "whole.link"
    link.write_text(LINK)
    long_disc, short_disc = _disc(bench, 74), _disc(bench, 10)

    def render(flac):
        return [linkcheck, "-q", "--play", "--image", str(flac), "--render", "/dev/null",
                "--for", "4600", str(link)]

    tool = ["flac", "-d", "-c", "-s", str(long_disc)]
    subprocess.run(tool, stdout=subprocess.DEVNULL, check=True)  # the file in the page cache
    runs = timed_rounds(bench, [("render", render(long_disc)), ("tool", tool),
                                ("short", render(short_disc))])
    rendered = [seconds for seconds, _ in runs["render"]]
    peak_long = [peak for _, peak in runs["render"]]
    decoded = [seconds for seconds, _ in runs["tool"]]
    peak_short = [peak for _, peak in runs["short"]]
    return [
        Figure("linkcheck --render of a 74-min FLAC image / flac -d of it", rendered, decoded, "s",
               note="the whole run, the program's 74 minutes simulated too; the goal of 1.2 is "
                    "the renderer's own (bench_flac)"),
        Figure("peak memory of the FLAC render, 74-min / 10-min image", peak_long, peak_short, "",
               "<= 1.1",
               note="74 min: %s; 10 min: %s" % (median_mib(peak_long), median_mib(peak_short))),
    ]

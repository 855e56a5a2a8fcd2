#!/usr/bin/env python3
"""make bench: runs every part of the bench and prints one table of figures.

A part is a module tests/bench/part_<name>.py with a function

    def figures(bench):  # -> list of figure.Figure, or yields them
        ...

that measures its figures `bench.runs` times each, every run beside the
reference it is compared with (see figure.py), and returns them. `bench`
gives the paths (source, build: the bench preset's tree, win32: the win32
build, work: a scratch folder of the part's own) and say() for progress.
A part that raises fails the bench with its error in the table; a figure
fails it only when far off its goal. To add a figure, add it to a part, or
add a part file: run.py finds it by its name.

    tests/bench/run.py [--runs N] [--only NAME...] [--list]

The table also goes to build/bench/figures.txt, the figures as JSON to
build/bench/figures.json, both rewritten as each figure is measured."""

import argparse
import importlib
import json
import os
import sys
import time
import traceback
from dataclasses import asdict
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))

import figure  # noqa: E402


def bench_dir():
    return Path(os.environ.get("PELAVO_BENCH_DIR", ROOT / "build" / "bench"))


class Bench:
    def __init__(self, runs, part):
        self.runs = runs
        self.source = ROOT
        self.build = bench_dir()
        self.win32 = Path(os.environ.get("PELAVO_WIN32_DIR", ROOT / "build" / "win32"))
        self.work = self.build / "work" / part
        self.work.mkdir(parents=True, exist_ok=True)
        self.part = part

    def say(self, text):
        print("[%s] %s" % (self.part, text), flush=True)


def parts():
    return sorted(p.stem[len("part_"):] for p in HERE.glob("part_*.py"))


def write(found):
    """The table and the JSON of the figures measured so far: a run cut short
    keeps what it measured."""
    out = bench_dir()
    text = figure.table(found)
    (out / "figures.txt").write_text(text + "\n")
    (out / "figures.json").write_text(json.dumps([asdict(f) for f in found], indent=1) + "\n")
    return text


def run_part(name, runs, found):
    """Adds the part's figures to found, writing the table as each comes."""
    bench = Bench(runs, name)
    started = time.monotonic()
    try:
        module = importlib.import_module("part_" + name)
        for f in module.figures(bench):
            found.append(f)
            write(found)
    except Exception as e:  # a part that cannot measure fails the bench, with its reason
        traceback.print_exc()
        found.append(figure.failed("%s (the whole part)" % name, "%s: %s" % (type(e).__name__, e)))
        write(found)
    bench.say("done in %.0f s; the figures so far are in %s" % (
        time.monotonic() - started, bench_dir() / "figures.txt"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", 5)),
                    help="runs of each figure (default 5)")
    ap.add_argument("--only", nargs="+", choices=parts(), help="run only these parts")
    ap.add_argument("--list", action="store_true", help="list the parts and end")
    args = ap.parse_args()
    if args.list:
        print("\n".join(parts()))
        return 0
    found = []
    for name in args.only or parts():
        run_part(name, args.runs, found)
    print("\n" + write(found))
    bad = [f.name for f in found if f.fails()]
    if bad:
        print("\nmake bench: FAILED: %s far off its goal or not measured: %s"
              % ("one figure is" if len(bad) == 1 else "%d figures are" % len(bad), "; ".join(bad)))
        return 1
    missed = sum(f.verdict() == "missed" for f in found)
    print("\nmake bench: %d figures, %d off their goal (not far: noise or a real drift, "
          "see the spread)" % (len(found), missed))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Configures and builds one CMake preset with the whole output in a log file,
printing a few progress lines instead: the start, each quarter of the build
steps, the end. A failure prints the build's own report of it (from ninja's
first FAILED line) and names the log.

    scripts/build-progress.py PRESET [JOBS]"""

import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
QUARTERS = (25, 50, 75)
FEW_STEPS = 20  # a build this small shows no quarters
SHOWN_ON_FAILURE = 60  # lines of the failing step's report


def _fail(preset, log, what):
    lines = log.read_text(errors="replace").splitlines()
    first = next((i for i, line in enumerate(lines) if line.startswith("FAILED:")), None)
    shown = lines[first:first + SHOWN_ON_FAILURE] if first is not None else lines[-SHOWN_ON_FAILURE:]
    print("\n".join(shown))
    print("build %s: %s failed; the whole output is in %s" % (preset, what, log))
    return 1


def _steps(line):
    """(done, total) from a ninja progress line "[12/149] ...", else None."""
    if not line.startswith("["):
        return None
    done, slash, rest = line[1:].partition("/")
    total = rest.partition("]")[0]
    return (int(done), int(total)) if slash and done.isdigit() and total.isdigit() else None


def _build(preset, jobs, log):
    """Runs the build with its output to log; prints the quarters as they pass."""
    shown = set()
    with open(log, "a") as out:
        proc = subprocess.Popen(["cmake", "--build", "--preset", preset, "-j", jobs], cwd=ROOT,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in proc.stdout:
            out.write(line)
            steps = _steps(line)
            if steps is None or steps[1] < FEW_STEPS:
                continue
            share = 100 * steps[0] // steps[1]
            for quarter in QUARTERS:
                if share >= quarter and quarter not in shown:
                    shown.add(quarter)
                    print("build %s: %d%% (%d of %d steps)" % (preset, quarter, *steps), flush=True)
        return proc.wait()


def main():
    preset = sys.argv[1]
    jobs = sys.argv[2] if len(sys.argv) > 2 else "6"
    log = ROOT / "build" / ("%s.log" % preset)
    log.parent.mkdir(parents=True, exist_ok=True)
    print("build %s: configuring and building, output in %s" % (preset, log.relative_to(ROOT)),
          flush=True)
    with open(log, "w") as out:
        if subprocess.run(["cmake", "--preset", preset], cwd=ROOT, stdout=out,
                          stderr=subprocess.STDOUT).returncode != 0:
            return _fail(preset, log, "the configure step")
    if _build(preset, jobs, log) != 0:
        return _fail(preset, log, "the build")
    print("build %s: done" % preset)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The Google Benchmark programs of tests/bench (bench_<file> in the bench
preset's tree): each runs with bench.runs repetitions, and its figures are
the ones it names in its JSON context (tests/bench/figures.h): pairs of its
benchmarks, repetition against repetition, or one counter."""

import json
import re
import subprocess

from figure import Figure, failed

SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
FORMULA = re.compile(r"^\s*(?P<value>[\w/:]+?)\s*(?:/\s*(?P<reference>[\w/:]+?)\s*)?"
                  r"(?:(?P<op><=|>=|==)\s*(?P<bound>[-+.\w]+))?\s*$")


def _samples(runs, what):
    """Per repetition, the time in seconds of benchmark `what` or its counter
    ("BM_Name:counter")."""
    name, _, counter = what.partition(":")
    mine = [r for r in runs if r.get("run_type") == "iteration"
            and (r["run_name"] == name or r["run_name"].startswith(name + "/"))]
    if not mine:
        raise ValueError("no benchmark %s ran" % name)
    mine.sort(key=lambda r: r.get("repetition_index", 0))
    if counter:
        if counter not in mine[0]:
            raise ValueError("%s has no counter %s" % (name, counter))
        return [float(r[counter]) for r in mine], ""
    return [r["real_time"] * SCALE[r["time_unit"]] for r in mine], "s"


def _figure(name, formula, runs):
    m = FORMULA.match(formula)
    if not m:
        raise ValueError("figure %r: cannot read %r" % (name, formula))
    values, unit = _samples(runs, m["value"])
    references = None
    if m["reference"]:
        references, _ = _samples(runs, m["reference"])
    goal = "%s %s" % (m["op"], m["bound"]) if m["op"] else ""
    return Figure(name, values, references, unit, goal)


def _program_figures(program, bench):
    out = bench.work / (program.name + ".json")
    bench.say("%s, %d repetitions" % (program.name, bench.runs))
    r = subprocess.run([str(program), "--benchmark_repetitions=%d" % bench.runs,
                        "--benchmark_out=%s" % out, "--benchmark_out_format=json"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=1200)
    if r.returncode != 0:
        raise RuntimeError("%s ended with %d: %s" % (program, r.returncode, r.stderr[-500:]))
    data = json.loads(out.read_text())
    runs = data["benchmarks"]
    errors = ["%s: %s" % (r["run_name"], r["error_message"]) for r in runs if r.get("error_occurred")]
    found = []
    for key, formula in sorted(data["context"].items()):
        numbered = re.match(r"figure \d+: (.*)", key)
        if not numbered:
            continue
        name = numbered[1]
        try:
            found.append(_figure(name, formula, runs))
        except ValueError as e:
            found.append(failed(name, e))
    if errors:
        found.append(failed(program.name, "; ".join(errors)))
    return found


def figures(bench):
    programs = sorted((bench.build / "tests").glob("bench_*"))
    sources = sorted((bench.source / "tests" / "bench").glob("*.cpp"))
    if len(programs) < len(sources):
        raise RuntimeError("%d benchmark programs in %s for %d sources: build the bench preset "
                           "(make bench does)" % (len(programs), bench.build / "tests", len(sources)))
    found = []
    for program in programs:
        found += _program_figures(program, bench)
    return found

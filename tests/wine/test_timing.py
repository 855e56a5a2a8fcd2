"""What pelavo.exe costs under Wine against the baseline, a window program
built the same way with one window and one bitmap: the time from starting the
process to the picture on screen, and a second start's hand-off against the
baseline's start and exit. Runs alternate between the two, so a slow spell of
the machine falls on both; the figures are medians of one harness run."""

import statistics
import time

import pytest

import winelab

RATIO = 1.2
RUNS = 11


def _startup_times(lab, picture, runs):
    times = {"pelavo": [], "baseline": []}
    plan = [("pelavo", lab.pelavo, winelab.CLASS_NAME),
            ("baseline", lab.baseline, winelab.BASELINE_CLASS)]
    for i in range(runs + 1):
        for name, exe, window_class in plan if i % 2 else reversed(plan):
            proc, seconds = lab.start_shown(exe, picture)
            assert lab.close(proc, picture, window_class) == 0, name
            if i:  # the first round warms the caches up
                times[name].append(seconds)
    return times


def _handoff_times(lab, picture, runs):
    times = {"pelavo": [], "baseline": []}
    running, _ = lab.start_shown(lab.pelavo, picture)
    for i in range(runs + 1):
        for name in ("pelavo", "baseline") if i % 2 else ("baseline", "pelavo"):
            exe, arg = ((lab.pelavo, r"C:\pelavo-test\handoff-%d.lnk" % i) if name == "pelavo"
                        else (lab.baseline, "exit"))
            t0 = time.monotonic()
            code = lab.start(exe, arg).wait(20)
            if i:
                times[name].append(time.monotonic() - t0)
            assert code == 0, name
    assert lab.probe("state")["count"] == "1"
    assert lab.close(running, picture) == 0
    return times


def _report(figures, what, times):
    medians = {k: statistics.median(v) for k, v in times.items()}
    ratio = medians["pelavo"] / medians["baseline"]
    figures[what] = "pelavo %.0f ms, baseline %.0f ms (medians of %d), ratio %.2f" % (
        1000 * medians["pelavo"], 1000 * medians["baseline"], len(times["pelavo"]), ratio)
    return ratio


def _spread(figures, what, times):
    for name, values in times.items():
        figures["%s, %s" % (what, name)] = "min %.0f, median %.0f, max %.0f ms" % (
            1000 * min(values), 1000 * statistics.median(values), 1000 * max(values))


def test_startup_to_picture_costs_at_most_a_fifth_more_than_the_baseline(lab, picture, figures):
    ratio = _report(figures, "start-up to picture", _startup_times(lab, picture, RUNS))
    assert ratio <= RATIO


def test_handoff_costs_at_most_a_fifth_more_than_starting_and_exiting(lab, picture, figures):
    ratio = _report(figures, "hand-off, start to exit", _handoff_times(lab, picture, RUNS))
    assert ratio <= RATIO


@pytest.mark.measure
def test_measure_repeatedly(lab, picture, figures):
    startup = _startup_times(lab, picture, 21)
    handoff = _handoff_times(lab, picture, 21)
    _spread(figures, "start-up to picture", startup)
    _spread(figures, "hand-off", handoff)
    assert _report(figures, "start-up to picture", startup) <= RATIO
    assert _report(figures, "hand-off, start to exit", handoff) <= RATIO

"""A figure of the bench: a quantity measured over repeated runs, each run
beside its reference (the same work done a plain way, measured in the same
run), and the goal its ratio to the reference should meet.

A figure with no reference puts its goal on the value itself (a count that
must be 0, an offset in milliseconds). A goal missed is shown; only a figure
far off its goal (FAR times, by default 3) fails the bench, so noise never
does."""

import statistics
from dataclasses import dataclass, field

FAR = 3.0
OPERATORS = ("<=", ">=", "==")


@dataclass
class Figure:
    name: str
    values: list                  # one per run
    references: list = None       # one per run, beside each value; None: no reference
    unit: str = ""                # of value and reference: "s" (shown scaled), "%", "ms", ""
    goal: str = ""                # "<= 1.2", ">= 100", "== 0"; "" shows the figure only
    far: float = FAR              # how far off the goal fails the bench
    note: str = ""                # shown under the table
    error: str = field(default="", repr=False)  # set when the part could not measure it

    def ratios(self):
        if self.references is None:
            return list(self.values)
        return [v / r if r else float("inf") for v, r in zip(self.values, self.references)]

    def measured(self):
        """The median of what the goal is on: the ratio, or the value."""
        return statistics.median(self.ratios()) if self.values else None

    def spread(self):
        """(min, max) of what the goal is on over the runs."""
        r = self.ratios()
        return (min(r), max(r)) if r else (None, None)

    def _goal(self):
        op, _, bound = self.goal.partition(" ")
        if op not in OPERATORS:
            raise ValueError("%s: goal %r is not '<= N', '>= N' or '== N'" % (self.name, self.goal))
        return op, float(bound)

    def verdict(self):
        """"ok", "missed" (off its goal but not far) or "FAR OFF"; "" without a goal."""
        if self.error:
            return "FAILED"
        if not self.goal:
            return ""
        op, bound = self._goal()
        m = self.measured()
        if op == "<=":
            return "ok" if m <= bound else ("FAR OFF" if m > self.far * bound else "missed")
        if op == ">=":
            return "ok" if m >= bound else ("FAR OFF" if m * self.far < bound else "missed")
        if m == bound:
            return "ok"
        if bound == 0 or m == 0:
            return "FAR OFF"  # a count that should be 0, or is 0 and should not: not noise
        far = max(m / bound, bound / m) > self.far
        return "FAR OFF" if far else "missed"

    def fails(self):
        return self.verdict() in ("FAR OFF", "FAILED")


def failed(name, error):
    """The row of a figure, or a whole part, that could not be measured."""
    return Figure(name, [], error=str(error))


def _scaled(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if abs(seconds) >= scale:
            return "%.3g %s" % (seconds / scale, unit)
    return "%.3g ns" % (seconds / 1e-9)


def show(value, unit):
    if value is None:
        return "-"
    if unit == "s":
        return _scaled(value)
    if unit == "%":
        return "%.1f%%" % (100 * value)
    text = ("%d" % value) if float(value).is_integer() else ("%.3g" % value)
    return text + (" " + unit if unit else "")


def _row(f):
    if f.error:
        return [f.name, "-", "-", "-", "-", "0", "", "FAILED"]
    value = statistics.median(f.values)
    ratio_unit = "" if f.references is not None else f.unit
    lo, hi = f.spread()
    return [f.name, show(value, f.unit),
            show(statistics.median(f.references), f.unit) if f.references is not None else "-",
            show(f.measured(), ratio_unit) if f.references is not None else "-",
            "%s..%s" % (show(lo, ratio_unit), show(hi, ratio_unit)),
            str(len(f.values)), f.goal, f.verdict()]


HEADER = ["figure", "value", "reference", "ratio", "spread (min..max)", "runs", "goal", ""]


def table(figures):
    """The figures as one text table, medians over the runs; notes and errors below it."""
    rows = [HEADER] + [_row(f) for f in figures]
    widths = [max(len(r[i]) for r in rows) for i in range(len(HEADER))]
    lines = ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows]
    lines.insert(1, "  ".join("-" * w for w in widths).rstrip())
    for f in figures:
        if f.error:
            lines.append("%s: %s" % (f.name, f.error))
        elif f.note:
            lines.append("%s: %s" % (f.name, f.note))
    return "\n".join(lines)

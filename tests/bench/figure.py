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


def _side(x, bound):
    return (x > bound) - (x < bound)


def _digits(x, bound, least=3):
    """x with `least` significant digits, or as many more as it takes for the
    text to stand on the same side of bound as x does: a value just over a
    goal of 1 prints as 1.0004, not as 1."""
    for digits in range(least, 16):
        text = "%.*g" % (digits, x)
        if bound is None or _side(float(text), bound) == _side(x, bound):
            return text
    return repr(x)


def _scaled(seconds, bound=None):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if abs(seconds) >= scale:
            break
    return "%s %s" % (_digits(seconds / scale, None if bound is None else bound / scale), unit)


def show(value, unit, bound=None):
    """value in its unit; bound: the goal's, when the goal is on this value."""
    if value is None:
        return "-"
    if unit == "s":
        return _scaled(value, bound)
    if unit == "%":
        return "%s%%" % _digits(100 * value, None if bound is None else 100 * bound, 2)
    text = ("%d" % value) if float(value).is_integer() else _digits(value, bound)
    return text + (" " + unit if unit else "")


def _row(f):
    if f.error:
        return [f.name, "-", "-", "-", "-", "0", "", "FAILED"]
    value = statistics.median(f.values)
    bound = f._goal()[1] if f.goal else None
    if f.references is None:
        lo, hi = f.spread()
        return [f.name, show(value, f.unit, bound), "-", "-",
                "%s..%s" % (show(lo, f.unit, bound), show(hi, f.unit, bound)),
                str(len(f.values)), f.goal, f.verdict()]
    lo, hi = f.spread()
    return [f.name, show(value, f.unit), show(statistics.median(f.references), f.unit),
            show(f.measured(), "", bound),
            "%s..%s" % (show(lo, "", bound), show(hi, "", bound)),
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

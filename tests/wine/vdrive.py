"""The virtual CD drive under Wine: the driver's registration in a prefix,
benches (prefixes of their own, so runs of the single-instance program can go
side by side), runs of pelavo.exe on a disc with the driver's request log, the
same run on simwin, and the fold that makes the two logs comparable.

A bench is a copy of a template prefix made once with the harness's own
set-up and the driver registered: hard links for the files Wine only reads,
real copies of the registry, which its server rewrites. Each bench has its
own wineserver, and so its own windows, atoms and running copy."""

import json
import os
import re
import shutil
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

import winelab

# A first request reaches the drive within this of the program's start, and a
# second start hands its file over and ends within START_WITHIN_S: bounds for
# a program that hangs.
FIRST_REQUEST_WITHIN_S = 30
START_WITHIN_S = 60

DRIVER = winelab.wineprefix.DRIVER.name

# The discs of the examples: voyage.link and harbour.link name 55015 frames,
# sea.link 755 (0:10.05) over three tracks, the last two of which it plays.
VOYAGE_DISC = "4:00.00,3:12.40,5:01.00"
SEA_DISC = "0:04.00,0:04.00,0:02.05"

# Messages as the log numbers them.
MSG = {"open": 0x803, "close": 0x804, "play": 0x806, "stop": 0x808, "pause": 0x809,
       "set": 0x80D, "status": 0x814}


def driver_file(win32_dir):
    return Path(win32_dir) / winelab.wineprefix.DRIVER


def windows_path(path):
    """A host path as a program under Wine names it, through drive Z:."""
    return "Z:" + str(Path(path).absolute()).replace("/", "\\")


def disc_frames(disc):
    """The length in frames of a disc as the driver reads its text; 0 for none."""
    total = 0
    for length in disc.split(","):
        m = re.fullmatch(r"(\d+):(\d\d)\.(\d\d)", length)
        total += (int(m[1]) * 60 + int(m[2])) * 75 + int(m[3]) if m else 0
    return total


def install(prefix, env, win32_dir, log_path):
    """The drive installed in a prefix whose server runs, as a user installs
    it (pelavodrive install)."""
    winelab.wineprefix.install_drive(prefix, env, win32_dir, log_path)


def make_template(prefix, display, win32_dir):
    """A prefix set up as the harness sets up its own, with the drive, its
    server ended so that everything is on disk for the copies."""
    winelab.make_prefix(prefix, display)
    env = winelab.wine_env(prefix, display)
    install(prefix, env, win32_dir, Path(prefix).parent / "setup.log")
    winelab.end_wineserver(env)


def _clone(template, prefix):
    if prefix.exists():
        shutil.rmtree(prefix)
    shutil.copytree(template, prefix, symlinks=True, copy_function=os.link)
    for written in list(prefix.glob("*.reg")) + [prefix / ".update-timestamp"]:
        written.unlink()
        shutil.copy2(template / written.name, written)


def drive_env(env, disc, log=None, fail="", sound=False, wav=None, image=None):
    """A Wine environment with the virtual drive's settings. Without sound the
    driver opens no audio device and plays on the wall clock, whatever
    server the machine has; wav: where it copies what the device plays;
    image: a rip, the disc instead of the track lengths in `disc`."""
    env = dict(env, PELAVO_VDRIVE_DISC=disc, PELAVO_VDRIVE_FAIL=fail,
               PELAVO_VDRIVE_SOUND="on" if sound else "off")
    for name in ("PELAVO_VDRIVE_LOG", "PELAVO_VDRIVE_WAV", "PELAVO_VDRIVE_IMAGE"):
        env.pop(name, None)
    if image:
        env["PELAVO_VDRIVE_IMAGE"] = windows_path(image)
    if log:
        env["PELAVO_VDRIVE_LOG"] = windows_path(log)
    if wav:
        env["PELAVO_VDRIVE_WAV"] = windows_path(wav)
    return env


class Bench(winelab.Programs):
    """A prefix of its own on a display, cloned from a template: the programs
    of the win32 build, started with the virtual drive's settings in their
    environment. close() removes the prefix too."""

    def __init__(self, template, folder, display, win32_dir):
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        _clone(Path(template), folder / "prefix")
        super().__init__(folder / "prefix", display, win32_dir, folder)
        self.linkcheck = Path(win32_dir) / "tools" / "linkcheck" / "linkcheck.exe"

    def drive_env(self, disc, log=None, fail="", sound=False, wav=None, image=None):
        return drive_env(self.env, disc, log, fail, sound, wav, image)

    def close(self):
        super().close()
        shutil.rmtree(self.prefix, ignore_errors=True)


# --- one run, under Wine and on simwin ------------------------------------------------

@dataclass
class Case:
    """A run: the program started on a link file with a disc, and what other
    programs do meanwhile, at times from the first request to the drive.
    events: (ms, "quit") posts WM_COMMAND 4, (ms, "start", path) is a second
    start with that file. quoted: the path has a blank, and Wine passes it in
    quotes, so simwin's command line gets them too."""
    name: str
    path: Path
    disc: str
    events: list
    fail: str = ""
    quoted: bool = False


@dataclass
class Played:
    """What a run of outside events saw: times on the driver log's clock (ms)
    or as time.monotonic()."""
    first_ms: int = 0         # the first request, on the log's clock
    opened: float = 0.0       # time.monotonic() when it was seen
    event_ms: list = field(default_factory=list)  # when each event came, on the log's clock
    second_starts: list = field(default_factory=list)  # their exit codes
    window_before_quit: dict = None
    exit_code: int = None
    quit_seconds: float = None  # from the quit command to the program's exit

    def moment(self, ms):
        """A time of the log's clock as time.monotonic() (to a few ms)."""
        return self.opened + (ms - self.first_ms) / 1000

    def log_ms(self, moment):
        """A time.monotonic() on the log's clock."""
        return self.first_ms + round(1000 * (moment - self.opened))


@dataclass
class Outcome(Played):
    log: list = field(default_factory=list)  # the requests, runs of one request read once
    requests: int = 0         # how many the log held


_MS = re.compile(r'^\{"ms": (\d+), ')


def read_records(lines):
    """The requests of folded log lines (the driver's, or simlog's, which
    folds as the driver does) as dicts, each run of copies of a request or of
    a block of them (time apart) read as its first, and how many requests the
    lines stand for: a wait's mode polls come by the hundred thousand. The
    driver's notes are no requests (read_notes has them); a line cut short
    (the log of a program still running) ends the reading."""
    entries, total, last = [], 0, None
    for line in lines:
        if not line.endswith("\n"):
            break
        m = _MS.match(line)
        rest = line[m.end():] if m else line
        if rest.startswith('"note"'):
            continue
        if rest.startswith('"repeat"'):
            run = json.loads(line)  # the block before, asked again
            total += run["repeat"] * run.get("block", 1)
            continue
        total += 1
        if rest != last:
            entries.append(json.loads(line))
            last = rest
    return entries, total


def read_log(path):
    """read_records of the driver's log; none when there is no log yet."""
    if not Path(path).exists():
        return [], 0
    with open(path) as f:
        return read_records(f)


def plays(path):
    """Every play request of a log, as dicts, none folded (a play in a block
    that the driver counts as asked again gives a copy a time, at the time of
    the last)."""
    found, block = [], []
    with open(path) as f:
        for line in f:
            entry = json.loads(line)
            if "repeat" in entry:
                copied = block[-entry.get("block", 1):]
                found += [dict(p, ms=entry["until"]) for p in copied
                          if p.get("msg") == MSG["play"]] * entry["repeat"]
                block = []  # a run is never the block of another
            elif "note" in entry:
                block = []
            else:
                block.append(entry)
                if entry.get("msg") == MSG["play"]:
                    found.append(entry)
    return found


def read_notes(path):
    """What the driver said of its sound, as dicts with "ms" and "note"."""
    if not Path(path).exists():
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.endswith("\n") and '"note": ' in line]


def _wait_for_first_request(log_path, proc, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if log_path.exists() and log_path.stat().st_size > 0:
            return time.monotonic()
        if proc.poll() is not None:
            break
        time.sleep(0.005)
    raise AssertionError("no request reached the drive (exit %r)" % proc.poll())


def run_events(programs, proc, log_path, env, events, played, actions=None,
               quit_within=winelab.QUIT_WITHIN_S, name="pelavo.exe"):
    """The outside events of a run of pelavo.exe (proc, started by `programs`
    with env, its driver logging to log_path), each at its time in ms from
    the first request the drive heard, recorded in `played`. Events: (ms,
    "quit"), the quit command and the wait for the program's end; (ms,
    "start", path), a second start on that link file, waited for; (ms, what,
    *args) of any other kind, actions[what](*args). An event's time is when
    its program has done its part and ended. name: the run's, in messages."""
    played.opened = _wait_for_first_request(log_path, proc, FIRST_REQUEST_WITHIN_S)
    played.first_ms = read_log(log_path)[0][0]["ms"]
    for ms, what, *args in sorted(events, key=lambda e: e[0]):
        time.sleep(max(0.0, played.moment(played.first_ms + ms) - time.monotonic()))
        if what == "quit":
            played.window_before_quit = programs.window()
            asked = time.monotonic()
            assert programs.quit() == 0, "%s: the quit command found no window" % name
            played.event_ms.append(played.log_ms(time.monotonic()))
            played.exit_code = programs.wait(proc, quit_within,
                                             "%s: pelavo.exe after the quit" % name)
            played.quit_seconds = time.monotonic() - asked
            continue
        if what == "start":
            second = programs.start(programs.pelavo, windows_path(args[0]), env=env)
            played.second_starts.append(programs.wait(
                second, START_WITHIN_S, "%s: the second start on %s" % (name, args[0])))
        else:
            actions[what](*args)
        played.event_ms.append(played.log_ms(time.monotonic()))
    return played


def play(bench, case):
    """Runs a case under Wine on a bench; the driver's log and what the
    programs did."""
    log_path = bench.folder / ("%s.jsonl" % case.name)
    log_path.unlink(missing_ok=True)
    env = bench.drive_env(case.disc, log_path, case.fail)
    # Wine quotes an argument with a blank itself.
    proc = bench.start(bench.pelavo, windows_path(case.path), env=env)
    outcome = run_events(bench, proc, log_path, env, case.events, Outcome(), name=case.name)
    outcome.log, outcome.requests = read_log(log_path)
    log_path.unlink()
    return outcome


def simulate(simlog, case):
    """The same case on simwin: the requests its drive heard, the program's
    exit code and when the events came, on the log's clock."""
    args = [str(simlog), "--disc", case.disc, "--fail", case.fail]
    for ms, what, *rest in case.events:
        args += ["--quit", str(ms)] if what == "quit" else ["--start", str(ms), str(rest[0])]
    path = str(case.path)
    args.append('"%s"' % path if case.quoted else path)
    r = subprocess.run(args, capture_output=True, text=True, timeout=120)
    log, _ = read_records(r.stdout.splitlines(keepends=True))
    if r.returncode == 2 or not log:
        raise AssertionError("simlog failed (%d): %s" % (r.returncode, r.stderr))
    events = sorted(log[0]["ms"] + e[0] for e in case.events)
    return log, r.returncode, events


def reaching_a_device(log):
    """The requests a driver can hear: winmm answers a request for a device
    that is not open itself, and simwin's drive logs it as one to no device."""
    open_devices, heard = set(), []
    for entry in log:
        if entry["msg"] == MSG["open"]:
            heard.append(entry)
            if entry["result"] == 0:
                open_devices.add(entry["return"])
        elif entry["device"] in open_devices:
            heard.append(entry)
            if entry["msg"] == MSG["close"]:
                open_devices.discard(entry["device"])
    return heard


# --- folding ----------------------------------------------------------------------------

LONGEST_PASS = 6  # requests in one pass of the idle step at most, as the driver folds


def _key(entry):
    return tuple(sorted((k, v) for k, v in entry.items() if k != "ms"))


def _fold_once(items, longest):
    out, at = [], 0
    while at < len(items):
        for period in range(1, longest + 1):
            block = [k for k, _ in items[at:at + period]]
            if (len(block) == period and
                    [k for k, _ in items[at + period:at + 2 * period]] == block):
                repeats = 2
                while [k for k, _ in items[at + repeats * period:at + (repeats + 1) * period]] == block:
                    repeats += 1
                out += items[at:at + period]
                at += repeats * period
                break
        else:
            out.append(items[at])
            at += 1
    return out


def fold(log):
    """The requests with every run of a repeated block of up to LONGEST_PASS
    requests counted once, to a fixpoint and without the counts. Both logs
    come folded (the driver and simlog fold alike), but how often the idle
    step asked again depends on how fast its passes go, which simwin does not
    model: a block may hold a run of a different length on each side. Each
    folded request keeps the time of its first sending. Returns (key, ms)
    pairs."""
    items = [(_key(e), e["ms"]) for e in log]
    items = _fold_once(items, 1)
    while True:
        folded = _fold_once(items, LONGEST_PASS)
        if folded == items:
            return items
        items = folded


def _since_event(folded, events):
    """Each request's time from the latest outside event before it (from
    the first request before any): the harness's own moments are not the
    program's timing."""
    out = []
    for _, ms in folded:
        earlier = [e for e in events if e <= ms]
        out.append(ms - (earlier[-1] if earlier else folded[0][1]))
    return out


def differences(real, simulated):
    """Where two folded logs part, request for request and in order, as text
    lines; empty when they agree. Their times are not compared."""
    for i in range(max(len(real), len(simulated))):
        r = real[i] if i < len(real) else None
        s = simulated[i] if i < len(simulated) else None
        if r is None or s is None or r[0] != s[0]:
            return ["request %d: Wine %s, simwin %s" % (
                i, dict(r[0]) if r else "nothing", dict(s[0]) if s else "nothing")]
    return []


def time_offset(real, real_events, simulated, simulated_events):
    """The largest difference between the times of two folded logs that
    agree, and the request it falls on: times count from the latest outside
    event before each request, simwin's events placing those of Wine (whose
    moments are the harness's, not the program's)."""
    if not real:
        return 0, 0
    # Wine's events belong with the requests that simwin's came before.
    sim_times = _since_event(simulated, simulated_events)
    assigned = [sum(1 for e in simulated_events if e <= ms) for _, ms in simulated]
    offsets = []
    for i, (_, ms) in enumerate(real):
        k = assigned[i]
        ref = real_events[k - 1] if k else real[0][1]
        offsets.append((ms - ref) - sim_times[i])
    worst = max(range(len(offsets)), key=lambda i: abs(offsets[i]))
    return offsets[worst], worst

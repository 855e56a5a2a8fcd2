"""Runs of pelavo.exe with sound: on a bench (a prefix of its own) whose
driver plays through a PulseAudio daemon of the run's own, or through no
audio device at all; the driver's log and notes, its WAV copy of what the
device played and parec's recording of the sink. Shared by the sound tests
and the bench."""

import struct
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

import vdrive

FRAME_BYTES = 2352
SAMPLE_BYTES = 4
FRAME_SAMPLES = 588
RATE = 44100

# Wine with no audio driver at all: waveOutOpen finds no device.
NO_AUDIO_DRIVERS = "winepulse.drv,winealsa.drv,wineoss.drv=d"


@dataclass
class Heard(vdrive.Played):
    log: list = field(default_factory=list)    # the requests, as vdrive.read_log gives them
    notes: list = field(default_factory=list)  # the driver's notes, as dicts
    wav: Path = None          # the driver's copy of what the device played
    recording: Path = None    # parec's recording of the sink, when one was made
    recording_after: Path = None  # the recording of the server started again, if it was
    recording_started: float = 0.0  # time.monotonic() when parec was started
    recording_after_started: float = 0.0


def run(bench, link, disc, pulse, events, name="run", record=False, timeout=60):
    """pelavo.exe on a link file under a bench, with sound through `pulse`
    (a started pulse.Pulse) or, with None, through no device. disc: track
    lengths, or a Disc (a generated rip). events: as vdrive.run_events takes
    them, from the first request, and besides: "kill" (the server killed),
    "freeze" and "thaw" (the server stalled and let go on) and "restart"
    (the server started again on the same runtime folder, and recorded when
    the run records); the last must be "quit". timeout: how long the
    program may take to end after the quit."""
    folder = Path(bench.folder)
    log, wav = folder / ("%s.jsonl" % name), folder / ("%s.wav" % name)
    recording = folder / ("%s-rec.wav" % name) if record else None
    after = folder / ("%s-rec-after.wav" % name) if record else None
    for path in (log, wav, recording, after):
        if path:
            path.unlink(missing_ok=True)
    if isinstance(disc, Disc):
        env = bench.drive_env("none", log, sound=True, wav=wav, image=disc.sheet)
    else:
        env = bench.drive_env(disc, log, sound=True, wav=wav)
    if pulse:
        env = pulse.env(env)
    else:
        env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "") + ";" + NO_AUDIO_DRIVERS
    recorders = [pulse.record(recording)] if record else []
    heard = Heard(wav=wav, recording=recording,
                  recording_started=_first_sample(recording) if record else 0.0)

    def restart():
        pulse.start()
        if record:
            recorders.append(pulse.record(after))
            heard.recording_after = after
            heard.recording_after_started = _first_sample(after)

    actions = {"kill": pulse and pulse.kill, "freeze": pulse and pulse.freeze,
               "thaw": pulse and pulse.thaw, "restart": restart}
    try:
        proc = bench.start(bench.pelavo, vdrive.windows_path(link), env=env)
        vdrive.run_events(bench, proc, log, env, events, heard, actions, timeout, name)
    finally:
        for recorder in recorders:
            pulse.stop_recording(recorder)
    assert all(code == 0 for code in heard.second_starts), (name, heard.second_starts)
    heard.log = vdrive.read_log(log)[0]
    heard.notes = vdrive.read_notes(log)
    return heard


def _first_sample(path, timeout=10):
    """When a recording that is starting took its first sample, as
    time.monotonic(): once data comes, its length back from then."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists():
            head = path.read_bytes()[:512]
            at = head.find(b"data")
            if at >= 0:
                data = path.stat().st_size - (at + 8)
                if data > 0:
                    return time.monotonic() - data / (RATE * SAMPLE_BYTES)
        time.sleep(0.005)
    raise AssertionError("%s: the recorder wrote nothing in %d s" % (path, timeout))


def wav_samples(path):
    """The sample bytes of a 44.1 kHz 16-bit stereo WAV file: its data chunk,
    or all that follows the chunk's header when a recorder that was ended
    left its size unwritten."""
    blob = Path(path).read_bytes()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise AssertionError("%s: not a WAV file" % path)
    at = 12
    while at + 8 <= len(blob):
        kind, size = blob[at:at + 4], struct.unpack_from("<I", blob, at + 4)[0]
        if kind == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", blob, at + 8)
            if (tag, channels, rate, bits) != (1, 2, RATE, 16):
                raise AssertionError("%s: not 44.1 kHz 16-bit stereo PCM" % path)
        if kind == b"data":
            end = len(blob) if size in (0, 0xFFFFFFFF) else min(len(blob), at + 8 + size)
            return blob[at + 8:end]
        at += 8 + size + (size & 1)
    raise AssertionError("%s: no data chunk" % path)


def figures_note(notes):
    """The driver's last word on its sound: how often its queue ran dry, its CPU."""
    found = [n for n in notes if n["note"] == "sound figures"]
    return found[-1] if found else None


def said(notes, words):
    """The notes (other than the figures) that contain `words`."""
    return [n for n in notes if n["note"] != "sound figures" and words in n["note"]]


# --- discs whose samples say where they are ----------------------------------------

@dataclass
class Disc:
    sheet: Path
    ident: int
    starts: list   # absolute frame of each track's INDEX 01
    leadout: int


def make_disc(discgen, path, tracks, content="counter"):
    """A generated rip (discgen): CUE sheet and BIN, its ident and TOC."""
    out = subprocess.run([str(discgen), "--tracks", tracks, "--content", content, str(path)],
                         capture_output=True, text=True, timeout=60, check=True).stdout
    fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    toc = [int(x) for x in fields["toc"].split()]
    return Disc(Path(fields["sheet"]), int(fields["ident"]), toc[3:], toc[2])


@dataclass
class Run:
    at: int       # stereo sample of the stream where it begins
    count: int    # stereo samples of the stream it spans
    sample: int   # the disc sample it begins with (absolute, lead-in included)
    end: int      # the disc sample after its last


# Where the sound server is in the way, a stretch may come back with a few
# samples changed, dropped or repeated (it renders ahead and takes back):
# runs that go on from where the one before stopped, within this many
# samples of stream and of disc, are one stretch.
SERVER_SLACK = RATE // 10


def disc_runs(discgen, wav, slack=SERVER_SLACK):
    """The runs of counter content in a WAV file, in order, runs that go on
    from the one before within `slack` samples taken as one."""
    out = subprocess.run([str(discgen), "--decode", str(wav)], capture_output=True, text=True,
                         timeout=120, check=True).stdout
    runs = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 4 or parts[2] != "disc":
            continue
        at, count, sample = int(parts[0]), int(parts[1]), int(parts[3])
        last = runs[-1] if runs else None
        if last:
            gap = at - (last.at + last.count)
            jump = sample - (last.end + gap)
            if 0 <= gap < slack and -FRAME_SAMPLES <= jump < slack:
                last.count = at + count - last.at
                last.end = sample + count
                continue
        runs.append(Run(at, count, sample, sample + count))
    return runs


def track_sample(disc, track, seconds):
    """The absolute disc sample at `seconds` into a track."""
    return (disc.starts[track - 1] + round(seconds * 75)) * FRAME_SAMPLES


@dataclass
class Gaps:
    count: int = 0      # silent spans of at least `least` samples inside the sound
    total: int = 0      # their samples
    longest: int = 0
    foreign: int = 0    # samples that are neither the disc nor silence
    jumps: int = 0      # places where the disc's samples go on from elsewhere (lost or repeated)
    heard: int = 0      # samples of the disc heard


def gaps(discgen, wav, least=RATE // 1000):
    """What breaks the sound of one long stretch in a recording: the spans
    between its first and last disc samples that are not the disc, and the
    places where the disc goes on from a sample other than the next."""
    out = subprocess.run([str(discgen), "--decode", str(wav)], capture_output=True, text=True,
                         timeout=600, check=True).stdout
    spans = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            spans.append((int(parts[1]), parts[2], int(parts[3]) if parts[2] == "disc" else None))
    disc = [i for i, s in enumerate(spans) if s[1] == "disc"]
    found = Gaps()
    if not disc:
        return found
    end = None
    for count, kind, sample in spans[disc[0]:disc[-1] + 1]:
        if kind == "other":
            found.foreign += count
            continue
        if kind != "disc":
            if count >= least:
                found.count += 1
                found.total += count
                found.longest = max(found.longest, count)
            continue
        if end is not None and sample != end:
            found.jumps += 1
        end = sample + count
        found.heard += count
    return found

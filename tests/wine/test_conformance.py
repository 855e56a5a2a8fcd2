"""Any MCI program, not only ours: a program that speaks command strings and
one that calls mciSendCommand, each with a window of its own for MM_MCINOTIFY,
get from the virtual drive what Windows answers with a real drive, on an audio
disc, a disc whose first track is data, a CD-Extra (data last) and no disc:
every command, flag and status item, each notification once. Without sound:
the plays are short and their ends come on the wall clock."""

import os
import re
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

import pulse
import vdrive

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "conformance"
LETTER = "P"  # the drive's letter in these runs: any one opens it as its element
PRODUCT = "Ostrine Pelavo virtual CD drive"
OK, MISSING, UNSUPPORTED, NOT_READY, RANGE, FLAGS, BAD_FILE, NO_IDENTITY, HARDWARE = (
    0, 273, 274, 276, 282, 284, 296, 350, 262)
SUCCESSFUL, SUPERSEDED, ABORTED = 1, 2, 4


@dataclass
class Disc:
    name: str
    starts: list = None   # absolute frames of the tracks' starts
    audio: list = None    # per track
    leadout: int = 0

    @property
    def present(self):
        return bool(self.starts)

    def length(self, track=None):
        """As Windows reports it: the last track, and so the disc, one frame short."""
        if track is None:
            return self.leadout - 1 - self.starts[0]
        end = self.starts[track] if track < len(self.starts) else self.leadout - 1
        return end - self.starts[track - 1]

    def identity(self):
        msf = [((s // 4500) << 16) | ((s // 75 % 60) << 8) | (s % 75) for s in self.starts]
        extra = self.starts[0] % 75 + self.leadout - self.starts[0] if len(self.starts) < 3 else 0
        return sum(msf) + extra

    def first_audio(self):
        return self.starts[self.audio.index(True)]


def msf(frames):
    return "%02d:%02d:%02d" % (frames // 4500, frames // 75 % 60, frames % 75)


def msf_word(frames):
    return frames // 4500 | (frames // 75 % 60) << 8 | (frames % 75) << 16


def _make(discgen, name, tracks, data=None):
    args = [str(discgen), "--tracks", tracks, str(WORK / name)]
    if data:
        args[1:1] = ["--data", data]
    out = subprocess.run(args, capture_output=True, text=True, timeout=60, check=True).stdout
    fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    toc = [int(x) for x in fields["toc"].split()]
    dataset = {int(x) for x in data.split(",")} if data else set()
    starts = toc[3:]
    return Disc(name, starts, [i + 1 not in dataset for i in range(len(starts))], toc[2]), \
        Path(fields["sheet"])


@pytest.fixture(scope="module")
def discs():
    WORK.mkdir(parents=True, exist_ok=True)
    discgen = os.environ["PELAVO_DISCGEN"]
    made = [_make(discgen, "audio", "0:03.00,0:02.00,0:02.00"),
            _make(discgen, "datafirst", "0:03.00,0:03.00", "1"),
            _make(discgen, "extra", "0:03.00,0:02.00,0:04.00", "3")]
    return made + [(Disc("none"), None)]


def _run(lab, program, disc, sheet, commands, base=None, **drive):
    exe = Path(os.environ["PELAVO_WIN32_DIR"]) / "tests" / "wine" / (program + ".exe")
    env = vdrive.drive_env(base or lab.env, "none",
                           WORK / ("%s-%s.jsonl" % (program, disc.name)), image=sheet, **drive)
    env["PELAVO_VDRIVE_LETTER"] = LETTER
    r = lab.run(exe, *commands, env=env, timeout=90)
    assert r.returncode == 0, r
    replies, notices = [], []
    for line in r.stdout.splitlines():
        line = line.rstrip("\r")
        m = re.fullmatch(r"notify (\d+) (\d+)", line)
        if m:
            notices.append(int(m[1]))
            continue
        m = re.fullmatch(r"(.*) -> (\d+) ?(.*)", line)
        assert m, line
        replies.append((m[1], int(m[2]), m[3]))
    return replies, notices


def _check(disc, cases, replies):
    """Each case is (command, error, reply): a reply of None is not looked at."""
    assert [r[0] for r in replies] == [c[0] for c in cases if not c[0].startswith("sleep")]
    wrong = []
    for (command, error, text), (_, got_error, got_text) in zip(
            [c for c in cases if not c[0].startswith("sleep")], replies):
        if got_error != error or (text is not None and got_text != text):
            wrong.append("%s: want %s %r, got %s %r" % (command, error, text, got_error, got_text))
    assert not wrong, "%s disc:\n  %s" % (disc.name, "\n  ".join(wrong))


# --- command strings -------------------------------------------------------------------

def string_cases(d):
    """The command strings and what Windows answers, on disc d."""
    if not d.present:
        ready = [("status c media present", OK, "false"), ("status c ready", OK, "false"),
                 ("status c mode", OK, "not ready"), ("status c number of tracks", NOT_READY, ""),
                 ("status c current track", NOT_READY, ""), ("info c identity", NOT_READY, ""),
                 ("play c", NOT_READY, ""), ("seek c to start", NOT_READY, ""),
                 ("pause c", NOT_READY, ""), ("capability c can play", OK, "true")]
        return [("open %s: type cdaudio alias c notify" % LETTER, OK, "1")] + ready + [
            ("seek c", MISSING, ""), ("close c", OK, "")]
    first, end = d.first_audio(), d.leadout - 1
    types = ["audio" if a else "other" for a in d.audio]
    return [
        ('open "\\" type cdaudio alias x', BAD_FILE, ""),
        ("open Q: type cdaudio alias x", BAD_FILE, ""),
        ("open %s:\\track01.cda type cdaudio alias c notify" % LETTER.lower(), OK, "1"),
        ("status c media present", OK, "true"), ("status c ready", OK, "true"),
        ("status c time format", OK, "msf"), ("status c mode", OK, "stopped"),
        ("status c number of tracks", OK, str(len(d.starts))),
        ("status c length", OK, msf(d.length())),
        ("status c position start", OK, msf(d.starts[0])),
        ("status c position track 2", OK, msf(d.starts[1])),
        ("status c position start track 1", FLAGS, ""),
        ("status c length track %d" % (len(d.starts) + 1), RANGE, ""),
        ("status c current track", OK, "1"),
        ("status c type track 1", OK, types[0]), ("status c type track 2", OK, types[1]),
        ("status c type track", 270, ""),  # winmm's own parser wants the number
        ("set c time format tmsf", OK, ""), ("status c time format", OK, "tmsf"),
        ("status c length track 2", OK, msf(d.length(2))),
        ("status c position track 2", OK, "02:00:00:00"),
        ("set c time format milliseconds", OK, ""),
        ("status c position start", OK, str(d.starts[0] * 1000 // 75 + 1)),
        ("set c time format msf", OK, ""),
        ("capability c can play", OK, "true"), ("capability c has audio", OK, "true"),
        ("capability c device type", OK, "cdaudio"), ("capability c can eject", OK, "true"),
        ("capability c uses files", OK, "false"), ("capability c compound device", OK, "false"),
        ("capability c has video", OK, "false"), ("capability c can record", OK, "false"),
        ("capability c can save", OK, "false"),
        ("info c product", OK, PRODUCT), ("info c identity", OK, str(d.identity())),
        ("info c upc", NO_IDENTITY, ""),
        ("record c", UNSUPPORTED, ""), ("save c", UNSUPPORTED, ""),
        ("set c video on", OK, ""), ("set c audio left off", OK, ""),
        ("set c audio all on", OK, ""),
        ("set c door open", OK, ""), ("status c media present", OK, "false"),
        ("status c mode", OK, "open"), ("play c", NOT_READY, ""),
        ("set c door closed", OK, ""), ("status c media present", OK, "true"),
        ("seek c", MISSING, ""), ("seek c to start to end", FLAGS, ""),
        ("seek c to end", OK, ""), ("status c position", OK, msf(end)),
        ("seek c to %s" % msf(end + 1), RANGE, ""),
        ("pause c", HARDWARE, ""), ("resume c", HARDWARE, ""),
        # Notifications: a play heard out; one superseded by the next, which a
        # pause aborts; the pause reads as stopped and resumes; immediate ones.
        ("play c from %s to %s notify" % (msf(first), msf(first + 30)), OK, ""),
        ("sleep 1000", None, None),
        ("play c from %s to %s notify" % (msf(first), msf(first + 150)), OK, ""),
        ("play c from %s notify" % msf(first + 75), OK, ""),
        ("pause c", OK, ""), ("status c mode", OK, "stopped"),
        ("resume c", OK, ""), ("status c mode", OK, "playing"),
        ("stop c notify", OK, ""), ("status c mode notify", OK, "stopped"),
        ("seek c to start notify", OK, ""), ("status c position", OK, msf(first)),
        ("play c from %s to %s notify" % (msf(first), msf(first + 150)), OK, ""),
        ("seek c to end notify", OK, ""),
        # A play from the last track's start: on a CD-Extra, its data track,
        # the drive goes to the disc's last frame, in that track.
        ("play c from %s" % msf(d.starts[-1]), OK, ""),
        ("status c current track", OK, str(len(d.starts))),
        ("close c", OK, ""),
    ]


STRING_NOTICES = [SUCCESSFUL,                  # open
                  SUCCESSFUL,                  # the first play, heard out
                  SUPERSEDED, ABORTED,         # the second, then the third by the pause
                  SUCCESSFUL, SUCCESSFUL,      # stop, status
                  SUCCESSFUL,                  # seek to start
                  SUPERSEDED, SUCCESSFUL]      # a play superseded by a seek, the seek


def test_command_strings_on_every_kind_of_disc(lab, discs):
    for disc, sheet in discs:
        replies, notices = _run(lab, "mcistring", disc, sheet, [c[0] for c in string_cases(disc)])
        _check(disc, string_cases(disc), replies)
        assert notices == (STRING_NOTICES if disc.present else [SUCCESSFUL]), disc.name


# --- mciSendCommand -----------------------------------------------------------------------

MCI = {"open": 0x803, "close": 0x804, "play": 0x806, "seek": 0x807, "stop": 0x808,
       "pause": 0x809, "info": 0x80A, "caps": 0x80B, "set": 0x80D, "record": 0x80F,
       "save": 0x813, "status": 0x814, "resume": 0x855}
NOTIFY, FROM, TO, TRACK = 0x1, 0x4, 0x8, 0x10
ITEM, START = 0x100, 0x200


def req(message, flags, **fields):
    return " ".join(["0x%X" % MCI[message], "0x%X" % flags] +
                    ["%s=%s" % kv for kv in fields.items()])


def command_cases(d):
    """Requests as a program's records carry them, and what comes back:
    numbers as dwReturn (a resource's low word), info text."""
    open_type = req("open", 0x2000 | 0x200 | NOTIFY, element=LETTER + ":")
    if not d.present:
        return [(open_type, OK, "1"),
                (req("status", ITEM, item=5), OK, "0"), (req("status", ITEM, item=4), OK, "524"),
                (req("status", ITEM, item=3), NOT_READY, None),
                (req("play", NOTIFY), NOT_READY, None),
                (req("caps", 0x100, item=4), OK, "516"), (req("close", 0), OK, None)]
    first, end = d.first_audio(), d.leadout - 1
    return [
        (req("open", 0x2000 | 0x200, element="\\"), BAD_FILE, None),
        (open_type, OK, "1"),
        (req("status", ITEM, item=5), OK, "1"), (req("status", ITEM, item=7), OK, "1"),
        (req("status", ITEM, item=6), OK, "2"), (req("status", ITEM, item=4), OK, "525"),
        (req("status", ITEM, item=3), OK, str(len(d.starts))),
        (req("status", ITEM, item=1), OK, str(msf_word(d.length()))),
        (req("status", ITEM | START, item=2), OK, str(msf_word(d.starts[0]))),
        (req("status", ITEM | START | TRACK, item=2, track=1), FLAGS, None),
        (req("status", ITEM | TRACK, item=2, track=9), RANGE, None),
        (req("status", ITEM, item=8), OK, "1"),
        (req("status", ITEM | TRACK, item=0x4001, track=1), OK,
         "1088" if d.audio[0] else "1089"),
        (req("status", ITEM, item=0x4001), MISSING, None),
        (req("status", 0), MISSING, None), (req("status", ITEM, item=0x4002), UNSUPPORTED, None),
        (req("set", 0x400, format=0), OK, None),
        (req("status", ITEM | START, item=2), OK, str(d.starts[0] * 1000 // 75 + 1)),
        (req("set", 0x400, format=3), 293, None),
        (req("set", 0x400, format=2), OK, None),
        (req("caps", 0x100, item=8), OK, "1"), (req("caps", 0x100, item=1), OK, "0"),
        (req("caps", 0x100, item=4), OK, "516"), (req("caps", 0x100, item=9), OK, "0"),
        (req("caps", 0), MISSING, None), (req("caps", 0x100, item=10), UNSUPPORTED, None),
        (req("info", 0x100), OK, PRODUCT), (req("info", 0x800), OK, str(d.identity())),
        (req("info", 0x100, size=5), 268, None), (req("info", 0x400), NO_IDENTITY, None),
        (req("info", 0), MISSING, None),
        (req("record", 0), UNSUPPORTED, None), (req("save", 0), UNSUPPORTED, None),
        (req("set", 0x1000 | 0x2000), OK, None), (req("set", 0x800 | 0x4000, audio=1), OK, None),
        (req("set", 0x800, audio=1), MISSING, None), (req("set", 0x800 | 0x2000, audio=0), OK, None),
        (req("seek", 0), MISSING, None), (req("seek", 0x300), FLAGS, None),
        (req("seek", TO, to=msf_word(end)), OK, None),
        (req("status", ITEM, item=2), OK, str(msf_word(end))),
        (req("seek", TO, to=msf_word(end + 1)), RANGE, None),
        (req("pause", 0), HARDWARE, None),
        (req("play", FROM | TO | NOTIFY, **{"from": msf_word(first), "to": msf_word(first + 30)}),
         OK, None),
        ("sleep 1000", None, None),
        (req("play", FROM | TO | NOTIFY, **{"from": msf_word(first), "to": msf_word(first + 150)}),
         OK, None),
        (req("stop", NOTIFY), OK, None),
        (req("play", FROM | TO | 0x2 | NOTIFY, **{"from": msf_word(first),
                                                   "to": msf_word(first + 20)}), OK, None),
        (req("status", ITEM, item=4), OK, "525"),
        (req("close", NOTIFY), OK, None),
    ]


# open; the first play heard out; the second aborted by a stop, the stop; a
# play held by MCI_WAIT, heard out before the call returns; close.
COMMAND_NOTICES = [SUCCESSFUL, SUCCESSFUL, ABORTED, SUCCESSFUL, SUCCESSFUL, SUCCESSFUL]


def test_send_command_on_every_kind_of_disc(lab, discs):
    for disc, sheet in discs:
        replies, notices = _run(lab, "mcicommand", disc, sheet, [c[0] for c in command_cases(disc)])
        _check(disc, command_cases(disc), replies)
        assert notices == (COMMAND_NOTICES if disc.present else [SUCCESSFUL]), disc.name


# --- the sound of set audio ---------------------------------------------------------------

def _channels(wav):
    """(samples with only the right channel, samples with both) of a WAV of
    counter content: the left channel counts samples, the right is never 0."""
    data = wav.read_bytes()[44:]
    only_right = both = 0
    for at in range(0, len(data) - 3, 4):
        left, right = data[at:at + 2] != b"\0\0", data[at + 2:at + 4] != b"\0\0"
        only_right += right and not left
        both += right and left
    return only_right, both


def test_set_audio_silences_the_channel_in_what_the_device_plays(lab, discs):
    disc, sheet = discs[0]
    server = pulse.Pulse(WORK / "pulse").start()
    try:
        wav = WORK / "channels.wav"
        first = disc.starts[0]
        commands = ["open %s: type cdaudio alias c" % LETTER, "set c audio left off",
                    "play c from %s to %s wait" % (msf(first), msf(first + 30)),
                    "set c audio all on",
                    "play c from %s to %s wait" % (msf(first + 75), msf(first + 105)),
                    "close c"]
        replies, _ = _run(lab, "mcistring", disc, sheet, commands, base=server.env(lab.env),
                          sound=True, wav=wav)
        assert [r[1] for r in replies] == [0] * len(commands), replies
    finally:
        server.stop()
    stretch = 30 * 588
    only_right, both = _channels(wav)
    assert only_right == stretch, "the left channel silenced for the first play alone"
    # The left channel counts samples: it is 0 once in 65536.
    assert stretch - 2 <= both <= stretch, "both channels in the second"

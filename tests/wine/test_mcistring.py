"""Any MCI program, not only ours: one that speaks in command strings
(mciSendStringA) gets from the virtual drive the answers a drive with that
disc gives, to the frame. On the session's prefix, without sound: the clock
is then the wall clock, and the positions checked while playing only need
to lie in the stretch played."""

import os
import re
from pathlib import Path

import vdrive

DISC = "0:10.00,0:04.00,0:05.00"
WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "mcistring"


def _ask(lab, commands):
    exe = Path(os.environ["PELAVO_WIN32_DIR"]) / "tests" / "wine" / "mcistring.exe"
    WORK.mkdir(parents=True, exist_ok=True)
    env = vdrive.drive_env(lab.env, DISC, WORK / "requests.jsonl")
    r = lab.run(exe, *commands, env=env, timeout=60)
    assert r.returncode == 0, r
    replies = []
    for line in r.stdout.splitlines():
        m = re.fullmatch(r"(.*) -> (\d+) ?(.*)", line.rstrip("\r"))
        assert m, line
        replies.append((m[1], int(m[2]), m[3]))
    assert [c for c, _, _ in replies] == [c for c in commands if not c.startswith("sleep")]
    return replies


def _tmsf(text):
    t, m, s, f = (int(x) for x in text.split(":"))
    return t, (m * 60 + s) * 75 + f


def test_command_strings_get_the_drives_answers_to_the_frame(lab):
    commands = ["open cdaudio", "set cdaudio time format tmsf", "status cdaudio number of tracks",
                "status cdaudio length track 2", "status cdaudio length track 1",
                "play cdaudio from 2 to 3", "sleep 600", "status cdaudio position",
                "status cdaudio mode", "pause cdaudio", "status cdaudio mode",
                "status cdaudio position", "sleep 400", "status cdaudio position",
                "resume cdaudio", "status cdaudio mode", "sleep 400", "status cdaudio position",
                "stop cdaudio", "status cdaudio mode", "close cdaudio"]
    replies = _ask(lab, commands)
    failed = [r for r in replies if r[1] != 0]
    assert not failed, failed
    text = [reply for _, _, reply in replies]
    assert text[0] == "1", "open: the device id"
    assert text[2:5] == ["3", "00:04:00", "00:10:00"], "tracks and lengths as MSF"
    playing, mode, paused_mode, paused, still = text[6], text[7], text[9], text[10], text[11]
    track, at = _tmsf(playing)
    assert track == 2 and 0 < at < 300, "in track 2 while it plays: %s" % playing
    assert (mode, paused_mode) == ("playing", "stopped"), "Windows reports a pause as a stop"
    assert still == paused and _tmsf(paused) >= _tmsf(playing), "a pause holds: %s, %s" % (paused, still)
    resumed_mode, later = text[13], text[14]
    assert resumed_mode == "playing"
    assert _tmsf(paused) < _tmsf(later) < (3, 0), "resumed from the pause: %s, %s" % (paused, later)
    assert text[16] == "stopped"

"""scripts/pelavo-wine as a user runs it: the first run sets up a prefix in
the user's data folder with the drive registered and starts pelavo.exe with
sound; a second run while it plays hands its link file over and ends at once,
and the running copy then plays the new file."""

import os
import subprocess
import time
from pathlib import Path

import pulse
import soundlab
import vdrive
import winelab

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "pelavo-wine"
SCRIPT = Path(os.environ.get("PELAVO_SOURCE_DIR", ".")) / "scripts" / "pelavo-wine"
DISC = "0:10.00,0:04.00"
FIRST = "[commands]\nplay 1 0 0 0 1 0 9 0\n"   # nine seconds of track 1
SECOND = "[commands]\nplay 2 0 0 0 2 0 2 0\n"  # two of track 2


def _plays(log):
    return [e for e in vdrive.read_log(log)[0] if e["msg"] == vdrive.MSG["play"]]


def test_first_run_sets_up_and_sounds_a_second_run_hands_over(lab):
    WORK.mkdir(parents=True, exist_ok=True)
    first, second = WORK / "first.link", WORK / "second.link"
    first.write_text(FIRST)
    second.write_text(SECOND)
    log, wav = WORK / "requests.jsonl", WORK / "played.wav"
    log.unlink(missing_ok=True)
    server = pulse.Pulse(WORK / "pulse").start()
    data = WORK / "data"
    env = server.env(dict(os.environ, XDG_DATA_HOME=str(data), DISPLAY=lab.xvfb.display,
                          PELAVO_VDRIVE_LOG=vdrive.windows_path(log),
                          PELAVO_VDRIVE_WAV=vdrive.windows_path(wav)))
    for name in ("WINEPREFIX", "PELAVO_HOME", "PELAVO_VDRIVE_SOUND", "PELAVO_VDRIVE_DISC"):
        env.pop(name, None)
    prefix = data / "pelavo" / "wineprefix"
    command = [str(SCRIPT), "--build", os.environ["PELAVO_WIN32_DIR"], "--disc", DISC]
    running = subprocess.Popen(command + [str(first)], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wine_env = winelab.wine_env(prefix, lab.xvfb.display)
    try:
        # The prefix is set up on the first run: up to a minute.
        assert winelab.wait_for(lambda: _plays(log) or running.poll() is not None, 90), \
            "no play reached the drive (exit %r)" % running.poll()
        assert running.poll() is None, running.stderr.read()
        handed = subprocess.run(command + [str(second)], env=env, capture_output=True, text=True,
                                timeout=60)
        assert handed.returncode == 0, handed.stderr
        assert winelab.wait_for(lambda: len(_plays(log)) >= 2, 20), _plays(log)
        time.sleep(3)  # the second stretch, two seconds, played out
        assert winelab.quit_and_wait(running, wine_env, os.environ["PELAVO_WIN32_DIR"]) == 0
    finally:
        if running.poll() is None:
            running.kill()
            running.wait()
        winelab.end_wineserver(wine_env)
        server.stop()
    plays = _plays(log)
    assert [(p["from"], p["result"]) for p in plays] == [(1, 0), (2, 0)], plays
    assert (prefix / "drive_c" / "windows" / "system32" / vdrive.DRIVER).exists()
    notes = vdrive.read_notes(log)
    assert soundlab.said(notes, "silence") == [], notes
    # The device played the first stretch up to the hand-off, then all of the second.
    samples = len(soundlab.wav_samples(wav)) // soundlab.SAMPLE_BYTES
    second_stretch = 2 * 75 * soundlab.FRAME_SAMPLES
    assert second_stretch < samples < second_stretch + 9 * 75 * soundlab.FRAME_SAMPLES

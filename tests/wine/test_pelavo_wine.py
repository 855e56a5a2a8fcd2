"""scripts/pelavo-wine as a user runs it: the first run sets up a prefix in
the user's data folder with the drive registered and starts pelavo.exe with
sound; a second run while it plays hands its link file over and ends at once,
and the running copy then plays the new file. Each run says beforehand what
the program will do with its file; --quit ends the running copy; a first run
without a disc is refused with what to pass."""

import os
import subprocess
import time
from pathlib import Path

import pytest

import pulse
import soundlab
import vdrive
import winelab

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "pelavo-wine"
SCRIPT = Path(os.environ.get("PELAVO_SOURCE_DIR", ".")) / "scripts" / "pelavo-wine"
DISC = "0:10.00,0:04.00"
FIRST = "[commands]\nplay 1 0 0 0 1 0 9 0\nwait\n"  # nine seconds of track 1, waited for
WRONG = "[cd]\nident=1051\n[commands]\nplay\n"  # the disc is 1050 frames
SECOND = "[commands]\nplay 2 0 0 0 2 0 2 0\n"  # two of track 2


def _plays(log):
    return [e for e in vdrive.read_log(log)[0] if e["msg"] == vdrive.MSG["play"]]


@pytest.fixture(scope="module")
def story(lab):
    """One user's session, run once: a first run with sound, a hand-over, a
    refused disc and file, the quit; then --quit with none running and a
    first run with no disc. What each step gave, for the tests to read."""
    WORK.mkdir(parents=True, exist_ok=True)
    first, second, wrong = WORK / "first.link", WORK / "second.link", WORK / "wrong.link"
    first.write_text(FIRST)
    second.write_text(SECOND)
    wrong.write_text(WRONG)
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
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def script(*args):
        return subprocess.run([str(SCRIPT), "--build", os.environ["PELAVO_WIN32_DIR"], *args],
                              env=env, capture_output=True, text=True, timeout=60)

    wine = winelab.Programs(prefix, lab.xvfb.display, os.environ["PELAVO_WIN32_DIR"])
    seen = {"first": first, "second": second, "wrong": wrong, "log": log, "prefix": prefix}
    try:
        # The prefix is set up on the first run: up to a minute.
        assert winelab.wait_for(lambda: _plays(log) or running.poll() is not None, 90), \
            "no play reached the drive (exit %r)" % running.poll()
        assert running.poll() is None, running.stderr.read()
        seen["handed"] = subprocess.run(command + [str(second)], env=env, capture_output=True,
                                        text=True, timeout=60)
        seen["both played"] = winelab.wait_for(lambda: len(_plays(log)) >= 2, 20)
        time.sleep(3)  # the second stretch, two seconds, played out
        # A file for another disc, with a disc the running copy cannot take.
        seen["refused"] = script("--disc", "1:00.00", str(wrong))
        seen["quit"] = script("--quit")
        seen["exit"] = wine.wait(running, 30, "the first run after --quit")
    finally:
        wine.kill(running)
        wine.close()
        server.stop()
    seen["started"] = running.stderr.read()
    seen["no copy"] = script("--quit")
    seen["no disc"] = script(str(first))
    wine.close()
    seen["samples"] = len(soundlab.wav_samples(wav)) // soundlab.SAMPLE_BYTES
    return seen


def test_the_first_run_sets_up_its_prefix_and_says_the_program_will_play(story):
    assert "the program will play %s" % story["first"] in story["started"], story["started"]
    assert (story["prefix"] / "drive_c" / "windows" / "system32" / vdrive.DRIVER).exists()
    assert story["exit"] == 0, story["started"]


def test_a_second_run_hands_its_file_to_the_running_copy_which_plays_it(story):
    handed = story["handed"]
    assert handed.returncode == 0, handed.stderr
    assert "the program will play %s" % story["second"] in handed.stderr, handed.stderr
    assert "handing %s to the running copy" % story["second"] in handed.stderr, handed.stderr
    assert story["both played"], _plays(story["log"])
    plays = _plays(story["log"])
    assert [(p["from"], p["result"]) for p in plays] == [(1, 0), (2, 0)], plays


def test_a_disc_not_taken_and_a_file_the_program_drops_are_said_and_it_goes_over(story):
    refused = story["refused"]
    assert refused.returncode == 0, refused.stderr
    for words in ("its drive keeps the disc it has, and --disc 1:00.00 is not taken",
                  "the program will drop %s" % story["wrong"],
                  "the file names ident 1051 (0:14.01), the drive reports 1050",
                  "handing %s to the running copy all the same" % story["wrong"]):
        assert words in refused.stderr, refused.stderr


def test_quit_ends_the_running_copy_and_with_none_says_so(story):
    quit = story["quit"]
    assert quit.returncode == 0 and "the running copy ends" in quit.stderr, quit.stderr
    none = story["no copy"]
    assert none.returncode == 1 and "no copy is running" in none.stderr, none.stderr


def test_a_first_run_without_a_disc_says_what_to_pass(story):
    nodisc = story["no disc"]
    assert nodisc.returncode == 2, nodisc.stderr
    assert "no disc: give --image RIP" in nodisc.stderr and "--disc TRACKS" in nodisc.stderr


def test_the_sound_was_heard_and_the_drives_copy_holds_it(story):
    log = story["log"]
    # The wait's polls of the drive's mode: written once, with their count.
    entries, total = vdrive.read_log(log)
    assert '"repeat": ' in log.read_text(), "no run of repeats counted"
    assert total > len(entries)
    notes = vdrive.read_notes(log)
    assert soundlab.said(notes, "silence") == [], notes
    # The device played the first stretch up to the hand-off, then all of the second.
    second_stretch = 2 * 75 * soundlab.FRAME_SAMPLES
    assert second_stretch < story["samples"] < second_stretch + 9 * 75 * soundlab.FRAME_SAMPLES

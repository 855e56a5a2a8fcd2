"""scripts/pelavo-wine's set-up under hostile conditions, on one data folder:
a prefix whose set-up was cut short (system.reg written, the drive never
registered) and two first runs at the same time, from a folder whose name an
ANSI program cannot hold. One run redoes the set-up and says so, the other
waits for it; both play. Then an image whose file is gone is refused before
the program starts, and a setting the driver refuses at its load is told
after the run in the driver's own words. No input file changes."""

import hashlib
import os
import subprocess
import time
from pathlib import Path

import pytest

import vdrive
import winelab

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "pelavo-wine-setup"
SCRIPT = Path(os.environ.get("PELAVO_SOURCE_DIR", ".")) / "scripts" / "pelavo-wine"
LINK = "[commands]\nplay 1 0 0 0 1 0 2 0\n"


def _digests(folder):
    return {p.name: hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.iterdir()) if p.is_file()}


def _quit_all(wine, runs, timeout=30):
    """Posts the quit command until every run has ended: two first starts at
    once may both have become the running copy."""
    deadline = time.monotonic() + timeout
    while any(r.poll() is None for r in runs) and time.monotonic() < deadline:
        wine.quit()
        winelab.wait_for(lambda: all(r.poll() is not None for r in runs), 2)
    return [wine.wait(r, 5, "a run after the quit") for r in runs]


def _plays(log):
    return vdrive.plays(log) if log.exists() else []


def _start(wine, command, env, name):
    """A run with its standard error in a file (Wine's helper processes would
    hold a pipe open); the file is kept for a reader of a failure. It is
    ended with the prefix's programs."""
    with open(WORK / ("%s.txt" % name), "w") as said:
        proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=said)
    wine.started.append(proc)
    return proc


def _said(name):
    return (WORK / ("%s.txt" % name)).read_text()


def _rips():
    """The input files, in a folder whose name an ANSI program cannot hold."""
    rips = WORK / "日本語 \"rip\""
    rips.mkdir(parents=True, exist_ok=True)
    subprocess.run([os.environ["PELAVO_DISCGEN"], "--tracks", "0:04.00", "--format", "wav",
                    str(rips / "disc")], check=True, stdout=subprocess.DEVNULL, timeout=60)
    (rips / "play.link").write_text(LINK)
    (rips / "bad.cue").write_text('FILE "gone.wav" WAVE\n  TRACK 01 AUDIO\n'
                                  '    INDEX 01 00:00:00\n')
    return rips


@pytest.fixture(scope="module")
def story(lab):
    """The session on one data folder, run once: a prefix whose set-up was cut
    short, two first runs at once, the quit; then a run on an image whose
    file is gone and one with a setting the driver refuses. What each step
    gave, for the tests to read."""
    rips = _rips()
    seen = {"before": _digests(rips)}
    data, log = WORK / "data", WORK / "requests.jsonl"
    log.unlink(missing_ok=True)
    prefix = data / "pelavo" / "wineprefix"
    wine = winelab.Programs(prefix, lab.xvfb.display, os.environ["PELAVO_WIN32_DIR"])
    winelab.end_wineserver(wine.env)
    subprocess.run(["rm", "-rf", str(data)], check=True)
    prefix.mkdir(parents=True)
    (prefix / "system.reg").write_text("WINE REGISTRY Version 2\n")  # cut short here
    env = dict(os.environ, XDG_DATA_HOME=str(data), DISPLAY=lab.xvfb.display,
               PELAVO_VDRIVE_SOUND="off", PELAVO_VDRIVE_LOG=vdrive.windows_path(log))
    for name in ("WINEPREFIX", "PELAVO_HOME", "PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_IMAGE"):
        env.pop(name, None)
    command = [str(SCRIPT), "--build", os.environ["PELAVO_WIN32_DIR"], "--image",
               str(rips / "disc.cue"), str(rips / "play.link")]
    try:
        runs = [_start(wine, command, env, "run-0"), _start(wine, command, env, "run-1")]
        assert winelab.wait_for(lambda: _plays(log) or
                                any(r.poll() not in (None, 0) for r in runs), 120), \
            "no play reached the drive: %r" % [r.poll() for r in runs]
        seen["codes"] = _quit_all(wine, runs)
        seen["said"] = [_said("run-0"), _said("run-1")]
        seen["ready"] = (prefix / ".pelavo-ready").exists()
        seen["plays"] = _plays(log)
        refused = _start(wine, command[:-2] + [str(rips / "bad.cue"), str(rips / "play.link")],
                         env, "run-gone")
        seen["gone"] = (wine.wait(refused, 60, "the run on an image whose file is gone"),
                        _said("run-gone"))
        failing = _start(wine, command[:-3] + ["--disc", "0:04.00", str(rips / "play.link")],
                         dict(env, PELAVO_VDRIVE_FAIL="bogus"), "run-refused")
        assert winelab.wait_for(wine.window_exists, 60)
        seen["refused setting"] = (_quit_all(wine, [failing])[0], _said("run-refused"))
    finally:
        wine.close()
    seen["after"] = _digests(rips)
    seen["half written"] = (list((data / "pelavo").glob("*.reg.*")) +
                            list((prefix / "drive_c" / "pelavo").glob("*.new.*")))
    return seen


def test_a_set_up_cut_short_is_redone_by_one_first_run_and_both_play(story):
    said = story["said"]
    assert story["codes"] == [0, 0], said
    assert sum("cut short before; setting it up again" in s for s in said) == 1, said
    assert story["ready"]
    assert [p["result"] for p in story["plays"]][:1] == [0], story["plays"]


def test_both_first_runs_hand_wine_the_files_by_names_it_can_hold(story):
    said = story["said"]
    assert all("handed to Wine as C:\\pelavo\\names\\" in s for s in said), said


def test_an_image_whose_file_is_gone_is_refused_before_the_program_starts(story):
    code, text = story["gone"]
    assert code == 1 and "gone.wav" in text and \
        "cannot open the file" in text and "the program is not started" in text, text


def test_a_setting_the_driver_refuses_at_its_load_is_told_after_the_run(story):
    code, text = story["refused setting"]
    assert code == 0, text
    assert "the drive said:" in text and "the drive refused its settings" in text and \
        '"bogus"' in text, text


def test_no_input_file_changes_and_no_file_is_left_half_written(story):
    assert story["after"] == story["before"]
    assert not story["half written"], story["half written"]


@pytest.mark.parametrize("make, args, said", [
    (lambda d: os.mkfifo(d / "f.link"), ["f.link"], "f.link is no regular file"),
    (lambda d: (d / "x.link").write_text(LINK), ["--image", ".", "x.link"],
     "is no regular file (a folder"),
    (lambda d: None, ["gone.link"], "gone.link: no such file"),
])
def test_what_is_no_regular_file_is_refused_before_wine(tmp_path, make, args, said):
    make(tmp_path)
    run = subprocess.run([str(SCRIPT), "--build", os.environ["PELAVO_WIN32_DIR"]] + args,
                         cwd=tmp_path, env=dict(os.environ, XDG_DATA_HOME=str(tmp_path / "data")),
                         capture_output=True, text=True, timeout=30)
    assert run.returncode == 2 and said in run.stderr, run.stderr
    assert not (tmp_path / "data").exists()

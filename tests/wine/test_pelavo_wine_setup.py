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


def _quit_all(wine_env, runs, timeout=30):
    """Posts the quit command until every run has ended: two first starts at
    once may both have become the running copy."""
    sendcmd = Path(os.environ["PELAVO_WIN32_DIR"]) / "tests" / "wine" / "sendcmd.exe"
    deadline = time.monotonic() + timeout
    while any(r.poll() is None for r in runs) and time.monotonic() < deadline:
        subprocess.run(["wine", str(sendcmd), "post", "4", "0"], env=wine_env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout)
        winelab.wait_for(lambda: all(r.poll() is not None for r in runs), 2)
    return [r.wait(5) for r in runs]


def _plays(log):
    return vdrive.plays(log) if log.exists() else []


def _start(command, env, name):
    """A run with its standard error in a file (Wine's helper processes would
    hold a pipe open); the file is kept for a reader of a failure."""
    with open(WORK / ("%s.txt" % name), "w") as said:
        return subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=said)


def _said(name):
    return (WORK / ("%s.txt" % name)).read_text()


def test_cut_short_set_up_two_first_runs_and_a_refused_image(lab):
    rips = WORK / "日本語 \"rip\""
    rips.mkdir(parents=True, exist_ok=True)
    subprocess.run([os.environ["PELAVO_DISCGEN"], "--tracks", "0:04.00", "--format", "wav",
                    str(rips / "disc")], check=True, stdout=subprocess.DEVNULL, timeout=60)
    (rips / "play.link").write_text(LINK)
    (rips / "bad.cue").write_text('FILE "gone.wav" WAVE\n  TRACK 01 AUDIO\n'
                                  '    INDEX 01 00:00:00\n')
    before = _digests(rips)
    data, log = WORK / "data", WORK / "requests.jsonl"
    log.unlink(missing_ok=True)
    prefix = data / "pelavo" / "wineprefix"
    winelab.end_wineserver(winelab.wine_env(prefix, lab.xvfb.display))
    subprocess.run(["rm", "-rf", str(data)], check=True)
    prefix.mkdir(parents=True)
    (prefix / "system.reg").write_text("WINE REGISTRY Version 2\n")  # cut short here
    env = dict(os.environ, XDG_DATA_HOME=str(data), DISPLAY=lab.xvfb.display,
               PELAVO_VDRIVE_SOUND="off", PELAVO_VDRIVE_LOG=vdrive.windows_path(log))
    for name in ("WINEPREFIX", "PELAVO_HOME", "PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_IMAGE"):
        env.pop(name, None)
    command = [str(SCRIPT), "--build", os.environ["PELAVO_WIN32_DIR"], "--image",
               str(rips / "disc.cue"), str(rips / "play.link")]
    wine_env = winelab.wine_env(prefix, lab.xvfb.display)
    runs = [_start(command, env, "run-0"), _start(command, env, "run-1")]
    try:
        assert winelab.wait_for(lambda: _plays(log) or
                                any(r.poll() not in (None, 0) for r in runs), 120), \
            "no play reached the drive: %r" % [r.poll() for r in runs]
        codes = _quit_all(wine_env, runs)
        said = [_said("run-0"), _said("run-1")]
        assert codes == [0, 0], said
        assert sum("cut short before; setting it up again" in s for s in said) == 1, said
        assert all("handed to Wine as C:\\pelavo\\names\\" in s for s in said), said
        assert (prefix / ".pelavo-ready").exists()
        assert [p["result"] for p in _plays(log)][:1] == [0], _plays(log)

        # A sheet whose file is gone is refused before the program starts.
        refused = _start(command[:-2] + [str(rips / "bad.cue"), str(rips / "play.link")], env,
                         "run-gone")
        runs.append(refused)
        refused.wait(60)
        text = _said("run-gone")
        assert refused.returncode == 1 and "gone.wav" in text and \
            "cannot open the file" in text and "the program is not started" in text, text
        # A setting the driver refuses at its load is told after the run.
        failing = _start(command[:-3] + ["--disc", "0:04.00", str(rips / "play.link")],
                         dict(env, PELAVO_VDRIVE_FAIL="bogus"), "run-refused")
        runs.append(failing)
        assert winelab.wait_for(lambda: lab_window(wine_env), 60)
        (code,) = _quit_all(wine_env, [failing])
        text = _said("run-refused")
        assert code == 0, text
        assert "the drive said:" in text and "the drive refused its settings" in text and \
            '"bogus"' in text, text
    finally:
        for r in runs:
            if r.poll() is None:
                r.kill()
                r.wait()
        winelab.end_wineserver(wine_env)
    assert _digests(rips) == before
    assert not list((data / "pelavo").glob("*.reg.*")) and \
        not list((prefix / "drive_c" / "pelavo").glob("*.new.*"))


def lab_window(wine_env):
    """Whether a pelavo.exe window is up."""
    sendcmd = Path(os.environ["PELAVO_WIN32_DIR"]) / "tests" / "wine" / "sendcmd.exe"
    # No pipes: Wine's helper processes would hold them open.
    found = subprocess.run(["wine", str(sendcmd), "exists"], env=wine_env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
    return found.returncode == 0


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

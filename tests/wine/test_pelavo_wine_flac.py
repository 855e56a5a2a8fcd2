"""scripts/pelavo-wine on a rip of FLAC files, one a track, as ripping tools
write it (FILE "x.flac" WAVE): the drive decodes them itself, so with no
flac tool on the PATH at all and nothing written to the user's cache, it
plays their samples across the two files."""

import os
import shutil
import stat
import subprocess
import time
from pathlib import Path

import pulse
import soundlab
import vdrive
import winelab

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "pelavo-wine-flac"
SCRIPT = Path(os.environ.get("PELAVO_SOURCE_DIR", ".")) / "scripts" / "pelavo-wine"
# From a second into track 1 to a second into track 2: frames 225 to 450.
LINK = "[commands]\nplay 1 0 1 0 2 0 1 0\n"
PLAYED = (225 * soundlab.FRAME_SAMPLES, 450 * soundlab.FRAME_SAMPLES)


def _flac_rip(folder):
    """Two tracks of counter content, one FLAC file a track, and its sheet."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run([os.environ["PELAVO_DISCGEN"], "--tracks", "0:03.00,0:02.00", "--layout",
                    "track", "--format", "wav", str(folder / "rip")], check=True,
                   stdout=subprocess.DEVNULL, timeout=60)
    sheet = (folder / "rip.cue").read_text()
    for wav in sorted(folder.glob("rip *.wav")):
        subprocess.run(["flac", "-s", "-f", "--delete-input-file", str(wav)], check=True)
        sheet = sheet.replace(wav.name, wav.with_suffix(".flac").name)
    flac_sheet = folder / "flac.cue"
    flac_sheet.write_text(sheet)
    return flac_sheet


def _without_flac(folder):
    """A PATH whose flac and metaflac fail and say so."""
    tools = folder / "no-flac"
    tools.mkdir(parents=True, exist_ok=True)
    for name in ("flac", "metaflac"):
        fake = tools / name
        fake.write_text("#!/bin/sh\necho 'the flac tool was run' >&2\nexit 99\n")
        fake.chmod(fake.stat().st_mode | stat.S_IEXEC)
    return "%s:%s" % (tools, os.environ["PATH"])


def _play(lab, server, sheet, link, name, path=None):
    """One run of pelavo-wine until its stretch has played; its standard error
    and the disc runs of what the device played."""
    log, wav = WORK / ("%s.jsonl" % name), WORK / ("%s.wav" % name)
    for f in (log, wav):
        f.unlink(missing_ok=True)
    env = server.env(dict(os.environ, XDG_DATA_HOME=str(WORK / "data"),
                          XDG_CACHE_HOME=str(WORK / "cache"), DISPLAY=lab.xvfb.display,
                          PELAVO_VDRIVE_LOG=vdrive.windows_path(log),
                          PELAVO_VDRIVE_WAV=vdrive.windows_path(wav)))
    for variable in ("WINEPREFIX", "PELAVO_HOME", "PELAVO_CACHE", "PELAVO_VDRIVE_SOUND",
                     "PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_IMAGE"):
        env.pop(variable, None)
    if path:
        env["PATH"] = path
    prefix = WORK / "data" / "pelavo" / "wineprefix"
    wine = winelab.Programs(prefix, lab.xvfb.display, os.environ["PELAVO_WIN32_DIR"])
    running = subprocess.Popen([str(SCRIPT), "--build", os.environ["PELAVO_WIN32_DIR"],
                                "--image", str(sheet), str(link)], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        # The first run sets the prefix up: up to a minute.
        played = lambda: log.exists() and vdrive.plays(log)
        assert winelab.wait_for(lambda: played() or running.poll() is not None, 90), \
            "no play reached the drive"
        assert running.poll() is None, running.stderr.read()
        time.sleep(3 + 1)  # the three seconds of the stretch, played out
        assert wine.quit(running) == 0
    finally:
        wine.kill(running)
        wine.close()
    said = running.stderr.read()
    runs = soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], wav)
    return said, [(r.sample, r.end) for r in runs]


def test_a_flac_rip_plays_without_the_flac_tool_or_a_cache(lab):
    shutil.rmtree(WORK / "cache", ignore_errors=True)
    sheet = _flac_rip(WORK / "rip")
    link = WORK / "across.link"
    link.write_text(LINK)
    server = pulse.Pulse(WORK / "pulse").start()
    try:
        said, heard = _play(lab, server, sheet, link, "first", path=_without_flac(WORK))
        assert "the flac tool was run" not in said, said
        assert heard == [PLAYED], said
    finally:
        server.stop()
    assert not (WORK / "cache" / "pelavo").exists()

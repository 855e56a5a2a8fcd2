"""make demo: the real pelavo.exe under Wine plays examples/tones.link from
the release's example disc (tones.cue with tones.flac, which the win32 build
makes and checks against the link file's ident), with sound. On a desktop
whose sound server answers, it is heard there and recorded off that server's
output; elsewhere a PulseAudio daemon of the demo's own plays it into a null
sink, which is recorded. Prints the drive's requests as a timeline while it
plays, and leaves in build/demo/: the screenshot, the timeline picture
(linkcheck --timeline), the recording and its spectrogram (sox). Runs on
$DISPLAY when there is one, else on an Xvfb display of its own. The Wine
prefix is kept in build/demo for the next run."""

import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "wine"))

import drivelog  # noqa: E402
import pulse  # noqa: E402
import vdrive  # noqa: E402
import winelab  # noqa: E402

LINK = ROOT / "examples" / "tones.link"
PLAY_SECONDS = 22  # from the first request: every command of tones.link, and a margin
OUT = ROOT / "build" / "demo"
WIN32 = Path(os.environ.get("PELAVO_WIN32_DIR", ROOT / "build" / "win32"))
HOST = Path(os.environ.get("PELAVO_HOST_DIR", ROOT / "build" / "host"))
SHEET = WIN32 / "package" / "disc" / "tones.cue"
LINKCHECK = HOST / "tools" / "linkcheck" / "linkcheck"


def say(text=""):
    print(text, flush=True)


def shown(path):
    return path.relative_to(ROOT) if path.is_relative_to(ROOT) else path


def prefix_ready(prefix, display):
    """The prefix of an earlier run, or a new one as the tests make theirs;
    the drive's installation is brought to this build's either way."""
    if not (prefix / "system.reg").exists():
        say("setting up a Wine prefix in %s (once)" % shown(prefix))
        vdrive.make_template(prefix, display, WIN32)
    else:
        vdrive.install(prefix, winelab.wine_env(prefix, display), WIN32,
                       prefix.parent / "setup.log")


def desktop_sound():
    """True when the user's own sound server answers: the demo is heard there."""
    if not shutil.which("pactl") or not os.environ.get("DISPLAY"):
        return False
    return subprocess.run(["pactl", "info"], capture_output=True, timeout=10).returncode == 0


def window_id(env, timeout=20):
    found = winelab.wait_for(lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % winelab.CLASS_NAME],
        env=env, capture_output=True, text=True).stdout.split(), timeout, step=0.05)
    return found[0] if found else None


def screenshot(env, path):
    """The window as it shows before it minimises itself, 2 to 3 s after start."""
    window = window_id(env)
    if not window:
        return False
    time.sleep(0.5)  # its first paint
    return subprocess.run(["import", "-window", window, str(path)], env=env,
                          stderr=subprocess.DEVNULL).returncode == 0


def play(wine, env, link, log, shot):
    """pelavo.exe on the link file, its drive's requests listed as they come,
    and the quit command PLAY_SECONDS after the first: its exit code (None
    when it did not run to the quit, which is said) and whether the
    screenshot was taken."""
    proc = wine.start(wine.pelavo, vdrive.windows_path(link), env=env)
    shot_taken = screenshot(env, shot)
    follower = drivelog.Follower(LINKCHECK, log)
    try:
        played = vdrive.run_events(wine, proc, log, env, [(1000 * PLAY_SECONDS, "quit")],
                                   vdrive.Played())
    except AssertionError as e:
        say("demo: %s" % e)
        return None, shot_taken
    finally:
        follower.stop()
    return played.exit_code, shot_taken


def spectrogram(recording, picture):
    # Down to 8 kHz: the tones lie below 4 kHz, where the picture then shows them.
    return subprocess.run(["sox", str(recording), "-n", "rate", "8k", "spectrogram", "-x", "1200", "-Y", "400",
                           "-z", "90", "-t", "pelavo.exe playing tones.link", "-o", str(picture)],
                          stderr=subprocess.DEVNULL).returncode == 0


def main():
    winelab.require_tools()
    for exe in winelab.exes(WIN32)[:3] + [vdrive.driver_file(WIN32), SHEET, LINKCHECK]:
        if not exe.exists():
            sys.exit("demo: %s is missing: build the host and win32 trees first (make demo does)" % exe)
    if not shutil.which("sox"):
        sys.exit("demo: sox is missing (run scripts/install-deps.sh)")
    OUT.mkdir(parents=True, exist_ok=True)
    timeline = OUT / "timeline.svg"
    subprocess.run([str(LINKCHECK), "--play", "--image", str(SHEET), "--timeline",
                    str(timeline), str(LINK)], stdout=subprocess.DEVNULL, timeout=120, check=True)
    heard = desktop_sound()
    server = None if heard else pulse.Pulse(OUT / "pulse").start()
    xvfb, display = None, os.environ.get("DISPLAY")
    if not display:
        xvfb = winelab.Xvfb(OUT / "xvfb.log")
        display = xvfb.start()
    prefix = OUT / "wineprefix"
    wine = winelab.Programs(prefix, display, WIN32, OUT)
    wine.quit_sender = [WIN32 / winelab.wineprefix.QUIT_TOOL]  # as a user ends it
    env = wine.env
    log, shot = OUT / "requests.jsonl", OUT / "pelavo.png"
    recording, picture, copy = OUT / "recording.wav", OUT / "spectrogram.png", OUT / "played.wav"
    for path in (log, shot, recording, picture, copy):
        path.unlink(missing_ok=True)
    recorder = None
    try:
        prefix_ready(prefix, display)
        run_env = vdrive.drive_env(env, "none", log, sound=True, wav=copy, image=SHEET)
        if server:
            run_env = server.env(run_env)
            recorder = server.record(recording)
        else:
            recorder = subprocess.Popen(["parec", "-d", "@DEFAULT_MONITOR@", "--file-format=wav",
                                         "--rate=44100", "--format=s16le", "--channels=2",
                                         str(recording)], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        say("pelavo.exe %s on the example disc %s, display %s%s, sound %s" % (
            shown(LINK), shown(SHEET), display, " (Xvfb)" if xvfb else "",
            "on this desktop" if heard else "into a null sink (no sound server here)"))
        say("the drive's requests, in seconds from the program's start:")
        code, shot_taken = play(wine, run_env, LINK, log, shot)
    finally:
        if recorder:
            winelab.end(recorder)
        wine.close()
        if server:
            server.stop()
        if xvfb:
            xvfb.stop()
    pictured = recording.exists() and spectrogram(recording, picture)
    say()
    if code is not None:
        say("pelavo.exe ended with exit code %d after the quit command" % code)
    say("timeline picture:   %s" % shown(timeline))
    say("recording:          %s" % (shown(recording) if recording.exists() else "none"))
    say("its spectrogram:    %s" % (shown(picture) if pictured else "none"))
    say("the driver's copy:  %s" % (shown(copy) if copy.exists() else "none"))
    say("screenshot:         %s" % (shown(shot) if shot_taken else "none (no window seen)"))
    say("every request:      %s" % shown(log))
    return 0 if code == 0 and shot_taken and pictured else 1


if __name__ == "__main__":
    sys.exit(main())

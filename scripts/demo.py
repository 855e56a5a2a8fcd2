"""make demo: the real pelavo.exe under Wine plays examples/sea.link on the
virtual CD drive. Prints the drive's requests as a timeline while it plays,
saves a screenshot of the window to build/demo/pelavo.png and quits the
program the way another program would (WM_COMMAND 4). Runs on $DISPLAY when
there is one, else on an Xvfb display of its own. The Wine prefix is kept in
build/demo for the next run."""

import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "wine"))

import vdrive  # noqa: E402
import winelab  # noqa: E402

LINK = ROOT / "examples" / "sea.link"
DISC = vdrive.SEA_DISC
PLAY_SECONDS = 10  # from the first request: the play, the wait, the delay, the loop
OUT = ROOT / "build" / "demo"
WIN32 = Path(os.environ.get("PELAVO_WIN32_DIR", ROOT / "build" / "win32"))


def say(text=""):
    print(text, flush=True)


def prefix_ready(prefix, display):
    """The prefix of an earlier run, or a new one as the tests make theirs;
    the driver is copied in afresh either way."""
    driver = vdrive.driver_file(WIN32)
    if not (prefix / "system.reg").exists():
        say("setting up a Wine prefix in %s (once)" % prefix)
        vdrive.make_template(prefix, display, driver)
    else:
        vdrive.copy_driver(prefix, driver)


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


def play(env, log, shot):
    bench_env = dict(env, PELAVO_VDRIVE_DISC=DISC, PELAVO_VDRIVE_LOG=vdrive.windows_path(log))
    started = time.monotonic()
    proc = subprocess.Popen(["wine", str(WIN32 / "app" / "pelavo.exe"), vdrive.windows_path(LINK)],
                            env=bench_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    shot_taken = screenshot(env, shot)
    first = [None]

    def running():
        if first[0] is None and log.exists() and log.stat().st_size:
            first[0] = time.monotonic()
        if first[0] is not None and time.monotonic() > first[0] + PLAY_SECONDS:
            quit_program(env)
            first[0] = float("inf")
        return proc.poll() is None and time.monotonic() < started + 60

    vdrive.follow(log, vdrive.Timeline(say), running)
    if proc.poll() is None:
        proc.kill()
    return proc.wait(), shot_taken


def quit_program(env):
    sendcmd = WIN32 / "tests" / "wine" / "sendcmd.exe"
    subprocess.run(["wine", str(sendcmd), "post", "4", "0"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)


def main():
    winelab.require_tools()
    for exe in winelab.exes(WIN32)[:3] + [vdrive.driver_file(WIN32)]:
        if not exe.exists():
            sys.exit("demo: %s is missing: build the win32 tree first (make demo does)" % exe)
    OUT.mkdir(parents=True, exist_ok=True)
    xvfb, display = None, os.environ.get("DISPLAY")
    if not display:
        xvfb = winelab.Xvfb(OUT / "xvfb.log")
        display = xvfb.start()
    prefix = OUT / "wineprefix"
    env = winelab.wine_env(prefix, display)
    log, shot = OUT / "requests.jsonl", OUT / "pelavo.png"
    log.unlink(missing_ok=True)
    shot.unlink(missing_ok=True)
    try:
        prefix_ready(prefix, display)
        say("pelavo.exe %s on a virtual disc of %s (%d frames), display %s%s" % (
            LINK.relative_to(ROOT), DISC, vdrive.disc_frames(DISC), display,
            " (Xvfb)" if xvfb else ""))
        say("the drive's requests, in seconds from the program's start:")
        code, shot_taken = play(env, log, shot)
        say()
        say("pelavo.exe ended with exit code %d after the quit command" % code)
        say("screenshot: %s" % (shot.relative_to(ROOT) if shot_taken else "none (no window seen)"))
        say("every request: %s" % log.relative_to(ROOT))
        return 0 if code == 0 and shot_taken else 1
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        if xvfb:
            subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL, timeout=30)
            xvfb.stop()


if __name__ == "__main__":
    sys.exit(main())

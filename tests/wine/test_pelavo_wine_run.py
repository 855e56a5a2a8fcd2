"""scripts/pelavo-wine's run from its start to its end, as a user meets it:
without a display, ended by Ctrl+C in a terminal during the set-up and by
signals during a play (nothing of the run left behind), two first runs at
once (no file lost), a prefix whose drive was broken (put right and said),
--record (what the drive played, across a hand-over, against linkcheck's
render) and --log (each request listed as it comes)."""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import termios
import time
from pathlib import Path

import pytest

import pulse
import soundlab
import vdrive
import winelab

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "pelavo-wine-run"
SCRIPT = Path(os.environ.get("PELAVO_SOURCE_DIR", ".")) / "scripts" / "pelavo-wine"
DISC = "0:10.00,0:04.00"
LONG = "[commands]\nplay 1 0 0 0 1 0 9 0\nwait\n"  # nine seconds of track 1, waited for
SHORT = "[commands]\nplay 2 0 0 0 2 0 1 0\nwait\n"  # a second of track 2
# How long a run may take to set up a prefix and start, and to end once told.
START_WITHIN_S = 120
END_WITHIN_S = winelab.QUIT_WITHIN_S


class Runs:
    """Runs of pelavo-wine on one data folder, each with its standard output
    and error in files (Wine's helper processes would hold pipes open)."""

    def __init__(self, lab, name, data, log=True, display=True):
        self.folder = WORK / name
        self.data = data
        self.prefix = self.data / "pelavo" / "wineprefix"
        self.folder.mkdir(parents=True, exist_ok=True)
        self.log = self.folder / "requests.jsonl" if log else None
        env = dict(os.environ, XDG_DATA_HOME=str(self.data), PELAVO_VDRIVE_SOUND="off")
        for variable in ("WINEPREFIX", "PELAVO_HOME", "PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_IMAGE",
                         "PELAVO_VDRIVE_LOG", "PELAVO_VDRIVE_WAV", "DISPLAY"):
            env.pop(variable, None)
        if display:
            env["DISPLAY"] = lab.xvfb.display
        if self.log:
            self.log.unlink(missing_ok=True)
            env["PELAVO_VDRIVE_LOG"] = vdrive.windows_path(self.log)
        self.env = env
        # The runs are ended with the prefix's programs.
        self.wine = winelab.Programs(self.prefix, lab.xvfb.display, os.environ["PELAVO_WIN32_DIR"])

    def command(self, *args):
        return [str(SCRIPT), "--build", os.environ["PELAVO_WIN32_DIR"], *args]

    def start(self, name, *args, **popen):
        with open(self.folder / ("%s.err" % name), "w") as err, \
                open(self.folder / ("%s.out" % name), "w") as out:
            popen.setdefault("stdin", subprocess.DEVNULL)
            popen.setdefault("start_new_session", True)
            proc = subprocess.Popen(self.command(*args), env=popen.pop("env", self.env),
                                    stdout=popen.pop("stdout", out), stderr=err, **popen)
        self.wine.started.append(proc)
        return proc

    def run(self, name, *args, timeout=START_WITHIN_S, **popen):
        proc = self.start(name, *args, **popen)
        proc.wait(timeout)
        return proc.returncode, self.said(name)

    def said(self, name):
        return (self.folder / ("%s.err" % name)).read_text()

    def out(self, name):
        return (self.folder / ("%s.out" % name)).read_text()

    def plays(self):
        return vdrive.plays(self.log) if self.log.exists() else []

    def wait_for_plays(self, count, proc=None, timeout=START_WITHIN_S):
        assert winelab.wait_for(lambda: len(self.plays()) >= count or
                                (proc is not None and proc.poll() is not None), timeout), \
            "%d play(s) did not reach the drive: %r" % (count, self.plays())
        assert proc is None or proc.poll() is None, "the run ended (exit %r)" % proc.poll()

    def wine_processes(self):
        """Processes of this prefix still there: nothing of a run that ended."""
        return prefix_processes(self.prefix)

    def close(self):
        self.wine.close()


def prefix_processes(prefix):
    marker = b"WINEPREFIX=%s\0" % str(prefix).encode()
    found = []
    for proc in Path("/proc").glob("[0-9]*"):
        try:
            if marker in (proc / "environ").read_bytes():
                found.append(int(proc.name))
        except OSError:
            continue
    return found


@pytest.fixture(scope="module")
def shared_data():
    """The data folder of the runs that need no fresh prefix: one prefix (half
    a gigabyte) for all of them, removed with the module."""
    yield WORK / "shared-data"
    shutil.rmtree(WORK / "shared-data", ignore_errors=True)


@pytest.fixture
def runs(lab, shared_data):
    """Runs(name) on the shared data folder; Runs(name, fresh=True) on one of
    their own with no prefix yet, removed after the test."""
    made, fresh_folders = [], []

    def make(name, fresh=False, **kwargs):
        data = WORK / name / "data" if fresh else shared_data
        if fresh:
            shutil.rmtree(data, ignore_errors=True)
            fresh_folders.append(data)
        made.append(Runs(lab, name, data, **kwargs))
        return made[-1]

    yield make
    for r in made:
        r.close()
    for data in fresh_folders:
        shutil.rmtree(data, ignore_errors=True)


def _links(folder):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "long.link").write_text(LONG)
    (folder / "short.link").write_text(SHORT)
    return folder / "long.link", folder / "short.link"


def test_without_a_display_it_plays_on_a_virtual_display_of_its_own(runs):
    r = runs("no-display", display=False)
    long_link, _ = _links(r.folder)
    proc = r.start("first", "--disc", DISC, str(long_link))
    r.wait_for_plays(1, proc)
    said = r.said("first")
    assert "no display (DISPLAY is not set)" in said and "virtual display of its own" in said, said
    display = re.search(r"Xvfb :(\d+)", said)
    socket = Path("/tmp/.X11-unix/X%s" % display[1])
    assert socket.exists(), said
    code, quit = r.run("quit", "--quit")
    assert code == 0 and "the running copy ends" in quit, quit
    assert proc.wait(END_WITHIN_S) == 0, r.said("first")
    # Its display and the prefix's processes went with it.
    assert winelab.wait_for(lambda: not socket.exists() and not r.wine_processes(), 30), \
        (socket, r.wine_processes())


def test_without_a_display_or_xvfb_it_names_the_package(tmp_path):
    tools = tmp_path / "bin"
    tools.mkdir()
    for name in ("wine", "python3"):
        (tools / name).symlink_to(shutil.which(name) or sys.executable)
    (tmp_path / "a.link").write_text(LONG)
    env = dict(os.environ, PATH=str(tools), XDG_DATA_HOME=str(tmp_path / "data"))
    env.pop("DISPLAY", None)
    r = subprocess.run([sys.executable, str(SCRIPT), "--build", os.environ["PELAVO_WIN32_DIR"],
                        "--disc", DISC, str(tmp_path / "a.link")], env=env, capture_output=True,
                       text=True, timeout=30)
    assert r.returncode == 2 and "install the package xvfb" in r.stderr, r.stderr
    assert not (tmp_path / "data" / "pelavo" / "wineprefix").exists()


def _in_a_terminal(slave):
    """The run as a shell in a terminal starts it: the session's leader, the
    terminal its controlling one, so that Ctrl+C there reaches it."""
    def become_leader():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    return dict(stdin=slave, stdout=slave, start_new_session=False, preexec_fn=become_leader)


def test_ctrl_c_in_a_terminal_ends_the_set_up_and_the_next_run_does_it_again(runs):
    r = runs("ctrl-c", fresh=True)
    long_link, _ = _links(r.folder)
    master, slave = os.openpty()
    try:
        proc = r.start("cut", "--disc", DISC, str(long_link), **_in_a_terminal(slave))
        assert winelab.wait_for(lambda: "setting up a Wine prefix" in r.said("cut") or
                                proc.poll() is not None, 60), r.said("cut")
        winelab.wait_for(lambda: r.wine_processes(), 10)  # the boot has begun
        os.write(master, b"\x03")  # Ctrl+C, as typed
        assert proc.wait(END_WITHIN_S) == 130, r.said("cut")
    finally:
        os.close(slave)
        os.close(master)
    assert "SIGINT: the run ends" in r.said("cut")
    assert winelab.wait_for(lambda: not r.wine_processes(), 10), r.wine_processes()
    assert not (r.prefix / ".pelavo-ready").exists()
    assert r.plays() == []
    # The next run sets the prefix up again, says so, and plays.
    again = r.start("again", "--disc", DISC, str(long_link))
    r.wait_for_plays(1, again)
    assert "was cut short before; setting it up again" in r.said("again"), r.said("again")
    assert r.run("quit", "--quit")[0] == 0
    assert again.wait(END_WITHIN_S) == 0


@pytest.mark.parametrize("how, send, status", [
    ("SIGINT to the group", lambda p: os.killpg(p.pid, signal.SIGINT), 130),
    ("SIGTERM", lambda p: p.send_signal(signal.SIGTERM), 128 + signal.SIGTERM),
    ("SIGHUP", lambda p: p.send_signal(signal.SIGHUP), 128 + signal.SIGHUP),
])
def test_a_signal_during_a_play_ends_the_program_and_its_wine(runs, how, send, status):
    r = runs("signals")
    long_link, _ = _links(r.folder)
    before = len(r.plays())
    proc = r.start(how, "--disc", DISC, str(long_link))
    r.wait_for_plays(before + 1, proc)
    send(proc)
    assert proc.wait(END_WITHIN_S) == status, r.said(how)
    said = r.said(how)
    assert "the run ends" in said and "ending the program (window command 4" in said, said
    assert winelab.wait_for(lambda: not r.wine_processes(), 10), r.wine_processes()
    # The program got its quit: the drive heard its close.
    entries, _ = vdrive.read_log(r.log)
    assert entries[-1]["msg"] == vdrive.MSG["close"], entries[-3:]


def test_what_the_driver_noted_is_told_after_a_run_ended_by_ctrl_c(runs):
    # Without a window to close, Ctrl+C is how a run often ends: the
    # driver's notes must reach the screen then too.
    r = runs("notes-on-ctrl-c")
    long_link, _ = _links(r.folder)
    proc = r.start("cut", "--disc", DISC, str(long_link),
                   env=dict(r.env, PELAVO_VDRIVE_FAIL="bogus"))
    # The driver refuses the setting at its load, and the program's open with it.
    notes = r.prefix / "drive_c" / "users"
    assert winelab.wait_for(lambda: any('"bogus"' in f.read_text(errors="replace") for f in
                                        notes.glob("*/AppData/Local/pelavo/pelavocd-notes.txt"))
                            or proc.poll() is not None, START_WITHIN_S), r.said("cut")
    assert proc.poll() is None, r.said("cut")
    os.killpg(proc.pid, signal.SIGINT)
    assert proc.wait(END_WITHIN_S) == 130, r.said("cut")
    said = r.said("cut")
    assert "the drive said:" in said and "the drive refused its settings" in said and \
        '"bogus"' in said, said


def test_two_first_runs_at_once_both_files_reach_the_program_in_order(runs):
    r = runs("two-first", fresh=True)
    long_link, short_link = _links(r.folder)
    first = r.start("a", "--disc", DISC, str(long_link))
    second = r.start("b", "--disc", DISC, str(short_link))
    r.wait_for_plays(2, timeout=2 * START_WITHIN_S)
    said = {"a": r.said("a"), "b": r.said("b")}
    waited = [name for name, text in said.items() if "waiting for it" in text]
    assert len(waited) == 1, said
    handed, other = waited[0], "b" if waited[0] == "a" else "a"
    link = {"a": long_link, "b": short_link}
    assert "handing %s to the running copy" % link[handed] in said[handed], said
    proc = {"a": first, "b": second}
    assert proc[handed].wait(END_WITHIN_S) == 0, said
    # The first run's file first, then the file handed over.
    starts = {long_link: 1, short_link: 2}  # the track each plays from
    assert [p["from"] & 0xFF for p in r.plays()] == [starts[link[other]], starts[link[handed]]]
    assert r.run("quit", "--quit")[0] == 0
    assert proc[other].wait(END_WITHIN_S) == 0


def test_a_broken_drive_installation_is_put_right_and_said(runs):
    r = runs("repair")
    long_link, _ = _links(r.folder)
    proc = r.start("set-up", "--disc", DISC, str(long_link))
    r.wait_for_plays(1, proc)
    assert r.run("quit", "--quit")[0] == 0 and proc.wait(END_WITHIN_S) == 0
    # Another program's registration for cdaudio, and the driver file gone.
    key = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\MCI"
    subprocess.run(["wine", "reg", "add", key, "/v", "cdaudio", "/d", "mcicda.dll", "/f"],
                   env=r.wine.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=60)
    (r.prefix / "drive_c" / "windows" / "system32" / vdrive.DRIVER).unlink()
    winelab.end_wineserver(r.wine.env)
    r.log.unlink()
    proc = r.start("repaired", "--disc", DISC, str(long_link))
    r.wait_for_plays(1, proc)
    said = r.said("repaired")
    assert "was not installed as this build has it; pelavodrive install put it right" in said, said
    assert "pelavocd.drv" in said.split("put it right")[1], said
    assert r.run("quit", "--quit")[0] == 0 and proc.wait(END_WITHIN_S) == 0


RIP_TRACKS = "0:04.00,0:04.00"
FIRST_STRETCH = "[commands]\nplay 1 0 1 0 1 0 2 0\nwait\n"
SECOND_STRETCH = "[commands]\nplay 2 0 0 0 2 0 1 0\nwait\n"


def test_record_keeps_what_the_drive_played_across_a_hand_over_as_linkcheck_renders_it(runs):
    r = runs("record")
    rip = soundlab.make_disc(os.environ["PELAVO_DISCGEN"], r.folder / "rip", RIP_TRACKS)
    first, second = r.folder / "first.link", r.folder / "second.link"
    first.write_text(FIRST_STRETCH)
    second.write_text(SECOND_STRETCH)
    heard = r.folder / "heard.wav"
    heard.unlink(missing_ok=True)
    server = pulse.Pulse(r.folder / "pulse").start()
    env = server.env(dict(r.env))
    env.pop("PELAVO_VDRIVE_SOUND")
    try:
        proc = r.start("first", "--record", str(heard), "--image", str(rip.sheet), str(first),
                       env=env)
        r.wait_for_plays(1, proc)
        time.sleep(2)  # the first stretch, a second, played out before the hand-over
        code, said = r.run("second", str(second), env=env, timeout=60)
        assert code == 0, said
        r.wait_for_plays(2, proc)
        time.sleep(2)  # the second stretch, played out
        assert r.run("quit", "--quit", env=env)[0] == 0
        assert proc.wait(END_WITHIN_S) == 0, r.said("first")
    finally:
        server.stop()
    assert "what the drive played is in %s" % heard in r.said("first"), r.said("first")
    expected = []
    for link in (first, second):
        render = r.folder / (link.stem + "-render.wav")
        subprocess.run([os.environ["PELAVO_LINKCHECK"], "--play", "--image", str(rip.sheet),
                        "--render", str(render), str(link)], stdout=subprocess.DEVNULL,
                       check=True, timeout=60)
        expected += soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], render)
    runs_heard = soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], heard)
    assert [(x.sample, x.end) for x in runs_heard] == [(x.sample, x.end) for x in expected]


def test_log_lists_each_request_of_the_drive_as_it_comes(runs):
    r = runs("log", log=False)
    long_link, _ = _links(r.folder)
    proc = r.start("logged", "--log", "--disc", DISC, str(long_link))
    play = "MCI_PLAY flags=0x000C from=T1 0:00.00 to=T1 0:09.00 -> 0"
    # Listed while the program plays, before it ends.
    assert winelab.wait_for(lambda: play in r.out("logged") or proc.poll() is not None,
                            START_WITHIN_S), r.said("logged")
    assert proc.poll() is None, r.said("logged")
    assert r.run("quit", "--quit")[0] == 0 and proc.wait(END_WITHIN_S) == 0
    listed = r.out("logged")
    assert re.search(r"^  \d+\.\d{3}s \[0\] MCI_OPEN flags=0x[0-9A-F]{4} -> 0 = device 1$",
                     listed, re.M), listed
    assert "MCI_CLOSE" in listed.splitlines()[-2] + listed.splitlines()[-1], listed
    # The log of its own goes with the run.
    assert not list((r.prefix / "drive_c" / "pelavo" / "logs").glob("*"))

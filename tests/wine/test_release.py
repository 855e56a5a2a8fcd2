"""Ostrine Pelavo as a Windows user runs it, from the release zip alone, in a
fresh prefix: unpack, install the drive, insert a BIN rip, play a link file
with the sound recorded, insert a FLAC rip while it plays and hand it a link
file for that disc, eject, uninstall. Also: the driver plays a FLAC rip
itself, with no flac tool anywhere on the PATH."""

import os
import subprocess
import zipfile
from pathlib import Path

import pytest

import pulse
import soundlab
import vdrive
import winelab
from test_pelavo_wine_flac import _flac_rip, _without_flac, LINK, PLAYED

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "release"
WIN32 = Path(os.environ.get("PELAVO_WIN32_DIR", "."))
MCI32 = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\MCI32"
MCI = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\MCI"
# No CD-ROM under Wine: Wine's own cdaudio driver cannot be loaded.
WINES_OWN_OPEN = "open cdaudio -> 266"
# Disc A, a BIN rip: 0:06.00 and 0:02.00, ident 599; one to three seconds
# into track 1 (frames 225 to 375). Disc B is the FLAC rip (ident 374):
# its link file plays the first second of track 2 (frames 375 to 450).
DISC_A = "0:06.00,0:02.00"
LINK_A = "[cd]\nident=599\n[commands]\nplay 1 0 1 0 1 0 3 0\n"
LINK_B = "[cd]\nident=374\n[commands]\nplay 2 0 0 0 2 0 1 0\n"
STRETCH_A = (225 * soundlab.FRAME_SAMPLES, 375 * soundlab.FRAME_SAMPLES)
STRETCH_B = (375 * soundlab.FRAME_SAMPLES, 450 * soundlab.FRAME_SAMPLES)


def _export(env, key, name):
    """A key as `reg export` writes it (value types and bytes); None when the
    key is not there."""
    out = WORK / ("%s.reg" % name)
    out.unlink(missing_ok=True)
    subprocess.run(["wine", "reg", "export", key, vdrive.windows_path(out), "/y"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    return out.read_bytes().decode("utf-16") if out.exists() else None


class User:
    """A Windows user in a prefix of the test's own, with the unpacked zip."""

    def __init__(self, display):
        self.prefix = WORK / "prefix"
        winelab.make_prefix(self.prefix, display)
        self.env = winelab.wine_env(self.prefix, display)
        for name in ("PELAVO_VDRIVE_IMAGE", "PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_SOUND",
                     "PELAVO_VDRIVE_FAIL", "PELAVO_VDRIVE_WAV", "PELAVO_VDRIVE_LOG"):
            self.env.pop(name, None)
        package = sorted((WIN32 / "package").glob("ostrine-pelavo-*-win32.zip"))
        assert package, "no release zip in %s/package: the win32 build makes it" % WIN32
        with zipfile.ZipFile(package[-1]) as z:
            z.extractall(self.prefix / "drive_c")
            self.folder = self.prefix / "drive_c" / z.namelist()[0].split("/")[0]

    def registry(self):
        return {key: _export(self.env, key, "mci%d" % i) for i, key in enumerate((MCI32, MCI))}

    def run(self, program, *args, env=None, cwd=None):
        r = subprocess.run(["wine", str(self.folder / program), *args], env=env or self.env,
                           cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=60)
        return r.returncode, r.stdout.replace("\r", "")

    def drive(self, *args):
        return self.run("pelavodrive.exe", *args)

    def mci(self, *commands):
        """Command strings to the CD through the test helper, as any program sends them."""
        return self.run(WIN32 / "tests" / "wine" / "mcistring.exe", *commands)[1]

    def start(self, link, env):
        return subprocess.Popen(["wine", str(self.folder / "pelavo.exe"),
                                 vdrive.windows_path(link)], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def _link(name, text):
    path = WORK / name
    path.write_text(text)
    return path


def _render_args(disc, name):
    """linkcheck's arguments for a render and a timeline of link A on a disc,
    run in WORK: names as the timeline shows them, the same on both builds."""
    _link("a.link", LINK_A)
    return ["--play", "--image", disc.name, "--render", name + ".wav", "--timeline",
            name + ".svg", "a.link"]


def _played(log, count, timeout=40):
    """Waits until the drive's log holds `count` plays."""
    assert winelab.wait_for(lambda: log.exists() and len(vdrive.plays(log)) >= count, timeout), \
        "play %d did not reach the drive" % count


def _play_and_swap(user, server, disc_b):
    """pelavo.exe on link A with disc A in; while it plays, disc B goes in and
    a second start hands the running copy link B. The recording's runs."""
    recording, log = WORK / "user-rec.wav", WORK / "user.jsonl"
    log.unlink(missing_ok=True)
    # The log shows when each play came; it does not choose the disc.
    env = dict(server.env(user.env), PELAVO_VDRIVE_LOG=vdrive.windows_path(log))
    recorder = server.record(recording)
    try:
        proc = user.start(_link("a.link", LINK_A), env)
        _played(log, 1)
        winelab.wait_for(lambda: proc.poll() is not None, 2.5)  # the 2 s stretch, played out
        observed = {"insert B": user.drive("insert", vdrive.windows_path(disc_b))}
        second = user.start(_link("b.link", LINK_B), env)
        observed["second start"] = second.wait(30)
        _played(log, 2)
        winelab.wait_for(lambda: proc.poll() is not None, 1.5)
        observed["exit"] = winelab.quit_and_wait(proc, env, WIN32)
    finally:
        server.stop_recording(recorder)
    runs = soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], recording)
    observed["heard"] = [(r.sample, r.end) for r in runs]
    return observed


@pytest.fixture(scope="module")
def story(lab):
    WORK.mkdir(parents=True, exist_ok=True)
    disc_a = soundlab.make_disc(os.environ["PELAVO_DISCGEN"], WORK / "disc a", DISC_A).sheet
    disc_b = _flac_rip(WORK / "flac rip")
    user = User(lab.xvfb.display)
    server = pulse.Pulse(WORK / "pulse").start()
    seen = {"disc A": disc_a, "disc B": disc_b}
    try:
        seen["before"] = user.registry()
        seen["wine's own"] = user.mci("open cdaudio", "close cdaudio")
        seen["install"] = user.drive("install")
        seen["installed"] = user.registry()
        seen["install again"] = user.drive("install")
        seen["installed again"] = user.registry()
        seen["no disc"] = user.mci("open cdaudio", "close cdaudio")
        seen["refused insert"] = user.drive("insert", vdrive.windows_path(WORK / "none.cue"))
        seen["insert A"] = user.drive("insert", vdrive.windows_path(disc_a))
        seen["ident A"] = user.run("linkcheck.exe", "--ident")
        seen["render"] = user.run("linkcheck.exe", *_render_args(disc_a, "exe"), cwd=WORK)
        seen["play"] = _play_and_swap(user, server, disc_b)
        seen["status in"] = user.drive("status")
        seen["eject"] = user.drive("eject")
        seen["ejected"] = user.mci("open cdaudio", "close cdaudio")
        seen["uninstall"] = user.drive("uninstall")
        seen["after"] = user.registry()
        seen["driver file after"] = (user.prefix / "drive_c" / "windows" / "system32" /
                                     vdrive.DRIVER).exists()
    finally:
        server.stop()
        winelab.end_wineserver(user.env)
    return seen


def test_install_registers_the_drive_once_and_uninstall_restores_every_byte(story):
    code, said = story["install"]
    assert code == 0 and "keeping mcicda.dll" in said, said
    assert story["installed"] != story["before"]
    assert '"CDAudio"="pelavocd.drv"' in story["installed"][MCI32], story["installed"]
    code, said = story["install again"]
    assert code == 0 and "nothing changed" in said, said
    assert story["installed again"] == story["installed"]
    assert story["uninstall"][0] == 0, story["uninstall"]
    assert story["after"] == story["before"]
    assert not story["driver file after"]


def test_with_no_disc_the_replaced_driver_answers(story):
    assert story["wine's own"].startswith(WINES_OWN_OPEN), story["wine's own"]
    assert story["no disc"].startswith(WINES_OWN_OPEN), story["no disc"]
    assert story["ejected"].startswith(WINES_OWN_OPEN), story["ejected"]


def test_an_inserted_rip_plays_and_a_swap_reaches_the_running_program(story):
    play = story["play"]
    assert story["insert A"][0] == 0, story["insert A"]
    assert play["insert B"][0] == 0, play["insert B"]
    assert play["second start"] == 0 and play["exit"] == 0, play
    # Link B names disc B: the running copy plays it only if the swap reached it.
    assert play["heard"] == [STRETCH_A, STRETCH_B], play["heard"]
    code, said = story["status in"]
    assert code == 0 and "flac rip" in said and "pelavocd.drv" in said, said


def test_linkcheck_reads_the_inserted_discs_ident_through_the_drive(story):
    assert story["ident A"] == (0, "ident=599\n"), story["ident A"]


def test_linkcheck_exe_renders_and_draws_a_run_as_the_host_build_does(story):
    code, said = story["render"]
    assert code == 0 and "accepted" in said, said
    host = subprocess.run([os.environ["PELAVO_LINKCHECK"], *_render_args(story["disc A"], "host")],
                          cwd=WORK, capture_output=True, text=True, timeout=60)
    assert host.returncode == 0, host.stderr
    for kind in ("wav", "svg"):
        exe, expected = WORK / ("exe." + kind), WORK / ("host." + kind)
        assert exe.read_bytes() == expected.read_bytes(), "%s differs from %s" % (exe, expected)


def test_a_disc_the_drive_cannot_play_is_refused_at_insert(story):
    code, said = story["refused insert"]
    assert code == 1, said
    assert story["insert A"][0] == 0


def test_pelavo_wine_given_another_image_swaps_the_running_copys_disc(lab, story):
    """A second pelavo-wine --image while the program runs: the running copy's
    disc is changed, so the link file for the new disc passes its disc check."""
    script = Path(os.environ["PELAVO_SOURCE_DIR"]) / "scripts" / "pelavo-wine"
    log = WORK / "pelavo-wine.jsonl"
    log.unlink(missing_ok=True)
    # The prefix of pelavo-wine's own test, when it ran first: no second set-up.
    data = WORK.parent / "pelavo-wine" / "data"
    env = dict(os.environ, XDG_DATA_HOME=str(data), XDG_CACHE_HOME=str(WORK / "cache"),
               DISPLAY=lab.xvfb.display, PELAVO_VDRIVE_SOUND="off",
               PELAVO_VDRIVE_LOG=vdrive.windows_path(log))
    for name in ("WINEPREFIX", "PELAVO_HOME", "PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_IMAGE"):
        env.pop(name, None)
    command = [str(script), "--build", str(WIN32), "--image"]
    running = subprocess.Popen(command + [str(story["disc A"]), str(WORK / "a.link")], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    wine_env = winelab.wine_env(data / "pelavo" / "wineprefix", lab.xvfb.display)
    try:
        _played(log, 1, timeout=90)
        handed = subprocess.run(command + [str(story["disc B"]), str(WORK / "b.link")], env=env,
                                capture_output=True, text=True, timeout=60)
        assert handed.returncode == 0, handed.stderr
        # Said before the hand-off: the swap, and the check against the new disc.
        assert "the running copy's disc is swapped for %s" % story["disc B"] in handed.stderr, \
            handed.stderr
        assert "the program will play %s" % (WORK / "b.link") in handed.stderr, handed.stderr
        _played(log, 2)
        assert winelab.quit_and_wait(running, wine_env, WIN32) == 0
    finally:
        if running.poll() is None:
            running.kill()
            running.wait()
        winelab.end_wineserver(wine_env)
    # Link B's play reached the drive: its disc check found disc B.
    assert [p["result"] for p in vdrive.plays(log)] == [0, 0], vdrive.plays(log)


def test_the_driver_decodes_a_flac_rip_itself(template, lab):
    sheet = _flac_rip(WORK / "flac")
    link = WORK / "across.link"
    link.write_text(LINK)
    bench = vdrive.Bench(template, WORK / "flac-bench", lab.xvfb.display,
                         os.environ["PELAVO_WIN32_DIR"])
    server = pulse.Pulse(WORK / "flac-bench" / "pulse").start()
    bench.env["PATH"] = _without_flac(WORK)
    try:
        heard = soundlab.run(bench, link, soundlab.Disc(sheet, 0, [], 0), server,
                             [(4500, "quit")], name="flac")
    finally:
        bench.close()
        server.stop()
    assert heard.exit_code == 0
    runs = soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], heard.wav)
    assert [(r.sample, r.end) for r in runs] == [PLAYED], heard.notes

"""Ostrine Pelavo as a Windows user runs it, from the release zip alone, in a
fresh 32-bit and a fresh 64-bit (WoW64) prefix: unpack, install the drive,
insert a BIN rip, play a link file with the sound recorded, insert a FLAC rip
while it plays and hand it a link file for that disc, eject, play the zip's
own example disc, uninstall; and a table of what a user meets on the way.
Also: the driver plays a FLAC rip itself, with no flac tool anywhere on the
PATH."""

import os
import re
import shutil
import subprocess
import wave
import zipfile
from dataclasses import dataclass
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
PRODUCT_KEY = r"HKLM\Software\Ostrine Pelavo"
USER_KEY = r"HKCU\Software\Ostrine Pelavo"
# Each prefix is made as its arch says: a 32-bit one, and a 64-bit one where
# the 32-bit programs run under WoW64.
ARCHES = ("win32", "win64")
# Where a 32-bit program's C:\windows\system32 is on disk.
SYSTEM_FOLDER = {"win32": "system32", "win64": "syswow64"}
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
# The zip's texts: each line of each ends with CR LF.
TEXT_SUFFIXES = (".txt", ".link", ".cue")
# tones.link's first stretch, then track 2: what its example disc's tones say.
EXAMPLE_HEARD = [(1, 0), (1, 1), (1, 2), (2, 0)]


def _export(env, key, name, arch):
    """A key as `reg export` writes it (value types and bytes) in the view a
    32-bit program has; None when the key is not there."""
    out = WORK / arch / ("%s.reg" % name)
    out.unlink(missing_ok=True)
    view = ["/reg:32"] if arch == "win64" else []
    subprocess.run(["wine", "reg", "export", key, vdrive.windows_path(out), "/y", *view],
                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    return out.read_bytes().decode("utf-16") if out.exists() else None


def _package():
    package = sorted((WIN32 / "package").glob("ostrine-pelavo-*-win32.zip"))
    assert package, "no release zip in %s/package: the win32 build makes it" % WIN32
    return package[-1]


class User:
    """A Windows user in a prefix of the test's own, of one arch, with the
    unpacked zip."""

    def __init__(self, display, arch):
        self.arch = arch
        self.work = WORK / arch
        self.prefix = self.work / "prefix"
        winelab.make_prefix(self.prefix, display, arch)
        self.wine = winelab.Programs(self.prefix, display, WIN32, self.work, arch)
        self.env = self.wine.env
        for name in ("PELAVO_VDRIVE_IMAGE", "PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_SOUND",
                     "PELAVO_VDRIVE_FAIL", "PELAVO_VDRIVE_WAV", "PELAVO_VDRIVE_LOG"):
            self.env.pop(name, None)
        # Wine reads the names and arguments it is given in the locale's encoding.
        self.env.pop("LC_ALL", None)
        self.env["LANG"] = "C.UTF-8"
        with zipfile.ZipFile(_package()) as z:
            z.extractall(self.prefix / "drive_c")
            self.folder = self.prefix / "drive_c" / z.namelist()[0].split("/")[0]

    def registry(self):
        return {key: _export(self.env, key, "mci%d" % i, self.arch)
                for i, key in enumerate((MCI32, MCI))}

    def run(self, program, *args, env=None, cwd=None):
        """A program of the unpacked folder (or of the build), run from that
        folder as a user in a command prompt there runs it."""
        r = self.wine.run(self.folder / program, *args, env=env, timeout=60,
                          cwd=cwd or self.folder)
        return r.returncode, r.stdout, r.stderr

    def drive(self, *args):
        """The drive tool's exit and all it said, on either stream."""
        code, out, err = self.run("pelavodrive.exe", *args)
        return code, out + err

    def linkcheck(self, *args):
        return self.run("linkcheck.exe", *args)

    def mci(self, *commands):
        """Command strings to the CD through the test helper, as any program sends them."""
        return self.run(WIN32 / "tests" / "wine" / "mcistring.exe", *commands)[1]

    def start(self, link, env):
        return self.wine.start(self.folder / "pelavo.exe", link, env=env, cwd=self.folder)


def _link(folder, name, text):
    path = Path(folder) / name
    path.write_text(text)
    return path


def _render_args(disc, name):
    """linkcheck's arguments for a render and a timeline of link A on a disc,
    run in WORK: names as the timeline shows them, the same on both builds."""
    return ["--play", "--image", disc.name, "--render", name + ".wav", "--timeline",
            name + ".svg", "a.link"]


def _played(log, count, timeout=40):
    """Waits until the drive's log holds `count` plays."""
    assert winelab.wait_for(lambda: log.exists() and len(vdrive.plays(log)) >= count, timeout), \
        "play %d did not reach the drive" % count


class Recorded:
    """pelavo.exe run by a user with the sound recorded and the drive's log
    kept (the log shows when each play came; it does not choose the disc)."""

    def __init__(self, user, server, name):
        self.user, self.server = user, server
        self.recording, self.log = user.work / (name + ".wav"), user.work / (name + ".jsonl")
        self.log.unlink(missing_ok=True)
        self.env = dict(server.env(user.env), PELAVO_VDRIVE_LOG=vdrive.windows_path(self.log))
        self.recorder = server.record(self.recording)

    def start(self, link):
        return self.user.start(link, self.env)

    def stop(self):
        self.server.stop_recording(self.recorder)

    def quit(self, proc):
        return self.user.wine.quit(proc)

    def runs(self):
        """The stretches of counter content heard, as disc samples (from, to)."""
        return [(r.sample, r.end)
                for r in soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], self.recording)]


def _play_and_swap(user, server, discs):
    """pelavo.exe on link A with disc A in; while it plays, disc B goes in and
    a second start hands the running copy link B. The recording's runs."""
    run = Recorded(user, server, "swap")
    try:
        proc = run.start(vdrive.windows_path(discs.link_a))
        _played(run.log, 1)
        winelab.wait_for(lambda: proc.poll() is not None, 2.5)  # the 2 s stretch, played out
        observed = {"insert B": user.drive("insert", vdrive.windows_path(discs.b))}
        second = run.start(vdrive.windows_path(discs.link_b))
        observed["second start"] = user.wine.wait(second, 30, "the second start on link B")
        _played(run.log, 2)
        winelab.wait_for(lambda: proc.poll() is not None, 1.5)
        observed["exit"] = run.quit(proc)
    finally:
        run.stop()
    observed["heard"] = run.runs()
    return observed


def _tones(recording):
    """The (track, second) of each tone heard, in order, each once."""
    out = subprocess.run([os.environ["PELAVO_DISCGEN"], "--decode-tone", str(recording)],
                         capture_output=True, text=True, timeout=120, check=True).stdout
    heard = []
    for m in re.finditer(r"^\S+ \S+ track (\d+) second (\d+)$", out, re.M):
        tone = (int(m[1]), int(m[2]))
        if not heard or heard[-1] != tone:
            heard.append(tone)
    return heard


def _example_plays(user, server):
    """As README.txt says: the zip's example disc in, then its link file, both
    named from the unpacked folder. Heard up to a second into track 2."""
    observed = {"insert": user.drive("insert", r"examples\tones.cue")}
    run = Recorded(user, server, "example")
    try:
        proc = run.start(r"examples\tones.link")
        _played(run.log, 2)
        winelab.wait_for(lambda: proc.poll() is not None, 1.5)
        observed["exit"] = run.quit(proc)
    finally:
        run.stop()
    observed["heard"] = _tones(run.recording)
    observed["plays"] = [p["result"] for p in vdrive.plays(run.log)]
    return observed


def _wav_48k(path):
    """A WAVE file a CD cannot hold: 48 kHz, in a folder with a blank."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(b"\0" * 4 * 4800)
    return path


def _rip(folder, sheet_name="disc", bin_name=None, encoding="utf-8", tracks=DISC_A):
    """A rip in folder (disc A unless tracks say otherwise); the BIN renamed
    to bin_name with its sheet written in that encoding. The sheet's Windows
    path."""
    folder.mkdir(parents=True, exist_ok=True)
    made = soundlab.make_disc(os.environ["PELAVO_DISCGEN"], folder / sheet_name, tracks).sheet
    if bin_name:
        text = made.read_text(encoding="utf-8")
        old = re.search(r'FILE "([^"]+)"', text)[1]
        (folder / old).rename(folder / bin_name)
        made.write_bytes(text.replace(old, bin_name).encode(encoding))
    return vdrive.windows_path(made)


def _a_rip_goes_in(user, sheet):
    """The drive tool's insert, linkcheck.exe's check of link A against the
    inserted disc, and the driver's own reading of it, then the eject."""
    observed = {"insert": user.drive("insert", sheet),
                "check": user.linkcheck(vdrive.windows_path(WORK / "a.link")),
                "driver": user.mci("open cdaudio", "status cdaudio number of tracks",
                                   "close cdaudio")}
    user.drive("eject")
    return observed


def _sheet_naming(encoding):
    def act(user, seen):
        folder = user.work / ("sheet in " + encoding)
        return _a_rip_goes_in(user, _rip(folder, bin_name="Canción.bin", encoding=encoding))
    return act


def _sheet_in_folder(name):
    def act(user, seen):
        folder = user.prefix / "drive_c" / "Rips" / name
        _rip(folder, sheet_name="tones")
        return _a_rip_goes_in(user, "C:\\Rips\\%s\\tones.cue" % name)
    return act


def _plays_as_disc_a(observed, arch):
    """The rip went in, the host check agreed with the driver, and the driver
    read its two tracks."""
    code, said = observed["insert"]
    assert code == 0 and "2 track(s)" in said, said
    code, listed, told = observed["check"]
    assert code == 0 and "ident 599" in listed, (listed, told)
    assert "status cdaudio number of tracks -> 0 2" in observed["driver"], observed["driver"]


# Disc C: one track of half a minute, for a hand that reaches the drive while
# pelavo.exe waits in a delay. Its link file plays 20 seconds of it, waits
# eight, then asks for the first second of a track 2, which only disc B has.
DISC_C = "0:30.00"
LINK_C = ("[cd]\nident=2249\n[commands]\nplay 1 0 0 0 1 0 20 0\ndelay 480\n"
          "play 2 0 0 0 2 0 1 0\n")
TRACK_C = 150 * soundlab.FRAME_SAMPLES  # its first sample, after the lead-in
# A hand that reaches the drive at once, a second into the sound, stops disc
# C long before this; a drive that waits for the program's next request
# plays on to the delay's end, 0:08 and more.
C_HEARD_BEFORE = (150 + 5 * 75) * soundlab.FRAME_SAMPLES


def _hand_during_a_delay(hand):
    """pelavo.exe plays disc C and waits in its delay; a second into the
    sound the user's hand, hand(user, seen), reaches the drive."""
    def act(user, seen):
        sheet = _rip(user.work / "disc c", tracks=DISC_C)
        user.drive("insert", sheet)
        run = Recorded(user, seen["server"], "hand")
        try:
            proc = run.start(vdrive.windows_path(_link(user.work, "c.link", LINK_C)))
            _played(run.log, 1)
            winelab.wait_for(lambda: proc.poll() is not None, 1.0)
            observed = {"hand": hand(user, seen)}
            _played(run.log, 2)
            winelab.wait_for(lambda: proc.poll() is not None, 1.5)
            observed["exit"] = run.quit(proc)
        finally:
            run.stop()
            user.drive("eject")
        observed["heard"] = run.runs()
        observed["plays"] = [p["result"] for p in vdrive.plays(run.log)]
        return observed
    return act


def _stops_at_once_then(after):
    """Disc C's sound ended soon after the hand, and then what the next play
    found: `after` the runs heard of it."""
    def expect(observed, arch):
        assert observed["hand"][0] == 0 and observed["exit"] == 0, observed
        heard = observed["heard"]
        assert heard and heard[0][0] == TRACK_C and heard[0][1] < C_HEARD_BEFORE, heard
        assert heard[1:] == after, heard
    return expect


def _start_before_insert(user, seen):
    """pelavo.exe started on link A with no disc in (its device handed to the
    replaced driver, a CD-ROM letter present), then disc A inserted and link
    A handed to it again by a second start."""
    # Wine's drive types, as Wine itself reads them: in the 64-bit view on
    # 64-bit (`wine reg` runs as a 32-bit program there).
    view = ["/reg:64"] if user.arch == "win64" else []
    drives = subprocess.run(["wine", "reg", "query", r"HKLM\Software\Wine\Drives", *view],
                            env=user.env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=60).stdout
    # Wine takes a letter's type when its server starts.
    winelab.end_wineserver(user.env)
    run = Recorded(user, seen["server"], "before-insert")
    try:
        proc = run.start(vdrive.windows_path(WORK / "a.link"))
        winelab.wait_for(lambda: proc.poll() is not None, 4)  # shown, minimised, loaded
        observed = {"insert": user.drive("insert", vdrive.windows_path(seen["disc A"]))}
        second = run.start(vdrive.windows_path(WORK / "a.link"))
        observed["second start"] = user.wine.wait(second, 30, "the second start on link A")
        winelab.wait_for(lambda: run.log.exists() and vdrive.plays(run.log), 10)
        winelab.wait_for(lambda: proc.poll() is not None, 3)
        observed["exit"] = run.quit(proc)
    finally:
        run.stop()
        user.drive("eject")
    observed["drives"] = drives
    observed["heard"] = run.runs()
    return observed


def _heard_disc_a_with_a_cd_rom_letter(observed, arch):
    assert re.search(r"REG_SZ\s+cdrom", observed["drives"]), observed["drives"]
    assert observed["insert"][0] == 0 and observed["second start"] == 0, observed
    assert observed["heard"] == [STRETCH_A], observed["heard"]


def _version():
    return re.search(r"ostrine-pelavo-(\d+\.\d+\.\d+)-win32", _package().name)[1]


def _ours(user):
    """Every key of ours and the MCI keys, in a 32-bit program's view."""
    keys = (MCI32, MCI, PRODUCT_KEY, USER_KEY)
    return {key: _export(user.env, key, "ours%d" % i, user.arch) for i, key in enumerate(keys)}


def _install_without_the_driver(user, seen):
    """The drive tool alone in a folder, its driver not beside it."""
    lone = user.prefix / "drive_c" / "lone"
    lone.mkdir(exist_ok=True)
    shutil.copy(user.folder / "pelavodrive.exe", lone)
    before = _ours(user)
    code, out, err = user.run(lone / "pelavodrive.exe", "install")
    return {"install": (code, out + err), "before": before, "after": _ours(user)}


def _leaves_all_as_it_was(observed, arch):
    assert observed["install"][0] != 0, observed["install"]
    assert observed["after"] == observed["before"], observed


def _uninstall_after_another(user, seen):
    """Install, then another program registers itself for cdaudio, then uninstall."""
    user.drive("install")
    view = ["/reg:32"] if user.arch == "win64" else []
    subprocess.run(["wine", "reg", "add", MCI32, "/v", "CDAudio", "/d", "othercd.dll", "/f",
                    *view], env=user.env, stdin=subprocess.DEVNULL, capture_output=True,
                   timeout=60)
    return {"uninstall": user.drive("uninstall"), "after": _ours(user)}


def _leaves_the_other_registration(observed, arch):
    code, said = observed["uninstall"]
    assert code == 0 and "othercd.dll" in said, said
    assert '"CDAudio"="othercd.dll"' in observed["after"][MCI32], observed["after"][MCI32]


def _versions(user, seen):
    return {"pelavodrive": user.drive("--version"), "linkcheck": user.linkcheck("--version")[:2],
            "status": seen["status in"]}


def _say_the_release_version(observed, arch):
    version = _version()
    for tool in ("pelavodrive", "linkcheck"):
        assert observed[tool] == (0, "%s %s\n" % (tool, version)), observed[tool]
    assert "version %s" % version in observed["status"][1], observed["status"]


def _install_said(user, seen):
    return seen["install"]


def _names_where_a_32_bit_program_finds_it(observed, arch):
    """On 64-bit Windows the file is in SysWOW64 and the value under WOW6432Node."""
    code, said = observed
    where = {"win32": ("system32", None), "win64": ("syswow64", "wow6432node")}[arch]
    assert code == 0 and "\\windows\\%s\\pelavocd.drv" % where[0] in said.lower(), said
    assert (where[1] in said.lower()) if where[1] else "wow6432node" not in said.lower(), said


@dataclass
class Fault:
    """One thing a user meets: what the user does in the prefix at a stage of
    the journey, and what must come of it."""
    name: str
    act: object     # act(user, seen) -> what was seen
    expect: object  # expect(seen, arch) asserts
    stage: str = "installed"  # "fresh": before the install; "installed": no disc in;
                              # "uninstalled": after the uninstall


FAULTS = [
    Fault("an eject during a delay", _hand_during_a_delay(lambda user, seen: user.drive("eject")),
          _stops_at_once_then([])),
    Fault("a swap during a delay",
          _hand_during_a_delay(lambda user, seen: user.drive(
              "insert", vdrive.windows_path(seen["disc B"]))),
          _stops_at_once_then([STRETCH_B])),
    Fault("a start before the insert, with a CD-ROM letter", _start_before_insert,
          _heard_disc_a_with_a_cd_rom_letter),
    Fault("a UTF-8 sheet naming Canción.bin", _sheet_naming("utf-8"), _plays_as_disc_a),
    Fault("a Windows-1252 sheet naming Canción.bin", _sheet_naming("cp1252"), _plays_as_disc_a),
    Fault("a sheet in a Greek folder", _sheet_in_folder("Θάλασσα"), _plays_as_disc_a),
    Fault("a sheet in a Japanese folder", _sheet_in_folder("海の歌"), _plays_as_disc_a),
    Fault("an install from a folder without the driver", _install_without_the_driver,
          _leaves_all_as_it_was, stage="fresh"),
    Fault("an uninstall after another registration", _uninstall_after_another,
          _leaves_the_other_registration, stage="uninstalled"),
    Fault("the versions", _versions, _say_the_release_version),
    Fault("install names where the driver went", _install_said,
          _names_where_a_32_bit_program_finds_it),
]


def _meet(stage, user, seen):
    """The faults of a stage; one that fails on the way is its own test's
    failure, not the story's."""
    for fault in FAULTS:
        if fault.stage != stage:
            continue
        try:
            seen[fault.name] = fault.act(user, seen)
        except (AssertionError, OSError, subprocess.SubprocessError) as e:
            seen[fault.name] = e


@dataclass
class Discs:
    a: Path       # disc A's sheet (BIN)
    b: Path       # disc B's sheet (FLAC)
    link_a: Path
    link_b: Path


@pytest.fixture(scope="module")
def discs():
    WORK.mkdir(parents=True, exist_ok=True)
    return Discs(soundlab.make_disc(os.environ["PELAVO_DISCGEN"], WORK / "disc a", DISC_A).sheet,
                 _flac_rip(WORK / "flac rip"), _link(WORK, "a.link", LINK_A),
                 _link(WORK, "b.link", LINK_B))


@pytest.fixture(scope="module", params=ARCHES)
def story(request, lab, discs):
    """The user's journey in a fresh prefix of one arch; what each step saw."""
    arch = request.param
    user = User(lab.xvfb.display, arch)
    server = pulse.Pulse(user.work / "pulse").start()
    wav48 = _wav_48k(user.work / "a folder" / "48k.wav")
    seen = {"arch": arch}
    try:
        _meet("fresh", user, seen)
        seen["before"] = user.registry()
        seen["wine's own"] = user.mci("open cdaudio", "close cdaudio")
        seen["install"] = user.drive("install")
        seen["installed"] = user.registry()
        seen["install again"] = user.drive("install")
        seen["installed again"] = user.registry()
        seen["no disc"] = user.mci("open cdaudio", "close cdaudio")
        seen["check, none inserted"] = user.linkcheck(vdrive.windows_path(discs.link_a))
        seen["refused insert"] = user.drive("insert", vdrive.windows_path(WORK / "none.cue"))
        seen["48 kHz insert"] = user.drive("insert", vdrive.windows_path(wav48))
        seen["insert A"] = user.drive("insert", vdrive.windows_path(discs.a))
        seen["ident A"] = user.linkcheck("--ident")[:2]
        seen["check A on A"] = user.linkcheck(vdrive.windows_path(discs.link_a))
        seen["check B on A"] = user.linkcheck(vdrive.windows_path(discs.link_b))
        seen["check B on B"] = user.linkcheck("--image", vdrive.windows_path(discs.b),
                                              vdrive.windows_path(discs.link_b))
        seen["render"] = user.run("linkcheck.exe", *_render_args(discs.a, "exe-" + arch),
                                  cwd=WORK)[:2]
        seen["play"] = _play_and_swap(user, server, discs)
        seen["status in"] = user.drive("status")
        seen["eject"] = user.drive("eject")
        seen["ejected"] = user.mci("open cdaudio", "close cdaudio")
        seen["example"] = _example_plays(user, server)
        user.drive("eject")
        seen["server"], seen["disc A"], seen["disc B"] = server, discs.a, discs.b
        _meet("installed", user, seen)
        del seen["server"]
        seen["uninstall"] = user.drive("uninstall")
        seen["after"] = user.registry()
        seen["driver file after"] = (user.prefix / "drive_c" / "windows" /
                                     SYSTEM_FOLDER[arch] / vdrive.DRIVER).exists()
        _meet("uninstalled", user, seen)
    finally:
        server.stop()
        user.wine.close()
        # What it saw is kept; the prefix (half a gigabyte) is not.
        shutil.rmtree(user.prefix, ignore_errors=True)
    return seen


def test_every_text_in_the_zip_has_cr_lf_line_ends():
    with zipfile.ZipFile(_package()) as z:
        texts = [n for n in z.namelist() if n.endswith(TEXT_SUFFIXES)]
        bare = [n for n in texts if re.search(rb"(?<!\r)\n", z.read(n))]
        names = {n.split("/", 1)[1] for n in z.namelist()}
    assert not bare, "LF without CR in %s" % bare
    for shipped in ("README.txt", "linkfiles.txt", "licences/ostrine-pelavo-LICENSE.txt",
                    "examples/tones.link", "examples/tones.cue", "examples/tones.flac"):
        assert shipped in names, "%s is not in the zip: %s" % (shipped, sorted(names))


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


def test_the_zips_example_disc_plays_its_link_file(story):
    example = story["example"]
    assert example["insert"][0] == 0, example["insert"]
    assert example["exit"] == 0 and example["plays"][:2] == [0, 0], example
    assert example["heard"][:len(EXAMPLE_HEARD)] == EXAMPLE_HEARD, example["heard"]


@pytest.mark.parametrize("fault", FAULTS, ids=[f.name for f in FAULTS])
def test_what_a_user_meets(story, fault):
    observed = story[fault.name]
    if isinstance(observed, Exception):
        raise observed
    fault.expect(observed, story["arch"])


def test_linkcheck_reads_the_inserted_discs_ident_through_the_drive(story):
    assert story["ident A"] == (0, "ident=599\n"), story["ident A"]


# linkcheck.exe given no disc checks against the inserted one and says which;
# a disc given is the one it checks against. (exit, words on stderr or None
# for words that must not be there, words on stdout)
LINKCHECK_DISCS = [
    ("check, none inserted", 0, "no disc is in the virtual drive", "ident 599"),
    ("check A on A", 0, "checked against the disc in the virtual drive, Z:", "ident 599"),
    ("check B on A", 1, "checked against the disc in the virtual drive, Z:",
     "the drive reports 599"),
    ("check B on B", 0, None, "ident 374"),
]


@pytest.mark.parametrize("step,code,told,listed", LINKCHECK_DISCS,
                         ids=[c[0] for c in LINKCHECK_DISCS])
def test_linkcheck_exe_checks_against_the_inserted_disc_unless_given_one(story, step, code, told,
                                                                         listed):
    exit_code, out, err = story[step]
    assert exit_code == code, (out, err)
    assert listed in out, out
    if told is None:
        assert "virtual drive" not in err, err
    else:
        assert told in err, err


def test_conversion_advice_is_a_command_cmd_runs(story):
    code, said = story["48 kHz insert"]
    assert code != 0, said
    assert re.search(r'sox "Z:\\[^"]*\\a folder\\48k\.wav" -r 44100', said), said
    assert "'" not in said.partition("sox")[2], said


def test_linkcheck_exe_renders_and_draws_a_run_as_the_host_build_does(story, discs):
    code, said = story["render"]
    assert code == 0 and "accepted" in said, said
    arch = story["arch"]
    host = subprocess.run([os.environ["PELAVO_LINKCHECK"], *_render_args(discs.a, "host")],
                          cwd=WORK, capture_output=True, text=True, timeout=60)
    assert host.returncode == 0, host.stderr
    for kind in ("wav", "svg"):
        exe, expected = WORK / ("exe-%s.%s" % (arch, kind)), WORK / ("host." + kind)
        assert exe.read_bytes() == expected.read_bytes(), "%s differs from %s" % (exe, expected)


def test_a_disc_the_drive_cannot_play_is_refused_at_insert(story):
    code, said = story["refused insert"]
    assert code == 1, said
    assert story["insert A"][0] == 0


def test_pelavo_wine_given_another_image_swaps_the_running_copys_disc(lab, discs):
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
    running = subprocess.Popen(command + [str(discs.a), str(discs.link_a)], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    wine = winelab.Programs(data / "pelavo" / "wineprefix", lab.xvfb.display, WIN32)
    try:
        _played(log, 1, timeout=90)
        handed = subprocess.run(command + [str(discs.b), str(discs.link_b)], env=env,
                                capture_output=True, text=True, timeout=60)
        assert handed.returncode == 0, handed.stderr
        # Said before the hand-off: the swap, and the check against the new disc.
        assert "the running copy's disc is swapped for %s" % discs.b in handed.stderr, \
            handed.stderr
        assert "the program will play %s" % discs.link_b in handed.stderr, handed.stderr
        _played(log, 2)
        assert wine.quit(running) == 0
    finally:
        wine.kill(running)
        wine.close()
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

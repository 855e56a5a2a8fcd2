"""The drive tool (pelavodrive.exe) and linkcheck.exe from the release zip, in
a prefix of their own, as a user meets them: names in Greek and Japanese, an
install that fails half-way, an uninstall after another program registered
itself, the versions, the command line, the CD-ROM letter that install makes
under Wine, and settings longer than MAX_PATH. Every case is run once in one
story; the tests read it."""

import os
import re
import shutil
import struct
import subprocess
import zipfile
from pathlib import Path

import pytest

import soundlab
import vdrive
import winelab

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "drivetool"
WIN32 = Path(os.environ.get("PELAVO_WIN32_DIR", "."))
SOURCE = Path(os.environ.get("PELAVO_SOURCE_DIR", "."))
MCI32 = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\MCI32"
MCI = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\MCI"
# Every key the tool writes, and Wine's drive types, which install adds to.
KEYS = (MCI32, MCI, r"HKLM\Software\Ostrine Pelavo", r"HKCU\Software\Ostrine Pelavo",
        r"HKLM\Software\Wine\Drives")
GREEK = r"C:\Rips\Θάλασσα"
JAPANESE = r"C:\Rips\海の歌"
OLD_VERSION = "0.0.9"


def _version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(\w+ VERSION (\d+\.\d+\.\d+)", text)[1]


def _older_driver(driver, out):
    """A copy of the driver whose VERSIONINFO says OLD_VERSION."""
    data = bytearray(driver.read_bytes())
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    assert fixed > 0, "%s has no VERSIONINFO" % driver
    major, minor, patch = (int(x) for x in OLD_VERSION.split("."))
    struct.pack_into("<II", data, fixed + 8, major << 16 | minor, patch << 16)
    out.write_bytes(bytes(data))
    return out


class Prefix:
    """A fresh prefix with the zip unpacked in C:\\."""

    def __init__(self, display):
        self.root = WORK / "prefix"
        winelab.make_prefix(self.root, display)
        self.wine = winelab.Programs(self.root, display, WIN32)
        self.env = self.wine.env
        for name in list(self.env):
            if name.startswith("PELAVO_VDRIVE_"):
                self.env.pop(name)
        # Wine reads the host's names and arguments in the locale's encoding.
        self.env.pop("LC_ALL", None)
        self.env["LANG"] = "C.UTF-8"
        package = sorted((WIN32 / "package").glob("ostrine-pelavo-*-win32.zip"))
        assert package, "no release zip in %s/package: the win32 build makes it" % WIN32
        with zipfile.ZipFile(package[-1]) as z:
            z.extractall(self.root / "drive_c")
            self.folder = self.root / "drive_c" / z.namelist()[0].split("/")[0]

    def host(self, windows):
        """The host path of a C:\\ path."""
        return self.root / "drive_c" / windows[3:].replace("\\", "/")

    def run(self, program, *args):
        r = self.wine.run(program, *args, timeout=120)
        return r.returncode, r.stdout, r.stderr

    def run_set(self, settings, program, *args):
        """As run, with variables set in the program's environment: Wine sets
        some of its own over the host's (LOCALAPPDATA from the user's
        profile), so a batch file sets them."""
        script = WORK / "settings.cmd"
        lines = ['@set "%s=%s"' % setting for setting in settings.items()]
        words = (vdrive.windows_path(program), *args)
        lines.append("@" + " ".join('"%s"' % word for word in words))
        script.write_text("\r\n".join(lines) + "\r\n")
        return self.run("cmd", "/c", vdrive.windows_path(script))

    def drive(self, *args):
        return self.run(self.folder / "pelavodrive.exe", *args)

    def mci(self, *commands):
        """Command strings to the CD, as any program sends them."""
        return self.run(WIN32 / "tests" / "wine" / "mcistring.exe", *commands)[1]

    def linkcheck(self, *args):
        return self.run(self.folder / "linkcheck.exe", *args)

    def reg(self, *args):
        subprocess.run(["wine", "reg", *args, "/f"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def export(self, key):
        out = WORK / "export.reg"
        out.unlink(missing_ok=True)
        subprocess.run(["wine", "reg", "export", key, vdrive.windows_path(out), "/y"],
                       env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        return out.read_bytes().decode("utf-16") if out.exists() else None

    def registry(self):
        return {key: self.export(key) for key in KEYS}

    def traces(self):
        """What a user could find of the drive, besides the registry."""
        system32 = self.root / "drive_c" / "windows" / "system32"
        return {"dosdevices": sorted(p.name for p in (self.root / "dosdevices").iterdir()),
                "driver file": (system32 / vdrive.DRIVER).exists(),
                "ProgramData": sorted(p.name for p in (self.root / "drive_c" / "ProgramData")
                                      .glob("*"))}

    def snapshot(self):
        return {"registry": self.registry(), **self.traces()}


def _rips(prefix):
    """A rip in a Greek folder, one in a Japanese one, a link file for each."""
    discgen = os.environ["PELAVO_DISCGEN"]
    for folder in (GREEK, JAPANESE):
        prefix.host(folder).mkdir(parents=True)
    greek = soundlab.make_disc(discgen, prefix.host(GREEK) / "tones", "0:03.00,0:02.00")
    japanese = soundlab.make_disc(discgen, prefix.host(JAPANESE) / "歌", "0:04.00")
    for disc, folder in ((greek, GREEK), (japanese, JAPANESE)):
        (prefix.host(folder) / "a.link").write_text(
            "[cd]\nident=%d\n[commands]\nplay 1 0 0 0 1 0 1 0\n" % disc.ident)
        (prefix.host(folder) / "b.link").write_text("[cd]\nident=%d\n[commands]\nstop\n" %
                                                    disc.ident)
    return GREEK + r"\tones.cue", JAPANESE + r"\歌.cue"


def _long_settings(prefix, seen):
    """Settings longer than the fixed buffers they were once read into: a
    LOCALAPPDATA deeper than MAX_PATH, where the driver keeps its notes, and
    an image and a log of over 1 KiB. The image is missing, so the driver
    refuses it and says so in its notes."""
    folder = "C:\\Deep\\" + "\\".join("a folder %02d deep" % i for i in range(20))
    prefix.host(folder).mkdir(parents=True)
    settings = {"LOCALAPPDATA": folder,
                "PELAVO_VDRIVE_IMAGE": "C:\\" + "\\".join(["missing"] * 150) + "\\disc.cue",
                "PELAVO_VDRIVE_LOG": "C:\\" + "\\".join(["logs"] * 250) + "\\drive.log"}
    notes = prefix.host(folder + "\\pelavo\\pelavocd-notes.txt")
    seen["long settings"] = {
        "settings": settings,
        "mci": prefix.run_set(settings, WIN32 / "tests" / "wine" / "mcistring.exe",
                              "open cdaudio")[1],
        "notes": notes.read_text(errors="replace") if notes.exists() else None,
        "status": prefix.run_set(settings, prefix.folder / "pelavodrive.exe", "status"),
    }


def _failed_installs(prefix, seen):
    """An install from a folder without the driver, and one whose copy of the
    driver fails after its first writes: each leaves the registry as it was."""
    lone = prefix.root / "drive_c" / "lone"
    lone.mkdir()
    shutil.copy(prefix.folder / "pelavodrive.exe", lone)
    seen["install without the driver"] = prefix.run(lone / "pelavodrive.exe", "install")
    seen["after install without the driver"] = prefix.snapshot()
    in_the_way = prefix.root / "drive_c" / "windows" / "system32" / vdrive.DRIVER
    in_the_way.mkdir()
    (in_the_way / "keep").write_text("a folder where the driver goes")
    seen["install, copy fails"] = prefix.drive("install")
    seen["after install, copy fails"] = prefix.registry()
    shutil.rmtree(in_the_way)


def _other_version(prefix, seen):
    installed = prefix.root / "drive_c" / "windows" / "system32" / vdrive.DRIVER
    _older_driver(prefix.folder / vdrive.DRIVER, installed)
    seen["status, older installed"] = prefix.drive("status")
    seen["install over older"] = prefix.drive("install")
    seen["status, after install over older"] = prefix.drive("status")


def _another_registration(prefix, seen):
    """Another program registers itself for cdaudio after install."""
    prefix.drive("install")
    prefix.reg("add", MCI32, "/v", "CDAudio", "/t", "REG_SZ", "/d", "othercd.dll")
    seen["uninstall after another"] = prefix.drive("uninstall")
    seen["after uninstall after another"] = prefix.registry()


@pytest.fixture(scope="module")
def story(lab):
    shutil.rmtree(WORK, ignore_errors=True)
    WORK.mkdir(parents=True)
    prefix = Prefix(lab.xvfb.display)
    seen = {}
    try:
        greek, japanese = _rips(prefix)
        seen["before"] = prefix.snapshot()
        seen["version"] = {"pelavodrive": prefix.drive("--version"),
                           "linkcheck": prefix.linkcheck("--version")}
        seen["verbs"] = {args: prefix.drive(*args) for args in
                         [("help",), ("--help",), ("/?",), ("HELP",), ("Status",), ("EJECT",),
                          ("bogus",), (), ("insert",)]}
        seen["unquoted"] = prefix.drive("insert", r"C:\My", r"Rips\a", "b.cue")
        _failed_installs(prefix, seen)
        seen["install"] = prefix.drive("install")
        seen["installed"] = prefix.snapshot()
        seen["status"] = prefix.drive("status")
        seen["insert greek"] = prefix.drive("insert", greek)
        seen["insert japanese"] = prefix.drive("insert", japanese)
        seen["status japanese"] = prefix.drive("status")
        _long_settings(prefix, seen)
        seen["mci japanese"] = prefix.mci("open cdaudio", "status cdaudio number of tracks",
                                          "status cdaudio length", "close cdaudio")
        seen["linkcheck"] = {
            "image and link": prefix.linkcheck("--image", japanese, JAPANESE + r"\a.link"),
            "wildcard": prefix.linkcheck("--image", greek, GREEK + r"\*.link"),
            "no match": prefix.linkcheck(GREEK + r"\*.none"),
            "render": prefix.linkcheck("--play", "--image", greek, "--render",
                                       GREEK + r"\out.wav", GREEK + r"\a.link"),
        }
        seen["rendered"] = prefix.host(GREEK + r"\out.wav").stat().st_size \
            if prefix.host(GREEK + r"\out.wav").exists() else None
        prefix.host(japanese).rename(prefix.host(japanese + ".gone"))
        seen["status, disc gone"] = prefix.drive("status")
        prefix.host(japanese + ".gone").rename(prefix.host(japanese))
        seen["uninstall"] = prefix.drive("uninstall")
        seen["after uninstall"] = prefix.snapshot()
        seen["uninstall again"] = prefix.drive("uninstall")
        seen["insert before install"] = prefix.drive("insert", greek)
        prefix.drive("install")
        _other_version(prefix, seen)
        prefix.drive("uninstall")
        _another_registration(prefix, seen)
    finally:
        prefix.wine.close()
        # Everything the tests read is in seen; a prefix is half a gigabyte.
        shutil.rmtree(prefix.root, ignore_errors=True)
    return seen


def test_names_in_greek_and_japanese_insert_and_check(story):
    for case, folder in (("insert greek", GREEK), ("insert japanese", JAPANESE)):
        code, out, err = story[case]
        assert code == 0 and out.startswith("inserted " + folder + "\\"), (case, out, err)
    code, out, _ = story["status japanese"]
    assert JAPANESE + r"\歌.cue (1 track(s); it can be read now)" in out, out
    # The driver reads the name as the tool wrote it, and plays that disc.
    assert story["mci japanese"].splitlines()[:3] == [
        "open cdaudio -> 0 1", "status cdaudio number of tracks -> 0 1",
        "status cdaudio length -> 0 00:03:74"], story["mci japanese"]
    checks = story["linkcheck"]
    code, out, err = checks["image and link"]
    assert code == 0 and out.startswith(JAPANESE + r"\a.link: ident"), (out, err)
    code, out, err = checks["wildcard"]
    assert code == 0, (out, err)
    assert [line.split(":")[1] for line in out.splitlines() if ": ident" in line] == \
        [r"\Rips\Θάλασσα\a.link", r"\Rips\Θάλασσα\b.link"], out
    code, out, err = checks["no match"]
    assert code == 2 and GREEK + r"\*.none: no file matches" in err, (out, err)
    code, out, err = checks["render"]
    # The run's whole sound, the one second played among it.
    assert code == 0 and story["rendered"] > 44 + 75 * 2352, (out, err, story["rendered"])


def test_settings_longer_than_max_path_are_read_whole(story):
    long = story["long settings"]
    settings = long["settings"]
    assert all(len(value) > 260 for value in settings.values()), settings
    # The driver refuses to load with the image it cannot read.
    assert long["mci"].startswith("open cdaudio -> ") and \
        not long["mci"].startswith("open cdaudio -> 0"), long["mci"]
    image = settings["PELAVO_VDRIVE_IMAGE"]
    notes = long["notes"] or ""
    assert image + ": error: cannot open the file" in notes, notes
    code, out, _ = long["status"]
    assert "PELAVO_VDRIVE_IMAGE=%s is set here" % image in out, out
    assert "notes: %s\\pelavo\\pelavocd-notes.txt:" % settings["LOCALAPPDATA"] in out, out
    assert "log: %s\n" % settings["PELAVO_VDRIVE_LOG"] in out, out


def test_status_tells_a_disc_that_cannot_be_read_now(story):
    code, out, _ = story["status, disc gone"]
    assert code == 0 and "it cannot be read now" in out and "cannot open the file" in out, out


def test_a_failed_install_leaves_everything_as_it_was(story):
    code, out, err = story["install without the driver"]
    assert code == 1 and "is missing" in err and "Nothing was changed" in err, (out, err)
    assert story["after install without the driver"] == story["before"]
    code, out, err = story["install, copy fails"]
    assert code == 1 and "cannot copy the driver" in err and "Nothing was changed" in err, \
        (out, err)
    assert story["after install, copy fails"] == story["before"]["registry"]


def test_uninstall_leaves_nothing_of_ours(story):
    installed = story["installed"]
    assert installed["driver file"] and installed["registry"] != story["before"]["registry"]
    code, out, err = story["uninstall"]
    assert code == 0 and out.endswith("uninstalled\n"), (out, err)
    assert story["after uninstall"] == story["before"]
    assert story["uninstall again"][:2] == (0, "not installed: nothing changed\n")


def test_uninstall_after_another_registration_leaves_it_and_says_whose(story):
    code, out, err = story["uninstall after another"]
    assert code == 0 and "names othercd.dll" in out and "left as it is" in out, (out, err)
    after = story["after uninstall after another"]
    assert '"CDAudio"="othercd.dll"' in after[MCI32], after[MCI32]
    before = story["before"]["registry"]
    assert {k: after[k] for k in KEYS if k != MCI32} == {k: before[k] for k in KEYS if k != MCI32}


def test_versions(story):
    version = _version()
    for tool, (code, out, err) in story["version"].items():
        assert (code, out) == (0, "%s %s\n" % (tool, version)), (tool, out, err)
    code, out, _ = story["status"]
    assert out.startswith("pelavodrive %s\n" % version), out
    assert "version %s, the same as this tool" % version in out, out
    code, out, _ = story["status, older installed"]
    assert "version %s; this tool is %s" % (OLD_VERSION, version) in out, out
    code, out, err = story["install over older"]
    assert code == 0 and "replacing version %s with %s" % (OLD_VERSION, version) in out, \
        (out, err)
    assert "the same as this tool" in story["status, after install over older"][1]


def test_verbs_in_any_case_and_help_on_standard_output(story):
    for args, (code, out, err) in story["verbs"].items():
        if args in [("help",), ("--help",), ("/?",), ("HELP",)]:
            assert code == 0 and out.startswith("usage: pelavodrive") and err == "", (args, err)
        elif args in [("Status",), ("EJECT",)]:
            assert code == 0 and err == "", (args, out, err)
        else:
            assert code == 2 and "usage: pelavodrive" in err and out == "", (args, out, err)


def test_a_name_with_blanks_not_quoted_gets_a_hint(story):
    code, out, err = story["unquoted"]
    assert code == 2 and 'pelavodrive insert "C:\\My Rips\\a b.cue"' in err, (out, err)


def test_insert_without_the_driver_installed_warns_with_the_command(story):
    code, out, err = story["insert before install"]
    assert code == 0 and out.startswith("inserted "), (out, err)
    assert "run pelavodrive install" in err, err


def test_install_makes_a_cdrom_letter_and_uninstall_takes_it_out(story):
    installed = story["installed"]
    assert installed["dosdevices"] == sorted(story["before"]["dosdevices"] + ["d:"])
    assert '"d:"="cdrom"' in installed["registry"][r"HKLM\Software\Wine\Drives"]
    assert "made D: a CD-ROM drive" in story["install"][1], story["install"]
    assert "removed the CD-ROM letter D:" in story["uninstall"][1], story["uninstall"]

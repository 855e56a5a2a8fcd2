"""The drive follows the user's hand at once: `pelavodrive eject` or an insert
of another disc while pelavo.exe holds in a `delay` stops the sound with no
request from the program, the program's next requests find the drive as a
person's swap leaves it, and the driver's WAV copy holds the whole session
across the swap. A program that opened the device before any disc was in,
with a drive of CD-ROM type present (so the replaced driver answered it),
gets the virtual drive with the disc at its next request after the insert."""

import json
import os
import subprocess
import time
from pathlib import Path

import pytest

import pulse
import soundlab
import vdrive
import winelab

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "follow"
WIN32 = Path(os.environ.get("PELAVO_WIN32_DIR", "."))
DISC_A = "0:12.00,0:02.00"  # track 1 from frame 150, 900 frames
DISC_B = "0:03.00,0:04.00"  # track 2 from frame 375
# Nine seconds of track 1, and the script held over ten seconds meanwhile.
LINK_A = "[commands]\nplay 1 0 0 0 1 0 9 0\ndelay 660\n"
LINK_B = "[commands]\nplay 2 0 0 0 2 0 1 0\nwait\n"
STRETCH_S = 9.0
SWAP_AFTER_S = 2.0  # from the first play on the drive
STOP, NOT_READY = 0x808, 276
USER_DRIVE = r"HKCU\Software\Ostrine Pelavo\Drive"


def _pelavodrive():
    return WIN32 / "tools" / "pelavodrive" / "pelavodrive.exe"


def _clean_env(env):
    """No disc from the environment: the drive takes the user's disc."""
    env = dict(env)
    for name in ("PELAVO_VDRIVE_IMAGE", "PELAVO_VDRIVE_DISC", "PELAVO_VDRIVE_FAIL",
                 "PELAVO_VDRIVE_WAV", "PELAVO_VDRIVE_LOG", "PELAVO_VDRIVE_LETTER"):
        env.pop(name, None)
    return env


def _hand(bench, *args):
    """The user's hand: the drive tool; when it returned, as time.monotonic()."""
    r = bench.run(_pelavodrive(), *args, timeout=60)
    assert r.returncode == 0, (args, r.stdout)
    return time.monotonic()


def _link(name, text):
    path = WORK / name
    path.write_text(text)
    return path


def _swap_run(template, display, name, second_disc):
    """pelavo.exe on link A with disc A in, the sound recorded; two seconds
    into its play, the user ejects (second_disc None) or inserts another
    disc, then, with one, hands the running copy link B for it."""
    discgen = os.environ["PELAVO_DISCGEN"]
    bench = vdrive.Bench(template, WORK / name, display, str(WIN32))
    server = pulse.Pulse(WORK / name / "pulse").start()
    log, wav, recording = (WORK / name / f for f in ("drive.jsonl", "copy.wav", "rec.wav"))
    log.unlink(missing_ok=True)
    disc_a = soundlab.make_disc(discgen, WORK / name / "disc a", DISC_A)
    seen = {}
    try:
        _hand(bench, "insert", vdrive.windows_path(disc_a.sheet))
        seen["disc at start"] = bench.run("reg", "query", USER_DRIVE).stdout
        env = server.env(_clean_env(bench.env))
        env.update(PELAVO_VDRIVE_LOG=vdrive.windows_path(log),
                   PELAVO_VDRIVE_WAV=vdrive.windows_path(wav), PELAVO_VDRIVE_SOUND="on")
        recorder = server.record(recording)
        try:
            soundlab._first_sample(recording)
            proc = bench.start(bench.pelavo, vdrive.windows_path(_link(name + "-a.link", LINK_A)),
                               env=env)
            assert winelab.wait_for(lambda: log.exists() and vdrive.plays(log), 40), \
                "the play did not reach the drive"
            played = time.monotonic()
            time.sleep(max(0.0, played + SWAP_AFTER_S - time.monotonic()))
            if second_disc:
                disc_b = soundlab.make_disc(discgen, WORK / name / "disc b", second_disc)
                seen["asked"] = time.monotonic()
                seen["done"] = _hand(bench, "insert", vdrive.windows_path(disc_b.sheet))
                time.sleep(1.5)
                link_b = _link(name + "-b.link", LINK_B)
                second = bench.start(bench.pelavo, vdrive.windows_path(link_b), env=env)
                assert bench.wait(second, 30, "the second start on link B") == 0
                assert winelab.wait_for(lambda: len(vdrive.plays(log)) >= 2, 30), \
                    "link B's play did not reach the drive"
                time.sleep(2.0)
            else:
                seen["asked"] = time.monotonic()
                seen["done"] = _hand(bench, "eject")
                time.sleep(2.0)
            seen["exit"] = bench.quit(proc)
        finally:
            server.stop_recording(recorder)
        seen["played"] = played
        seen["recorded"] = soundlab.disc_runs(discgen, recording)
        seen["copy"] = soundlab.disc_runs(discgen, wav)
        seen["log"] = vdrive.read_log(log)[0]
        seen["notes"] = vdrive.read_notes(log)
    finally:
        server.stop()
        bench.close()
    return seen


@pytest.fixture(scope="module")
def swaps(lab, template):
    WORK.mkdir(parents=True, exist_ok=True)
    display = lab.xvfb.display
    return {"eject": _swap_run(template, display, "eject", None),
            "swap": _swap_run(template, display, "swap", DISC_B)}


def _silence_after_hand_ms(seen):
    """When the recording's sound of disc A ended, in ms after the tool
    returned (negative: before), the recording's time set by the play's
    arrival at the drive (its first sample comes a little later: the figure
    is a few tens of ms short)."""
    first = seen["recorded"][0]
    return round(1000 * (seen["played"] + first.count / soundlab.RATE - seen["done"]))


def _after_note(seen, words):
    """The log's requests after the driver's note that holds `words`."""
    notes = [n for n in seen["notes"] if words in n["note"]]
    assert len(notes) == 1, seen["notes"]
    return [e for e in seen["log"] if e["ms"] >= notes[0]["ms"]]


@pytest.mark.parametrize("kind", ["eject", "swap"])
def test_the_sound_of_the_old_disc_stops_when_the_user_takes_it_out(swaps, kind, figures):
    seen = swaps[kind]
    assert seen["exit"] == 0
    first = seen["recorded"][0]
    assert first.sample == 150 * soundlab.FRAME_SAMPLES, (seen["recorded"], seen["disc at start"])
    heard_s = first.count / soundlab.RATE
    # The old drive sounded on to the stretch's end; a margin no machine needs.
    assert heard_s < STRETCH_S - 3, "disc A sounded %.1f s of its %.0f s" % (heard_s, STRETCH_S)
    figures["ms from `pelavodrive %s` returning to silence" % kind] = "%d (the tool took %d ms)" % (
        _silence_after_hand_ms(seen), round(1000 * (seen["done"] - seen["asked"])))


def test_the_program_finds_the_drive_empty_after_the_eject(swaps):
    after = _after_note(swaps["eject"], "taken out")
    # In its delay the program asks nothing; its stop at the quit finds no disc.
    assert after and after[0]["msg"] == STOP and after[0]["result"] == NOT_READY, after


def test_after_a_swap_the_program_plays_the_new_disc_and_the_copy_holds_both(swaps):
    seen = swaps["swap"]
    after = _after_note(seen, "was changed")
    plays = [e for e in after if e["msg"] == vdrive.MSG["play"]]
    assert [p["result"] for p in plays] == [0], after
    # The WAV copy holds the session: disc A's stretch up to the swap, then B's.
    copy = seen["copy"]
    assert [r.sample for r in copy] == [150 * soundlab.FRAME_SAMPLES,
                                        375 * soundlab.FRAME_SAMPLES], copy
    assert copy[0].count < (STRETCH_S - 3) * soundlab.RATE, copy
    assert copy[1].count == 75 * soundlab.FRAME_SAMPLES, copy


# --- a device handed to the replaced driver, taken over at the insert --------------

# The first letter of CD-ROM type: install under Wine makes D: one when the
# prefix has none, and the drive answers to the first such letter.
CDROM = "d"


def _with_cdrom_letter(bench):
    """A drive of CD-ROM type in the bench's prefix, as a machine with a real
    drive has (a folder stands for it), and the registration as install
    leaves it (the kept driver is Wine's own, through system.ini)."""
    folder = WORK / "cdrom"
    folder.mkdir(parents=True, exist_ok=True)
    link = bench.prefix / "dosdevices" / (CDROM + ":")
    link.unlink(missing_ok=True)
    link.symlink_to(folder)
    for args in ([r"HKLM\Software\Wine\Drives", "/v", CDROM + ":", "/d", "cdrom"],
                 [r"HKLM\Software\Ostrine Pelavo", "/v", "Installed", "/t", "REG_DWORD", "/d",
                  "1"]):
        r = subprocess.run(["wine", "reg", "add", *args, "/f"], env=bench.env,
                           capture_output=True, timeout=60)
        assert r.returncode == 0, r


def test_a_device_open_before_the_insert_gets_the_drive_with_the_disc(lab, template):
    WORK.mkdir(parents=True, exist_ok=True)
    bench = vdrive.Bench(template, WORK / "takeover", lab.xvfb.display, str(WIN32))
    try:
        _with_cdrom_letter(bench)
        disc = soundlab.make_disc(os.environ["PELAVO_DISCGEN"], WORK / "takeover" / "disc",
                                  DISC_A)
        log = WORK / "takeover" / "drive.jsonl"
        log.unlink(missing_ok=True)
        env = dict(_clean_env(bench.env), PELAVO_VDRIVE_LOG=vdrive.windows_path(log),
                   PELAVO_VDRIVE_SOUND="off")
        # The drive's letter is the CD-ROM's: a program that found it by its
        # type opens this drive with it.
        commands = ["open cdaudio alias c", "status c media present", "sleep 8000",
                    "status c media present", "status c number of tracks",
                    "open %s: type cdaudio alias d" % CDROM, "close d", "close c"]
        proc = bench.start(WIN32 / "tests" / "wine" / "mcistring.exe", *commands, env=env, stdout=subprocess.PIPE)
        assert winelab.wait_for(
            lambda: any("answers for the real drive" in n["note"] for n in vdrive.read_notes(log)),
            40), "the load was not handed to the replaced driver"
        time.sleep(2.0)  # the open and the first status, answered by it
        _hand(bench, "insert", vdrive.windows_path(disc.sheet))
        out, _ = proc.communicate(timeout=60)
        replies = [line.rstrip("\r") for line in out.decode().splitlines()]
        entries = [json.loads(line) for line in log.read_text().splitlines()]
    finally:
        bench.close()
    assert replies[0].startswith("open cdaudio alias c -> 0"), replies
    assert replies[2:4] == ["status c media present -> 0 true",
                            "status c number of tracks -> 0 2"], replies
    assert [r.partition(" -> ")[2][:1] for r in replies[4:]] == ["0", "0", "0"], replies
    # Before the insert the replaced driver answered (the drive logged
    # nothing); at it, the drive opened a device for the one taken over.
    taken = [i for i, e in enumerate(entries) if "takes over 1 instance" in e.get("note", "")]
    assert taken, entries
    before = [e for e in entries[:taken[0]] if "note" not in e]
    assert [e["msg"] for e in before] == [0x803], entries


def test_an_eject_fails_a_waiting_plays_notification_with_no_request(lab, template):
    """A program that waits for its play's MM_MCINOTIFY hears of the eject
    while it asks nothing: the play's notification comes, failed."""
    WORK.mkdir(parents=True, exist_ok=True)
    bench = vdrive.Bench(template, WORK / "notified", lab.xvfb.display, str(WIN32))
    try:
        disc = soundlab.make_disc(os.environ["PELAVO_DISCGEN"], WORK / "notified" / "disc",
                                  DISC_A)
        _hand(bench, "insert", vdrive.windows_path(disc.sheet))
        log = WORK / "notified" / "drive.jsonl"
        log.unlink(missing_ok=True)
        env = dict(_clean_env(bench.env), PELAVO_VDRIVE_LOG=vdrive.windows_path(log),
                   PELAVO_VDRIVE_SOUND="off")
        commands = ["open cdaudio alias c", "play c from 00:02:00 notify", "sleep 8000",
                    "status c media present", "close c"]
        proc = bench.start(WIN32 / "tests" / "wine" / "mcistring.exe", *commands, env=env,
                           stdout=subprocess.PIPE)
        assert winelab.wait_for(lambda: log.exists() and vdrive.plays(log), 40), \
            "the play did not reach the drive"
        _hand(bench, "eject")
        out, _ = proc.communicate(timeout=60)
        lines = [line.rstrip("\r") for line in out.decode().splitlines()]
        entries = [json.loads(line) for line in log.read_text().splitlines()]
    finally:
        bench.close()
    assert lines[:2] == ["open cdaudio alias c -> 0 1", "play c from 00:02:00 notify -> 0 "], lines
    # The notice came in the sleep, before the program asked anything more.
    assert lines[2].startswith("notify 8 "), lines
    assert lines[3:] == ["status c media present -> 0 false", "close c -> 0 "], lines
    taken_out = [e["ms"] for e in entries if "taken out" in e.get("note", "")]
    asked = [e["ms"] for e in entries if e.get("msg") == 0x814]
    assert taken_out and asked and taken_out[0] < asked[0], entries


def test_a_disc_log_and_copy_in_a_folder_of_any_name(lab, template):
    """The driver's names are the user's, whatever the ANSI code page holds:
    a rip, its log and its WAV copy in a Greek and Japanese folder."""
    folder = WORK / "Θάλασσα 海の歌"
    folder.mkdir(parents=True, exist_ok=True)
    bench = vdrive.Bench(template, WORK / "names", lab.xvfb.display, str(WIN32))
    try:
        disc = soundlab.make_disc(os.environ["PELAVO_DISCGEN"], folder / "disc", DISC_B)
        log, wav = folder / "drive.jsonl", folder / "copy.wav"
        log.unlink(missing_ok=True)
        env = dict(_clean_env(bench.env), PELAVO_VDRIVE_IMAGE=vdrive.windows_path(disc.sheet),
                   PELAVO_VDRIVE_LOG=vdrive.windows_path(log),
                   PELAVO_VDRIVE_WAV=vdrive.windows_path(wav), PELAVO_VDRIVE_SOUND="off")
        r = bench.run(WIN32 / "tests" / "wine" / "mcistring.exe", "open cdaudio alias c",
                      "status c number of tracks", "close c", env=env, timeout=60)
    finally:
        bench.close()
    assert r.stdout.replace("\r", "").splitlines()[1] == "status c number of tracks -> 0 2", r.stdout
    assert [e["msg"] for e in vdrive.read_log(log)[0]] == [0x803, 0x814, 0x804]
    assert wav.exists()

"""The driver's sound under Wine: pelavo.exe plays through a PulseAudio
daemon of the test's own (a null sink), or through no device at all, and the
driver copies what the device played to a WAV file. Every run has a bench
and a daemon of its own, so they go side by side; the module waits for the
longest."""

import concurrent.futures
import os
from pathlib import Path

import pytest

import pulse
import soundlab
import vdrive

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "sound"
PARALLEL = 4
DISC = "0:10.00,0:04.00"  # 750 and 300 frames


def frames(first, end):
    """Frames a play from `first` to `end` (frames of a track) puts out: the
    frame at its end is not played."""
    return end - first


# Link file, the frames its plays put out in all, when the quit comes (ms
# from the first request).
WHOLE = {
    "play_and_wait": ("play 1 0 2 0 1 0 4 0\nwait\n", frames(150, 300), 6000),
    # Paused in mid-stretch, resumed where it stopped: nothing lost or repeated.
    "pause_and_playpause": ("play 1 0 0 0 1 0 4 0\ndelay 60\npause\ndelay 60\nplaypause\nwait\n",
                            frames(0, 300), 10000),
    "two_stretches_and_a_wait_between":
        ("play 1 0 0 0 1 0 1 0\nwait\nplay 2 0 0 0 2 0 2 0\nwait\n",
         frames(0, 75) + frames(750, 900), 8000),
}

# Plays all of track 1 (10 s) and then track 2: the second play shows that
# the first one's wait ended.
TWO_TRACKS = "play 1 0 0 0 1 0 9 74\nwait\nplay 2 0 0 0 2 0 1 0\nwait\n"


def _link(name, commands):
    WORK.mkdir(parents=True, exist_ok=True)
    path = WORK / ("%s.link" % name)
    path.write_text("[commands]\n" + commands)
    return path


def _whole(template, display, win32_dir, name):
    commands, _, quit_ms = WHOLE[name]
    return _on_bench(template, display, win32_dir, name, True, _link(name, commands),
                     [(quit_ms, "quit")])


def _on_bench(template, display, win32_dir, name, with_server, link, events):
    bench = vdrive.Bench(template, WORK / name, display, win32_dir)
    server = pulse.Pulse(WORK / name / "pulse").start() if with_server else None
    try:
        return soundlab.run(bench, link, DISC, server, events, name=name)
    finally:
        bench.close()
        if server:
            server.stop()


RUNS = {
    "no_device": lambda: (False, _link("no_device", TWO_TRACKS), [(13000, "quit")]),
    "server_killed": lambda: (True, _link("server_killed", TWO_TRACKS),
                              [(2000, "kill"), (16000, "quit")]),
}


@pytest.fixture(scope="module")
def runs(lab, template):
    win32_dir = os.environ["PELAVO_WIN32_DIR"]
    display = lab.xvfb.display
    pool = concurrent.futures.ThreadPoolExecutor(PARALLEL)
    futures = {name: pool.submit(_whole, template, display, win32_dir, name) for name in WHOLE}
    for name, make in RUNS.items():
        with_server, link, events = make()
        futures[name] = pool.submit(_on_bench, template, display, win32_dir, name, with_server,
                                    link, events)
    yield futures
    pool.shutdown(wait=True, cancel_futures=True)


def _ended_cleanly(name, heard):
    window = heard.window_before_quit
    assert (window["count"], window["iconic"]) == ("1", "1"), "%s: %s" % (name, window)
    assert heard.exit_code == 0, name


def _plays(heard):
    return [e for e in heard.log if e["msg"] == vdrive.MSG["play"]]


@pytest.mark.parametrize("name", list(WHOLE))
def test_the_devices_copy_holds_each_frame_played_once(runs, name, figures):
    heard = runs[name].result()
    _ended_cleanly(name, heard)
    assert soundlab.said(heard.notes, "silence") == [], heard.notes
    samples = len(soundlab.wav_samples(heard.wav)) // soundlab.SAMPLE_BYTES
    expected = WHOLE[name][1] * soundlab.FRAME_SAMPLES
    assert samples == expected, "%s: the device played %d samples, the drive %d frames (%d)" % (
        name, samples, WHOLE[name][1], expected)
    note = soundlab.figures_note(heard.notes)
    figures["sound %s: queue ran dry, worker CPU" % name] = "%d, %d ms in %d ms" % (
        note["queue_ran_dry"], note["worker_cpu_ms"], note["worker_ms"])


def test_without_an_audio_device_it_plays_on_in_silence_and_says_so_once(runs):
    heard = runs["no_device"].result()
    _ended_cleanly("no_device", heard)
    assert len(soundlab.said(heard.notes, "silence")) == 1, heard.notes
    assert [p["result"] for p in _plays(heard)] == [0, 0], _plays(heard)
    assert soundlab.wav_samples(heard.wav) == b""


def test_a_server_killed_in_mid_play_leaves_the_drive_playing_on_in_silence(runs):
    heard = runs["server_killed"].result()
    _ended_cleanly("server_killed", heard)
    lost = soundlab.said(heard.notes, "silence")
    assert len(lost) == 1 and "stopped" in lost[0]["note"], heard.notes
    # The wait for track 1 ended and track 2 was asked for.
    assert [p["result"] for p in _plays(heard)] == [0, 0], _plays(heard)
    heard_samples = len(soundlab.wav_samples(heard.wav)) // soundlab.SAMPLE_BYTES
    assert 0 < heard_samples < frames(0, 750) * soundlab.FRAME_SAMPLES

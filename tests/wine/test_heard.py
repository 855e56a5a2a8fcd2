"""What a listener hears: pelavo.exe under Wine plays a generated rip whose
samples say where they are (a counter of the disc's samples) through a
PulseAudio daemon of the run's own, and parec records the null sink. The
recording, decoded, must hold the stretches that the link file asks for, in
order and whole: pauses as gaps in a stretch that then goes on where it
stopped, a loop's replays as repeats, each waited-for stretch played out
before the next begins, and after a hand-off the new link file's sound.
Runs go side by side, each with its bench and its daemon."""

import concurrent.futures
import os
import subprocess
from pathlib import Path

import pytest

import pulse
import soundlab
import vdrive

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "heard"
TRACKS = "0:10.00,0:04.00"
SECOND = 75 * soundlab.FRAME_SAMPLES

STORY = """[commands]
play 1 0 1 0 1 0 3 0
wait
delay 60
play 2 0 0 0 2 0 3 0
delay 60
pause
delay 60
playpause
wait
loop 1 0 5 0 1 0 6 0
delay 180
stop
"""
BACK_TO_BACK = "[commands]\nplay 1 0 0 0 1 0 1 0\nwait\nplay 2 0 0 0 2 0 1 0\nwait\n"
# Stretches that end by themselves, a pause and a resume: what the drive puts
# out does not hang on when each request comes. The playtracks end where the
# program aims, a track's last frame by the drive's length, which is not
# played: track 1 but its last frame, and the last track but its last two.
FIDELITY = """[commands]
play 1 0 0 0 1 0 2 0
wait
delay 30
play 2 0 0 0 2 0 3 0
delay 60
pause
delay 30
playpause
wait
playtrack 2
wait
playtrack 1 1
wait
"""
LONG = "[commands]\nplay 1 0 0 0 1 0 9 0\n"
HANDED = "[commands]\nplay 2 0 0 0 2 0 2 0\n"
# Track 1 to 0:09, then a second of track 2: the server is killed early in
# track 1 and started again a second later.
RESTARTED = "[commands]\nplay 1 0 0 0 1 0 9 0\nwait\nplay 2 0 0 0 2 0 1 0\nwait\n"
KILL_MS, RESTART_MS = 2000, 3000
# The same, the server stalled for three seconds instead.
FREEZE_MS, THAW_MS = 2000, 5000

# Requests that follow one another on the program's next passes, a few ms
# apart: each sequence is heard as its whole stretches (track, from s, to s),
# a stretch cut at once leaving a few ms at most. The last play of each
# shows that the link file went on to its end.
QUICK = {
    "play_wait_play_pause_playpause":
        ("play 1 0 6 0 1 0 8 0\nwait\nplay 1 0 0 0 1 0 4 0\npause\nplaypause\nwait\n"
         "play 2 0 0 0 2 0 1 0\nwait\n", [(1, 6, 8), (1, 0, 4), (2, 0, 1)], 10000),
    "play_stop": ("play 1 0 0 0 1 0 2 0\nstop\nplay 2 0 0 0 2 0 1 0\nwait\n",
                  [(2, 0, 1)], 4000),
    "play_play": ("play 1 0 0 0 1 0 2 0\nplay 2 0 0 0 2 0 1 0\nwait\n", [(2, 0, 1)], 4000),
    "pause_playpause_pause":
        ("play 1 0 0 0 1 0 2 0\ndelay 30\npause\nplaypause\npause\ndelay 30\nplaypause\nwait\n"
         "play 2 0 0 0 2 0 1 0\nwait\n", [(1, 0, 2), (2, 0, 1)], 7000),
    "door_in_a_play": ("play 1 0 0 0 1 0 2 0\neject\nplay 2 0 0 0 2 0 1 0\nwait\n", [], 4000),
}
# The first sequence is the one that used to lose its second stretch. The
# soak (PELAVO_SOUND_SOAK=N) runs only these sequences, each N times.
SOAK = int(os.environ.get("PELAVO_SOUND_SOAK", 0))
REPEATS = {name: SOAK or (3 if name == "play_wait_play_pause_playpause" else 1) for name in QUICK}


def _link(name, text):
    path = WORK / ("%s.link" % name)
    path.write_text(text)
    return path


def _record(template, display, win32_dir, disc, name, text, events):
    bench = vdrive.Bench(template, WORK / name, display, win32_dir)
    server = pulse.Pulse(WORK / name / "pulse").start()
    try:
        events = [(ms, what, _link(name + "-second", *second)) if what == "start" else (ms, what)
                  for ms, what, *second in events]
        return soundlab.run(bench, _link(name, text), disc, server, events, name=name,
                            record=True)
    finally:
        bench.close()
        server.stop()


def _quick_runs():
    runs = {}
    for name, (text, _, quit_ms) in QUICK.items():
        for r in range(REPEATS.get(name, 1)):
            runs["%s-%d" % (name, r)] = ("[commands]\n" + text, [(quit_ms, "quit")])
    return runs


RUNS = _quick_runs() if SOAK else {
    "story": (STORY, [(18000, "quit")]),
    "back_to_back": (BACK_TO_BACK, [(5000, "quit")]),
    "handoff": (LONG, [(3000, "start", HANDED), (7000, "quit")]),
    "fidelity": (FIDELITY, [(27000, "quit")]),
    "restarted": (RESTARTED, [(KILL_MS, "kill"), (RESTART_MS, "restart"), (12000, "quit")]),
    "stalled": (RESTARTED, [(FREEZE_MS, "freeze"), (THAW_MS, "thaw"), (12000, "quit")]),
    **_quick_runs(),
}
# Runs side by side: more would load the machine beyond what a listener has.
PARALLEL = 6


def _ran(heard, name):
    if name not in heard:
        pytest.skip("the soak runs only the quick sequences")
    return heard[name].result()


@pytest.fixture(scope="module")
def disc():
    WORK.mkdir(parents=True, exist_ok=True)
    return soundlab.make_disc(os.environ["PELAVO_DISCGEN"], WORK / "counter", TRACKS)


@pytest.fixture(scope="module")
def heard(lab, template, disc):
    win32_dir = os.environ["PELAVO_WIN32_DIR"]
    pool = concurrent.futures.ThreadPoolExecutor(PARALLEL)
    futures = {name: pool.submit(_record, template, lab.xvfb.display, win32_dir, disc, name,
                                 text, events) for name, (text, events) in RUNS.items()}
    yield futures
    pool.shutdown(wait=True, cancel_futures=True)


def _runs(name, heard):
    run = _ran(heard, name)
    assert run.exit_code == 0, name
    assert soundlab.said(run.notes, "silence") == [], run.notes
    return soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], run.recording)


# A stretch cut on the next pass may sound this long before it stops.
CUT_SAMPLES = soundlab.RATE // 20


def _stretches(runs):
    """(first, end) disc samples of the runs, a run that goes on where the
    one before stopped (a pause between them) joined to it."""
    out = []
    for r in runs:
        if out and abs(r.sample - out[-1][1]) < soundlab.FRAME_SAMPLES:
            out[-1] = (out[-1][0], r.end)
        else:
            out.append((r.sample, r.end))
    return out


def _stretch(disc, track, first, last):
    """The disc samples a play from `first` to `last` seconds of a track puts out."""
    start = soundlab.track_sample(disc, track, first)
    return start, soundlab.track_sample(disc, track, last)


def _shown(runs):
    return ", ".join("%d..%d@%d" % (r.sample, r.end, r.at) for r in runs)


def test_the_recording_holds_the_link_files_stretches_in_order(heard, disc, figures):
    runs = _runs("story", heard)
    assert len(runs) >= 5, _shown(runs)
    first, resumed_from, resumed, loops = runs[0], runs[1], runs[2], runs[3:]
    assert (first.sample, first.end) == _stretch(disc, 1, 1, 3), _shown(runs)
    # Track 2 from its start, paused: a gap, then on from where it stopped. The
    # driver's own copy is exact there (test_sound.py); the server, which
    # renders a little ahead and takes it back at a pause, may repeat or drop
    # a few samples.
    start, end = _stretch(disc, 2, 0, 3)
    assert resumed_from.sample == start, _shown(runs)
    assert abs(resumed.sample - resumed_from.end) < soundlab.FRAME_SAMPLES, _shown(runs)
    assert resumed.end == end, _shown(runs)
    figures["heard: samples dropped (+) or repeated (-) at a resume"] = "%+d" % (
        resumed.sample - resumed_from.end)
    assert resumed.at - (resumed_from.at + resumed_from.count) >= 0.9 * soundlab.RATE, \
        "the pause of a second or more is a gap in the sound: %s" % _shown(runs)
    assert first.at + first.count + 0.9 * soundlab.RATE <= resumed_from.at, \
        "the delay after the wait is a gap: %s" % _shown(runs)
    # The loop: the same second of track 1 again and again until the stop.
    assert len(loops) >= 2, _shown(runs)
    assert all((r.sample, r.end) == _stretch(disc, 1, 5, 6) for r in loops[:-1]), _shown(runs)
    last = loops[-1]
    assert last.sample == loops[0].sample and last.end <= loops[0].end, "the stop cuts the last replay"
    figures["heard: loop replays before the stop"] = str(len(loops))


def test_a_wait_ends_after_the_last_sample_of_its_stretch(heard, disc, figures):
    runs = _runs("back_to_back", heard)
    assert [(r.sample, r.end) for r in runs] == [_stretch(disc, 1, 0, 1), _stretch(disc, 2, 0, 1)], \
        _shown(runs)
    gap = runs[1].at - (runs[0].at + runs[0].count)
    assert gap >= 0, "the next stretch began before the last one had played out"
    figures["heard: waited-for stretch's end to the next one's start"] = "%.1f ms" % (
        1000 * gap / soundlab.RATE)


def test_a_hand_off_switches_the_sound_to_the_new_link_file(heard, disc):
    runs = _runs("handoff", heard)
    assert len(runs) == 2, _shown(runs)
    cut, new = runs
    assert cut.sample == soundlab.track_sample(disc, 1, 0) and cut.end < _stretch(disc, 1, 0, 9)[1]
    assert (new.sample, new.end) == _stretch(disc, 2, 0, 2), _shown(runs)
    assert new.at >= cut.at + cut.count


def _without_silence(samples):
    pairs = [samples[i:i + 4] for i in range(0, len(samples) - 3, 4)]
    return b"".join(p for p in pairs if p != b"\0\0\0\0")


def test_the_drivers_sound_is_linkchecks_render_sample_for_sample(heard, disc, figures):
    run = _ran(heard, "fidelity")
    assert run.exit_code == 0
    render = WORK / "fidelity-render.wav"
    r = subprocess.run([os.environ["PELAVO_LINKCHECK"], "--play", "--image", str(disc.sheet),
                        "--render", str(render), str(WORK / "fidelity.link")],
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    # The same drive, two front ends: the samples the device played are the
    # ones the render puts out, with the silence between them left out.
    played = _without_silence(soundlab.wav_samples(run.wav))
    rendered = _without_silence(soundlab.wav_samples(render))
    # The last two stretches, to the frame: playtrack 2 (the last track, to
    # the disc's end) but its last two frames, playtrack 1 1 but its last.
    runs = soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], run.wav, slack=1)
    frames = [((r.sample // soundlab.FRAME_SAMPLES), r.count // soundlab.FRAME_SAMPLES)
              for r in runs[-2:]]
    assert frames == [(disc.starts[1], disc.leadout - disc.starts[1] - 2),
                      (disc.starts[0], disc.starts[1] - disc.starts[0] - 1)], frames
    assert len(played) == len(rendered), "driver %d samples, render %d" % (
        len(played) // 4, len(rendered) // 4)
    assert played == rendered, "the first sample that differs: %d" % next(
        i // 4 for i in range(len(played)) if played[i] != rendered[i])
    figures["heard: the driver's samples equal the render's"] = "%d samples" % (len(played) // 4)


@pytest.mark.parametrize("name", list(_quick_runs()))
def test_requests_on_consecutive_passes_are_heard_as_the_link_file_asks(heard, disc, name):
    sequence = name.rsplit("-", 1)[0]
    runs = [r for r in _runs(name, heard) if r.count > CUT_SAMPLES]
    expected = [_stretch(disc, *stretch) for stretch in QUICK[sequence][1]]
    assert _stretches(runs) == expected, _shown(runs)


def test_sound_comes_back_where_the_play_has_got_to_after_the_server_restarts(heard, disc,
                                                                               figures):
    run = _ran(heard, "restarted")
    assert run.exit_code == 0
    lost = soundlab.said(run.notes, "silence")
    assert len(lost) == 1, run.notes
    assert [n for n in run.notes if "is back" in n["note"]], run.notes
    runs = soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], run.recording_after)
    assert len(runs) == 2, _shown(runs)
    back, track2 = runs
    # On to the end of track 1's stretch and then the next play, whole.
    assert back.end == _stretch(disc, 1, 0, 9)[1], _shown(runs)
    assert (track2.sample, track2.end) == _stretch(disc, 2, 0, 1), _shown(runs)
    # Back where the play had got to by the wall clock, not where it was cut.
    plays = _plays(run)
    heard_at = run.recording_after_started + back.at / soundlab.RATE
    due = (heard_at - run.moment(plays[0]["ms"])) * soundlab.RATE
    off = (back.sample - _stretch(disc, 1, 0, 9)[0] - due) / soundlab.RATE
    assert abs(off) < 1.0, "the sound came back %.2f s away from where the play was" % off
    late = _late(plays)
    figures["heard: after a server restart, sound back at the play's place"] = "%+.0f ms" % (
        1000 * off)
    figures["heard: the wait across a server restart ended late by"] = "%.0f ms" % (1000 * late)


def _plays(run):
    return [e for e in run.log if e["msg"] == vdrive.MSG["play"]]


def _late(plays):
    """How late the wait for the 9 s of track 1 ended, a figure: that the wait
    ends and the link file goes on is the behaviour; how late, against a run
    with no outage, is make bench's (part_sound.py)."""
    assert len(plays) == 2, plays
    return (plays[1]["ms"] - plays[0]["ms"]) / 1000 - 9


def test_a_stalled_server_holds_neither_the_drives_clock_nor_the_quit(heard, disc, figures):
    run = _ran(heard, "stalled")
    assert run.exit_code == 0
    late = _late(_plays(run))
    # The sound may come back after the stall; the link file's last stretch
    # is heard whole when it does.
    stretches = _stretches(soundlab.disc_runs(os.environ["PELAVO_DISCGEN"], run.recording))
    assert stretches[-1] == _stretch(disc, 2, 0, 1), stretches
    # The quit ended the program: the run's wait for its end, bounded only
    # against a hang, said so. How long it takes after a stall, against a
    # quit with none, is make bench's (part_sound.py).
    figures["heard: the wait across a 3 s server stall ended late by"] = "%.0f ms" % (1000 * late)
    figures["heard: quit after a server stall"] = "%.1f s" % run.quit_seconds

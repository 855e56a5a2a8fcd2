"""pelavo.exe started with a path: the picture, then the minimise after
two to three seconds; a second start hands its path over and ends; the quit
command from another program ends the first."""


import pytest

import winelab

FIRST = r"C:\pelavo-test\first.lnk"
SECOND = r"C:\pelavo-test\second.lnk"
# Above this the watch's own latency cannot explain a late minimise: the
# probe polls every millisecond, minimising takes a few.
LATE_MS = 100
SHOW_TO_START_MS = 20  # from the window's showing to the program's reading of its start


@pytest.fixture(scope="module")
def started(lab, picture):
    watch = winelab.Watch(lab, 5000)
    proc = lab.start(lab.pelavo, FIRST)
    proc.watched = watch.result()
    yield proc
    lab.kill(proc)


def test_minimises_after_more_than_2_and_at_most_3_seconds(lab, started, figures):
    # Both tick counts come from inside Wine, on the clock the start-up wait
    # reads, from the window's showing to its minimising: Wine's own start-up
    # is not in them.
    seen = started.watched
    assert "visible" in seen and "iconic" in seen, seen
    delay = seen["iconic"] - seen["visible"]
    # The wait counts whole seconds of the tick counter: the minimise comes
    # just after the counter passes the third whole second from the showing.
    # The program reads its start a moment after the showing, so near the end
    # of a second its start may fall in the next one.
    starts = (seen["visible"], seen["visible"] + SHOW_TO_START_MS)
    late = min((seen["iconic"] - (t // 1000 + 3) * 1000 for t in starts
                if seen["iconic"] >= (t // 1000 + 3) * 1000), default=None)
    figures["minimise delay (shown to iconic)"] = "%d ms, %s ms after the third whole second" % (
        delay, late)
    assert 2000 < delay <= 3000 + LATE_MS
    assert late is not None and late < LATE_MS, seen


def test_minimised_window_is_iconic_and_off_the_picture(lab, started, picture):
    state = lab.probe("state")
    assert (state["count"], state["iconic"]) == ("1", "1")
    # Unmanaged, a minimised Wine window is a title bar at the bottom left.
    window = lab.x_windows(winelab.CLASS_NAME)[0]
    assert lab.x_geometry(window) == ("160", "24", "+0", "-0")
    assert lab.screen.client(picture) != picture.rgb
    # Its own open-link request has been handled after the minimise.
    assert winelab.wait_for(lambda: lab.probe("atom", FIRST)["atom"] == "0", 5, step=0.05)


def test_second_start_hands_its_path_over_and_exits(lab, started):
    assert lab.probe("atom", SECOND)["atom"] == "0"
    # A second start that went on to run as a copy of its own would never end.
    assert lab.wait(lab.start(lab.pelavo, SECOND), 60, "the second start") == 0
    state = lab.probe("state")
    assert (state["count"], state["iconic"]) == ("1", "1"), "a second window, or the first restored"
    assert len(lab.x_windows(winelab.CLASS_NAME)) == 1
    gone = winelab.wait_for(lambda: lab.probe("atom", SECOND)["atom"] == "0", 5, step=0.05)
    assert gone, "the running copy left the hand-off atom in the table"
    assert started.poll() is None


def test_quit_command_from_another_program_ends_it_with_exit_code_0(lab, started):
    assert lab.quit(started, 10) == 0
    assert not lab.window_exists()

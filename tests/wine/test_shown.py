"""pelavo.exe started without a path: the window, its picture, its keys and
commands, its main loop. One copy serves the whole module, in file order;
the last test closes it with Alt+F4."""

import subprocess
import time

import pytest

import winelab

STYLE = 0x80CA0000  # popup, caption, system menu, minimise box
WS_MAXIMIZEBOX, WS_THICKFRAME = 0x00010000, 0x00040000
STAYS_MS = 3500  # past the longest start-up wait


@pytest.fixture(scope="module")
def shown(lab, picture):
    watch = winelab.Watch(lab, STAYS_MS)
    proc, _ = lab.start_shown(lab.pelavo, picture)
    proc.watch = watch
    yield proc
    lab.kill(proc)


def test_window_has_the_class_title_place_and_client_size(lab, shown, picture):
    state = lab.probe("state")
    assert state["count"] == "1"
    assert state["title"] == winelab.CLASS_NAME
    assert state["window"].split()[:2] == ["0", "0"]
    assert state["client"] == "%d %d" % (picture.width, picture.height) == "432 288"
    assert state["origin"] == "%d %d" % winelab.CLIENT_ORIGIN
    style = int(state["style"], 16)
    assert style & STYLE == STYLE and not style & (WS_MAXIMIZEBOX | WS_THICKFRAME), hex(style)
    windows = lab.x_windows(winelab.CLASS_NAME)
    assert len(windows) == 1
    width, height, x, y = lab.x_geometry(windows[0])
    assert (x, y) == ("+0", "+0")


def _import_client(lab, picture):
    """The client area as ImageMagick's import sees it, as RGB bytes."""
    x, y = winelab.CLIENT_ORIGIN
    ppm = subprocess.run(["import", "-window", "root", "-crop",
                          "%dx%d+%d+%d" % (picture.width, picture.height, x, y), "+repage",
                          "-depth", "8", "ppm:-"], env=lab.env, capture_output=True,
                         check=True).stdout
    magic, width, height, maxval, body = ppm.split(maxsplit=4)
    assert (magic, int(width), int(height), int(maxval)) == (b"P6", picture.width, picture.height, 255)
    return body


def test_client_area_is_the_picture_pixel_for_pixel(lab, shown, picture):
    shot = _import_client(lab, picture)
    wrong = winelab.mismatches(shot, picture)
    assert not wrong, "%d pixels differ, first at %s" % (len(wrong), wrong[:5])
    # The timing checks read the screen through Xlib; it must see the same.
    assert lab.screen.client(picture) == shot


# (keys, copies the address?) Each case starts from a clipboard holding a marker.
KEY_CASES = [
    ("c", False),
    ("ctrl+v", False),
    ("shift+c", False),
    ("ctrl+c", True),
    ("ctrl+shift+c", True),
]


def _clip_seq(lab):
    return int(lab.probe("clipseq")["clipseq"])


def _marked_clipboard(lab, keys):
    """Puts a marker on the clipboard; returns it, the clipboard's sequence
    number after it, and how far one copy steps that number."""
    before = _clip_seq(lab)
    marker = "pelavo marker before %s" % keys
    lab.set_clipboard(marker)
    assert winelab.wait_for(lambda: lab.clipboard() == marker, 5), "the marker did not reach X"
    after = _clip_seq(lab)
    return marker, after, after - before


def _copies_until_home_page(lab, window, home_page, since, step):
    """Presses Ctrl+C, waits for its copy, and returns how many copies were
    made since the sequence number `since`. The keys are handled in order, so
    once this copy has landed, every key pressed before it has been handled."""
    lab.key(window, "ctrl+c")
    assert winelab.wait_for(lambda: lab.clipboard() == home_page, 5), "Ctrl+C did not copy"
    return (_clip_seq(lab) - since) / step


def test_ctrl_c_puts_exactly_the_home_page_on_the_clipboard(lab, shown, home_page):
    window = lab.x_windows(winelab.CLASS_NAME)[0]
    for keys, copies in KEY_CASES:
        marker, since, step = _marked_clipboard(lab, keys)
        lab.key(window, keys)
        if copies:
            winelab.wait_for(lambda: lab.clipboard() != marker, 5)
            got = lab.clipboard()
            assert got == home_page, "%s: clipboard holds %r, expected %r" % (keys, got, home_page)
            assert (_clip_seq(lab) - since) / step == 1, "%s: more than one copy" % keys
        else:
            made = _copies_until_home_page(lab, window, home_page, since, step)
            assert made == 1, "%s: %s copies besides the Ctrl+C that followed" % (keys, made - 1)


def test_ctrl_c_while_another_program_holds_the_clipboard_changes_nothing(lab, shown, home_page):
    window = lab.x_windows(winelab.CLASS_NAME)[0]
    marker, since, step = _marked_clipboard(lab, "a held clipboard")
    windows = lab.x_windows(None)
    holder = lab.start(lab.probe_exe, "hold", "800", stdout=subprocess.PIPE)
    assert holder.stdout.readline().strip() == b"holding"
    lab.key(window, "ctrl+c")
    assert lab.wait(holder, 10, "the probe's hold") == 0
    assert lab.clipboard() == marker
    assert lab.x_windows(None) == windows, "a window appeared"
    # The keys do arrive: with the clipboard free, the same press copies, and
    # it is the only copy (none of the held press, retried after the holder).
    made = _copies_until_home_page(lab, window, home_page, since, step)
    assert made == 1, "the press on the held clipboard was retried: %s copies" % made


def _unchanged(lab, proc, picture):
    state = lab.probe("state")
    return (proc.poll() is None and state["count"] == "1" and state["visible"] == "1"
            and state["iconic"] == "0" and lab.screen.client(picture) == picture.rgb)


@pytest.mark.parametrize("wparam", [5, 0x10004, 0xFFFF0004])
def test_commands_other_than_quit_change_nothing(lab, shown, picture, wparam):
    # Sent, not posted: sendcmd returns once the window procedure has run.
    assert lab.send("send", wparam, 0) == 0
    assert _unchanged(lab, shown, picture)


def test_stays_shown_without_a_path(lab, shown, picture):
    seen = shown.watch.result()
    assert "still" in seen and "iconic" not in seen, "minimised without a path: %s" % seen
    assert seen["still"] - seen["visible"] >= STAYS_MS
    assert _unchanged(lab, shown, picture)


COVER = b"\xff\x00\xff"  # the probe's cover window
WHITE = b"\xff\xff\xff"  # the window class's background


class Repaint:
    """Watches the client area while something disturbs the window. A thin
    strip is read at a tenth of a millisecond, fast enough to catch an erase
    that the picture follows within a millisecond or two."""

    def __init__(self, lab, picture):
        self.lab, self.picture = lab, picture
        self.row = picture.height // 2
        w = picture.width
        strip = picture.rgb[3 * w * self.row:3 * w * (self.row + 1)]
        self.strip = strip
        self.unwhite = [i for i in range(0, len(strip), 3) if strip[i:i + 3] != WHITE]
        self.white_frames = self.cover_frames = 0

    def _look(self):
        x, y = winelab.CLIENT_ORIGIN
        s = self.lab.screen.grab(x, y + self.row, self.picture.width, 1)
        if s == self.strip:
            return True
        if s == COVER * self.picture.width:
            self.cover_frames += 1
        elif sum(s[i:i + 3] == WHITE for i in self.unwhite) > len(self.unwhite) // 2:
            self.white_frames += 1
        return False

    def follow(self, helper, timeout=5):
        """Reads until the helper has ended and the whole picture is back."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self._look() and helper.poll() is not None:
                if self.lab.screen.client(self.picture) == self.picture.rgb:
                    return True
        return False


# (what disturbs the window, probe verbs run one after the other, times)
DISTURBANCES = [
    ("covered by another window", [["cover", "300"]], 1),
    # Restoring gives the window a fresh surface: the program must paint it all.
    ("minimised and restored", [["show", "6"], ["show", "9"]], 3),
]


def test_repaints_fully_after_being_covered_without_a_white_flash(lab, shown, picture):
    for what, verbs, times in DISTURBANCES:
        for _ in range(times):
            watcher = Repaint(lab, picture)
            for verb in verbs[:-1]:
                lab.probe(*verb)
            helper = lab.start(lab.probe_exe, *verbs[-1])
            back = watcher.follow(helper)
            assert lab.wait(helper, 5, what) == 0, what
            assert back, "%s: the picture did not come back whole" % what
            assert watcher.white_frames == 0, "%s: the background showed white" % what
            if verbs[0][0] == "cover":
                assert watcher.cover_frames, "the cover never hid the window"


def test_alt_f4_ends_it_with_exit_code_0(lab, shown):
    lab.key(lab.x_windows(winelab.CLASS_NAME)[0], "alt+F4")
    assert lab.wait(shown, 10, "pelavo.exe after alt+F4") == 0
    assert not lab.window_exists()

"""One Wine session for the whole run: one prefix, one Xvfb display, one
persistent wineserver. ctest passes the paths in the environment."""

import os
import subprocess
import time
from pathlib import Path

import pytest

import vdrive
import winelab


def _setting(name):
    value = os.environ.get(name)
    if not value:
        raise winelab.SetupError("%s is not set (run the Wine tests through ctest)" % name)
    return value


def pytest_configure(config):
    config.addinivalue_line("markers", "measure: slow repeated timings for the closing note")
    config.figures = {}


def pytest_terminal_summary(terminalreporter, config):
    if not config.figures:
        return
    terminalreporter.section("measured under Wine")
    for key, value in config.figures.items():
        terminalreporter.write_line("%s: %s" % (key, value))
    work = os.environ.get("PELAVO_WINE_WORK")
    if work:
        name = "figures-measure.txt" if config.option.markexpr == "measure" else "figures.txt"
        with open(Path(work) / name, "w") as f:
            for key, value in config.figures.items():
                f.write("%s: %s\n" % (key, value))


@pytest.fixture(scope="session")
def figures(pytestconfig):
    """Measured values, printed at the end of the run and kept in figures.txt."""
    return pytestconfig.figures


def _bring_up(work):
    winelab.require_tools()
    win32_dir = _setting("PELAVO_WIN32_DIR")
    for exe in winelab.exes(win32_dir) + [vdrive.driver_file(win32_dir)]:
        if not exe.exists():
            raise winelab.SetupError("%s is missing: build the win32 tree first (make test does)" % exe)
    xvfb = winelab.Xvfb(work / "xvfb.log")
    display = xvfb.start()
    try:
        return _boot_wine(work / "wineprefix", display, win32_dir, xvfb)
    except BaseException:
        subprocess.run(["wineserver", "-k"], env=winelab.wine_env(work / "wineprefix", display),
                       stderr=subprocess.DEVNULL)
        xvfb.stop()
        raise


def _boot_wine(prefix, display, win32_dir, xvfb):
    started = time.monotonic()
    if os.environ.get("PELAVO_WINE_REUSE_PREFIX") and (prefix / "user.reg").exists():
        subprocess.run(["wineserver", "-p"], env=winelab.wine_env(prefix, display), check=True)
    else:
        winelab.make_prefix(prefix, display)
    # The virtual CD drive answers "cdaudio" (no disc unless a test sets one).
    vdrive.install(prefix, winelab.wine_env(prefix, display), vdrive.driver_file(win32_dir),
                   prefix.parent / "setup.log")
    lab = winelab.Lab(prefix, display, win32_dir)
    lab.xvfb, lab.prefix_seconds = xvfb, time.monotonic() - started
    first = lab.probe("atom", "pelavo-harness-check")
    if first.get("atom") != "0":
        raise winelab.SetupError("Wine cannot run the probe: %r" % first)
    lab.screen = winelab.Screen(display)
    return lab


@pytest.fixture(scope="session")
def lab(figures):
    work = Path(os.environ.get("PELAVO_WINE_WORK", "."))
    work.mkdir(parents=True, exist_ok=True)
    try:
        lab = _bring_up(work)
    except (winelab.SetupError, OSError, subprocess.SubprocessError) as e:
        pytest.exit("Wine could not be set up: %s" % e, returncode=3)
    figures["prefix set-up"] = "%.1f s" % lab.prefix_seconds
    yield lab
    lab.stop_leftovers()
    lab.screen.close()
    subprocess.run(["wineserver", "-k"], env=lab.env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=lab.env, stderr=subprocess.DEVNULL, timeout=30)
    lab.xvfb.stop()


@pytest.fixture(scope="session")
def picture():
    try:
        rc = Path(_setting("PELAVO_SOURCE_DIR")) / "res" / "pelavo.rc"
        return winelab.load_bmp(winelab.picture_file(rc))
    except (winelab.SetupError, OSError, ValueError) as e:
        pytest.fail("cannot read the shipped picture: %s" % e)


@pytest.fixture(scope="session")
def home_page():
    return _setting("PELAVO_HOME_PAGE")


@pytest.fixture(autouse=True)
def _tidy(request):
    """Ends what a test started and left running; what a module's fixture
    started before the test is that fixture's to end."""
    if "lab" not in request.fixturenames:
        yield
        return
    lab = request.getfixturevalue("lab")
    mark = len(lab.started)
    yield
    lab.stop_leftovers(mark)

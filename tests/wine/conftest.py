"""One Wine session for a test file's run: one prefix, one Xvfb display, one
persistent wineserver. ctest passes the paths in the environment. A session
whose tests all passed leaves only its figures in its work folder (the
prefixes and rips the tests made take gigabytes); one that failed keeps all
for a look, as does any with PELAVO_WINE_KEEP set."""

import os
import shutil
import subprocess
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
    config.figures = {}


def pytest_terminal_summary(terminalreporter, config):
    if not config.figures:
        return
    terminalreporter.section("measured under Wine")
    for key, value in config.figures.items():
        terminalreporter.write_line("%s: %s" % (key, value))
    work = os.environ.get("PELAVO_WINE_WORK")
    if work:
        with open(Path(work) / "figures.txt", "w") as f:
            for key, value in config.figures.items():
                f.write("%s: %s\n" % (key, value))


def pytest_sessionfinish(session, exitstatus):
    session.config.passed = exitstatus == 0


def pytest_unconfigure(config):
    work = os.environ.get("PELAVO_WINE_WORK")
    if not work or not getattr(config, "passed", False) or os.environ.get("PELAVO_WINE_KEEP"):
        return
    kept = {"figures.txt"} | ({"wineprefix"} if os.environ.get("PELAVO_WINE_REUSE_PREFIX") else set())
    for entry in Path(work).iterdir():
        if entry.name in kept:
            continue
        if entry.is_dir() and not entry.is_symlink():
            shutil.rmtree(entry, ignore_errors=True)
        else:
            entry.unlink(missing_ok=True)


@pytest.fixture(scope="session")
def figures(pytestconfig):
    """Measured values, printed at the end of the run and kept in figures.txt."""
    return pytestconfig.figures


@pytest.fixture(scope="session")
def lab(figures):
    work = Path(os.environ.get("PELAVO_WINE_WORK", "."))
    work.mkdir(parents=True, exist_ok=True)
    try:
        lab = winelab.bring_up(work, _setting("PELAVO_WIN32_DIR"))
    except (winelab.SetupError, OSError, subprocess.SubprocessError) as e:
        pytest.exit("Wine could not be set up: %s" % e, returncode=3)
    figures["prefix set-up"] = "%.1f s" % lab.prefix_seconds
    yield lab
    lab.shut_down()
    # Each test file's session makes a prefix of its own: half a gigabyte
    # each, kept only when asked to be used again.
    if not os.environ.get("PELAVO_WINE_REUSE_PREFIX"):
        shutil.rmtree(lab.env["WINEPREFIX"], ignore_errors=True)


@pytest.fixture(scope="session")
def template(lab):
    """A prefix set up as the session's own, with the driver, for the
    benches (prefixes of their own) to be copied from."""
    folder = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "template"
    vdrive.make_template(folder, lab.xvfb.display, _setting("PELAVO_WIN32_DIR"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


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
    lab.end_started(mark)

"""The real pelavo.exe playing under Wine on the virtual CD drive, against
the same runs on simwin: the drive's request logs must agree request for
request, in order (a block of requests repeated by the idle step counted
once). Their times are make bench's (time off simwin): here the outside
events (the quit, a second start) come seconds clear of the requests they
follow, so the order holds on a slow machine too. Every run has a prefix of
its own, so they go side by side; the module waits for the longest."""

import concurrent.futures
import os
import shutil
import subprocess
from pathlib import Path

import pytest

import vdrive
from vdrive import Case

PARALLEL = 6
HARDWARE = 262  # the error the failing requests give

EXAMPLES = Path(os.environ.get("PELAVO_SOURCE_DIR", ".")) / "examples"
WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "playback"


# Every request the program can make, on consecutive passes, a wait and
# delays of under a second between them; ends with the tray open.
COMMANDS = """[commands]
play 1 0 0 0 1 0 1 0
wait
playtrack 3
delay 30
pause
playpause
delay 30
stop
play 2 0 0 0 0 0 0 0
delay 30
eject
"""
EVERY = WORK / "every.link"      # for the voyage disc
ANY_DISC = WORK / "anydisc.link"  # no ident: runs on whatever the drive holds
BLANKS = WORK / "a folder" / "sea link.link"

FAILING = ["open", "close", "play", "stop", "pause", "set", "status:length", "status:tracks",
           "status:mode"]


def _cases():
    sea, voyage, harbour = (EXAMPLES / n for n in ("sea.link", "voyage.link", "harbour.link"))
    cases = [
        # The longest first: the module lasts as long as it does.
        Case("voyage", voyage, vdrive.VOYAGE_DISC, [(97000, "quit")]),   # its stop at 95 s
        Case("harbour", harbour, vdrive.VOYAGE_DISC, [(50000, "quit")]),  # its eject at 48 s
        Case("handoff", voyage, vdrive.VOYAGE_DISC, [(5000, "start", harbour), (15000, "quit")]),
        Case("sea", sea, vdrive.SEA_DISC, [(9000, "quit")]),              # its loop from 7 s
        Case("blanks", BLANKS, vdrive.SEA_DISC, [(9000, "quit")], quoted=True),
        Case("frame_more", sea, "0:04.00,0:04.00,0:02.06", [(3000, "quit")]),
        Case("frame_less", sea, "0:04.00,0:04.00,0:02.04", [(3000, "quit")]),
        Case("no_disc", ANY_DISC, "none", [(6000, "quit")]),
        Case("door_open", ANY_DISC, "open", [(6000, "quit")]),
    ]
    cases += [Case("fail_" + f.replace(":", "_"), EVERY, vdrive.VOYAGE_DISC, [(6000, "quit")],
                   fail="%s:%d" % (f, HARDWARE)) for f in FAILING]
    return {c.name: c for c in cases}


CASES = _cases()


def _write_files():
    WORK.mkdir(parents=True, exist_ok=True)
    EVERY.write_text("[cd]\nident=55015\nname=A Long Voyage\n" + COMMANDS)
    ANY_DISC.write_text(COMMANDS)
    BLANKS.parent.mkdir(exist_ok=True)
    shutil.copy(EXAMPLES / "sea.link", BLANKS)


def _play(template, display, win32_dir, case):
    bench = vdrive.Bench(template, WORK / case.name, display, win32_dir)
    try:
        return vdrive.play(bench, case)
    finally:
        bench.close()


IDENT_DISCS = [vdrive.VOYAGE_DISC, vdrive.SEA_DISC, "74:59.74"]


@pytest.fixture(scope="module")
def runs(lab, template):
    """Every case under Wine, started side by side as the module begins."""
    _write_files()
    win32_dir = os.environ["PELAVO_WIN32_DIR"]
    pool = concurrent.futures.ThreadPoolExecutor(PARALLEL)
    futures = {name: pool.submit(_play, template, lab.xvfb.display, win32_dir, case)
               for name, case in CASES.items()}
    yield futures
    pool.shutdown(wait=True, cancel_futures=True)


def _agree(name, real, figures):
    """The driver's log folded equals simwin's, request for request."""
    log, code, _ = vdrive.simulate(os.environ["PELAVO_SIMLOG"], CASES[name])
    assert code == 0, "%s: the program on simwin ended with %d" % (name, code)
    simulated = vdrive.fold(vdrive.reaching_a_device(log))
    folded = vdrive.fold(real.log)
    wrong = vdrive.differences(folded, simulated)
    assert not wrong, "%s: Wine and simwin part:\n%s" % (name, "\n".join(wrong))
    figures["%s: requests (folded)" % name] = "%d (%d)" % (real.requests, len(folded))
    return folded


def _ended_cleanly(name, real):
    """Running and minimised until the quit, then gone with exit code 0."""
    window = real.window_before_quit
    assert (window["count"], window["iconic"]) == ("1", "1"), "%s: %s" % (name, window)
    # The run's wait for the end after the quit is bounded only against a
    # hang; how long a quit takes is make bench's.
    assert real.exit_code == 0, name


def _played(folded):
    return [dict(k) for k, _ in folded if dict(k)["msg"] == vdrive.MSG["play"]]


@pytest.mark.parametrize("name", ["sea", "voyage", "harbour"])
def test_example_plays_on_its_disc_as_on_simwin(runs, name, figures):
    real = runs[name].result()
    folded = _agree(name, real, figures)
    _ended_cleanly(name, real)
    assert any(p["result"] == 0 for p in _played(folded)), "%s played nothing" % name


@pytest.mark.parametrize("name", ["frame_more", "frame_less"])
def test_disc_one_frame_off_is_refused_and_nothing_plays(runs, name, figures):
    real = runs[name].result()
    folded = _agree(name, real, figures)
    _ended_cleanly(name, real)
    assert _played(folded) == []
    length = [dict(k) for k, _ in folded if dict(k).get("item") == 1]
    assert len(length) == 1 and length[0]["result"] == 0, length


def test_second_start_hands_over_and_the_new_file_plays(runs, figures):
    real = runs["handoff"].result()
    folded = _agree("handoff", real, figures)
    _ended_cleanly("handoff", real)
    [code] = real.second_starts
    assert code == 0
    # voyage's first stretch, then harbour's loop, from its own disc check on.
    froms = [p["from"] for p in _played(folded)]
    assert froms == [0x1E0301, 0x1E0002], [hex(f) for f in froms]


def test_quoted_path_with_blanks_loads_and_plays(runs, figures):
    real = runs["blanks"].result()
    folded = _agree("blanks", real, figures)
    _ended_cleanly("blanks", real)
    assert any(p["result"] == 0 for p in _played(folded))


@pytest.mark.parametrize("name", ["no_disc", "door_open"])
def test_no_readable_disc_keeps_it_running_until_the_quit(runs, name, figures):
    real = runs[name].result()
    folded = _agree(name, real, figures)
    _ended_cleanly(name, real)
    assert all(p["result"] == 276 for p in _played(folded)), _played(folded)


@pytest.mark.parametrize("failing", FAILING)
def test_a_failing_request_keeps_it_running_until_the_quit(runs, failing, figures):
    name = "fail_" + failing.replace(":", "_")
    real = runs[name].result()
    _agree(name, real, figures)
    _ended_cleanly(name, real)
    message = vdrive.MSG[failing.split(":")[0]]
    failed = [e for e in real.log if e["msg"] == message and e["result"] == HARDWARE]
    assert failed, "%s: the drive was not asked" % name


def test_linkcheck_reads_the_ident_of_the_virtual_disc(lab):
    # On the session's own prefix: the harness registers the driver there.
    linkcheck = Path(os.environ["PELAVO_WIN32_DIR"]) / "tools" / "linkcheck" / "linkcheck.exe"
    WORK.mkdir(parents=True, exist_ok=True)
    log = WORK / "ident.jsonl"
    for disc in IDENT_DISCS + ["none"]:
        log.unlink(missing_ok=True)
        r = subprocess.run(["wine", str(linkcheck), "--ident"], env=vdrive.drive_env(lab.env, disc, log),
                           capture_output=True, text=True, timeout=30)
        requests = vdrive.read_log(log)[0]
        assert [e["msg"] for e in requests] == [vdrive.MSG[m] for m in ("open", "set", "status", "close")]
        if disc == "none":
            assert r.returncode != 0 and "ident=" not in r.stdout
            assert requests[2]["result"] == 276, requests
        else:
            assert (r.returncode, r.stdout.strip()) == (0, "ident=%d" % vdrive.disc_frames(disc)), disc

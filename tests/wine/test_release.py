"""Ostrine Pelavo as a Windows user runs it: the driver plays a FLAC rip
itself, with no flac tool anywhere on the PATH."""

import os
from pathlib import Path

import pulse
import soundlab
import vdrive
from test_pelavo_wine_flac import _flac_rip, _without_flac, LINK, PLAYED

WORK = Path(os.environ.get("PELAVO_WINE_WORK", ".")) / "release"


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

#!/usr/bin/env bash
# make demo: the real pelavo.exe under Wine plays examples/tones.link on the
# virtual CD drive from the release's example disc, with sound (heard on a
# desktop, recorded on a null sink elsewhere); prints the drive's requests as
# they come and leaves the screenshot, the timeline picture, the recording
# and its spectrogram in build/demo/. Under Xvfb when there is no $DISPLAY.
# `make demo` first builds the host tree (linkcheck draws the timeline; its
# discgen makes the example disc) and the win32 tree (pelavo.exe, the driver
# pelavocd.drv, the Wine helpers and the example disc).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/demo.py "$@"

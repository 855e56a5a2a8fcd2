#!/usr/bin/env bash
# make demo: the real pelavo.exe under Wine plays examples/tones.link on the
# virtual CD drive from a generated disc image, with sound (heard on a
# desktop, recorded on a null sink elsewhere); prints the drive's requests as
# they come and leaves the screenshot, the timeline picture, the recording
# and its spectrogram in build/demo/. Under Xvfb when there is no $DISPLAY.
# `make demo` first builds the host tree (discgen and linkcheck make the disc
# and the timeline) and the win32 tree (pelavo.exe, the driver pelavocd.drv
# and the Wine helpers).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/demo.py "$@"

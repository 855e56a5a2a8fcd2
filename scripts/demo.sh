#!/usr/bin/env bash
# make demo: the real pelavo.exe under Wine plays examples/sea.link on the
# virtual CD drive, prints the drive's requests as they come, saves a
# screenshot of its window to build/demo/pelavo.png and quits it. Under Xvfb
# when there is no $DISPLAY. `make demo` first builds the win32 tree (pelavo.exe,
# the virtual drive's driver pelavocd.drv and the Wine helpers); no host build
# is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/demo.py "$@"

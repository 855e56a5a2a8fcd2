#!/usr/bin/env bash
# Plays the example link file on the virtual drive: the whole program on the
# simulated platform, through linkcheck --play, until the Wine demo lands.
set -euo pipefail
cd "$(dirname "$0")/.."
build/host/tools/linkcheck/linkcheck --play --for 20 examples/sea.link

#!/usr/bin/env bash
# Plays the example link file. Until playback lands it says what was built.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "built: build/win32/app/pelavo.exe and the host build in build/host"

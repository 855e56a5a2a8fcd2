#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping what is
# there already so a warm machine does not wait. Non-interactive: CI has no
# standard input. A name written "a|b" takes the first that the release offers,
# so a versioned package has a fallback on a release that lacks that version;
# clang-format-14 has none: the format check takes that release only.
# Wine comes in both halves: wine32 runs the programs, wine64 makes the 64-bit
# (WoW64) prefixes the release test also runs them in.
set -euo pipefail

packages=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev
          clang "libclang-rt-14-dev|libclang-rt-dev" clang-format-14
          g++-mingw-w64-i686 binutils-mingw-w64-i686
          wine wine32:i386 wine64 xvfb xdotool xclip imagemagick x11-utils fonts-wine
          python3 python3-pytest valgrind
          pulseaudio pulseaudio-utils sox libcue-dev flac libflac-dev
          dpkg-dev xz-utils)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
offered() { [ -n "$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ]; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0
update() {
    [ $updated -eq 1 ] && return
    if printf '%s\n' "${packages[@]}" | grep -q ':i386'; then
        dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
    fi
    $sudo apt-get update -qq </dev/null
    updated=1
}

missing=()
for entry in "${packages[@]}"; do
    IFS='|' read -ra choices <<<"$entry"
    have=0
    for p in "${choices[@]}"; do installed "$p" && have=1 && break; done
    [ $have -eq 1 ] && continue
    pick="${choices[0]}"
    if [ ${#choices[@]} -gt 1 ]; then
        update
        pick=""
        for p in "${choices[@]}"; do offered "$p" && pick="$p" && break; done
        [ -n "$pick" ] || { echo "install-deps: none of $entry is offered by this release" >&2; exit 1; }
    fi
    missing+=("$pick")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
update
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null

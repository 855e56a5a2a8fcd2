#!/usr/bin/env bash
# libFLAC for the i686 build (the driver DLL, linkcheck.exe): Debian's source
# package of flac, fetched and checked by apt-get against the signed archive,
# cross-built static with the project's mingw toolchain (no Ogg, no programs).
# Built once into a cache outside the build tree, so a clean build or a fresh
# clone on the same machine does not build it again.
#
#   scripts/libflac-i686.sh        prints the install prefix (include/, lib/,
#                                  share/doc/flac/COPYING.Xiph), building it first
#                                  when it is not there yet
#
# The cache is ${XDG_CACHE_HOME:-~/.cache}/pelavo-build (PELAVO_BUILD_CACHE
# moves it). Progress goes to standard error; standard output is the prefix.
set -euo pipefail

version="1.4.2+ds-2" # bookworm's; the archive keeps it while bookworm lives
here="$(cd "$(dirname "$0")/.." && pwd)"
cache="${PELAVO_BUILD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelavo-build}"
prefix="$cache/libflac-$version-i686"

say() { echo "libflac-i686: $*" >&2; }

[ -f "$prefix/.complete" ] && { echo "$prefix"; exit 0; }

mkdir -p "$cache"
# Two builds configuring at once (host and win32 in parallel) build it once.
exec 9>"$cache/libflac.lock"
flock 9
[ -f "$prefix/.complete" ] && { echo "$prefix"; exit 0; }

work="$(mktemp -d "$cache/libflac-work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A private source list: the machine's own archives (its `deb` entries, in
# one-line and deb822 form, as `deb-src`), so this works wherever apt does; the
# machine's apt configuration is left alone, and apt checks the files against
# each archive's signed index.
eval "$(apt-config shell main_list Dir::Etc::sourcelist/f main_parts Dir::Etc::sourceparts/d)"
# One-line form: each deb line as a deb-src line, its options kept.
list_as_src() { awk '/^[ \t]*deb[ \t]/ { sub(/deb/, "deb-src"); print }' "$1"; }
# deb822 form: a stanza whose Types has deb, as deb-src; the others go.
stanzas_as_src() {
    awk 'function flush() { if (keep) printf "%s\n", stanza; stanza = ""; keep = 0 }
         /^[ \t]*$/ { flush(); next }
         tolower($1) == "types:" { keep = 0; for (i = 2; i <= NF; i++) if ($i == "deb") keep = 1
                                   $0 = "Types: deb-src" }
         { stanza = stanza $0 "\n" }
         END { flush() }' "$1"
}
mkdir -p "$work/lists/partial" "$work/parts"
: >"$work/sources.list"
[ -f "$main_list" ] && list_as_src "$main_list" >"$work/sources.list"
n=0
for file in "$main_parts"*.list "$main_parts"*.sources; do
    [ -f "$file" ] || continue
    n=$((n + 1))
    case "$file" in
    *.list) list_as_src "$file" >"$work/parts/$n.list" ;;
    *.sources) stanzas_as_src "$file" >"$work/parts/$n.sources" ;;
    esac
done
if ! grep -qs -e '^[ \t]*deb-src[ \t]' -e '^Types: deb-src' "$work/sources.list" "$work/parts/"*; then
    say "apt has no archive to fetch flac's source from: no deb entry in $main_list,"
    say "${main_parts}*.list or ${main_parts}*.sources; add the machine's Debian archive there"
    exit 1
fi
apt_opts=(-q -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
          -o "Dir::State::Lists=$work/lists" -o Debug::NoLocking=1)
# As root, apt would hand the download to its _apt user, who cannot write here.
[ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
say "fetching Debian's source package flac $version (once; cached in $cache)"
# An archive of the list that offers no sources fails the update, not the
# fetch: the fetch says whether one that has flac answered.
apt-get "${apt_opts[@]}" update >"$work/apt.log" 2>&1 || true
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only "flac=$version") >>"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2
      say "apt-get source flac=$version failed: is the archive of the machine's apt sources reachable, and does it keep bookworm's flac?"
      exit 1; }
dpkg-source -x "$work/flac_$version.dsc" "$work/src" >>"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; say "dpkg-source could not unpack flac (install dpkg-dev)"; exit 1; }

say "cross-building libFLAC for i686 (static)"
cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF \
    -DWITH_FORTIFY_SOURCE=OFF >"$work/build.log" 2>&1 &&
    cmake --build "$work/build" -j "${JOBS:-6}" >>"$work/build.log" 2>&1 &&
    cmake --install "$work/build" >>"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; say "the cross build of libFLAC failed"; exit 1; }
mkdir -p "$work/prefix/share/doc/flac"
cp "$work/src/COPYING.Xiph" "$work/prefix/share/doc/flac/"
touch "$work/prefix/.complete"
rm -rf "$prefix"
mv "$work/prefix" "$prefix"
say "done: $prefix"
echo "$prefix"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds a static Qt (Debian's own qt6-base source, the host Qt's
# version) and libjpeg-turbo for 64-bit Windows with mingw-w64, once, into a
# cache outside the clone. The cache folder is named by a key made of
# everything that changes the result: both source versions, the compiler,
# the configure lines and the toolchain file. A matching folder is reused.
#
# Prints the prefix folder (holding qt/ and jpeg/) on its last line.
# With --prepare it only installs its packages and the source entries, so
# that a build started behind other work needs apt no more.
# Cache root: $SB_CACHE (default /var/cache/shufflebackdrop, or
# ~/.cache/shufflebackdrop when that cannot be written).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh

sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"

SB_PACKAGES=scripts/packages-windows-build.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null >&2

# The sources come from Debian: add the source entries once.
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
  echo "Adding Debian's source entries" >&2
  src_list=/etc/apt/sources.list.d/shufflebackdrop-sources.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$src_list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee "${src_list%.sources}.list" >/dev/null
  fi
  sb_apt_get update -qq >&2
fi

[ "${1:-}" = --prepare ] && exit 0

# The host Qt's own version, so that its tools (moc, rcc, uic) fit.
qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
jpeg_version=$(apt-cache showsrc libjpeg-turbo | awk '/^Version:/{print $2; exit}')
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
mingw_version=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)

toolchain=$root/cmake/mingw-w64-x86_64.cmake

jpeg_flags=(
  -DCMAKE_BUILD_TYPE=Release
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
  -DCMAKE_ASM_NASM_OBJECT_FORMAT=win64
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
)

# Only what the program uses. Debian's +dfsg source has no wintab, hence no
# tablet events; mingw's headers lack what DirectWrite 3 needs for a static
# link.
qt_features_off=(
  sql xml printsupport concurrent testlib
  vulkan direct2d directwrite3 tabletevent
  graphicsview mdiarea dockwidget calendarwidget datetimeedit
  undocommand undostack undogroup undoview wizard colordialog fontdialog
  fontcombobox columnview textodfwriter pdf tuiotouch movie
  networkdiskcache lcdnumber dial splashscreen keysequenceedit
  syntaxhighlighter textmarkdownreader textmarkdownwriter
)
qt_flags=(
  -xplatform win32-g++ -qt-host-path /usr
  -static -release -nomake tests -nomake examples
  -no-opengl -no-dbus -no-icu -no-openssl -no-zstd -no-freetype -no-pkg-config
  -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -system-libjpeg
)
for f in "${qt_features_off[@]}"; do qt_flags+=("-no-feature-$f"); done

key=$(
  {
    echo "recipe 1"
    echo "qt6-base $qt_version"
    echo "libjpeg-turbo $jpeg_version"
    echo "mingw g++ $gcc_version, mingw-w64 $mingw_version"
    echo "jpeg: ${jpeg_flags[*]}"
    echo "qt: ${qt_flags[*]}"
    cat "$toolchain"
  } | sha256sum | cut -c1-16
)

cache_root=${SB_CACHE:-/var/cache/shufflebackdrop}
if ! mkdir -p "$cache_root" 2>/dev/null || [ ! -w "$cache_root" ]; then
  cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/shufflebackdrop
  mkdir -p "$cache_root"
fi
prefix=$cache_root/windows-deps-$key

if [ -f "$prefix/complete" ]; then
  echo "Windows Qt and libjpeg-turbo: cached in $prefix" >&2
  echo "$prefix"
  exit 0
fi

echo "Windows Qt $qt_version and libjpeg-turbo $jpeg_version: building into $prefix (key $key)" >&2
start=$SECONDS
work=$cache_root/work-$key
# Built in place; the "complete" mark written last tells a whole build.
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
trap 'rm -rf "$work"' EXIT

# Nice, so that a desktop session beside it stays usable.
nice_cmd=(nice -n "${SB_NICE:-0}")
jobs=$(nproc)

(
  cd "$work"
  apt-get source "libjpeg-turbo=$jpeg_version" "qt6-base=$qt_version" >apt-source.log 2>&1 ||
    { cat apt-source.log >&2; exit 1; }
) >&2
jpeg_src=$(find "$work" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)
qt_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -n "$jpeg_src" ] && [ -n "$qt_src" ] || { echo "Sources not found in $work" >&2; exit 1; }

echo "libjpeg-turbo..." >&2
"${nice_cmd[@]}" cmake -S "$jpeg_src" -B "$work/jpeg-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix/jpeg" \
  "${jpeg_flags[@]}" >"$work/jpeg.log" 2>&1 || { tail -50 "$work/jpeg.log" >&2; exit 1; }
"${nice_cmd[@]}" cmake --build "$work/jpeg-build" --parallel "$jobs" >>"$work/jpeg.log" 2>&1 || { tail -50 "$work/jpeg.log" >&2; exit 1; }
cmake --install "$work/jpeg-build" >>"$work/jpeg.log" 2>&1 || { tail -50 "$work/jpeg.log" >&2; exit 1; }

echo "qtbase (about 30 minutes on two cores)..." >&2
mkdir -p "$work/qt-build"
export SB_MINGW_FIND_ROOTS=$prefix/jpeg
(
  cd "$work/qt-build"
  "${nice_cmd[@]}" "$qt_src/configure" -prefix "$prefix/qt" "${qt_flags[@]}" \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_PREFIX_PATH="$prefix/jpeg" >"$work/qt-configure.log" 2>&1 ||
    { tail -80 "$work/qt-configure.log" >&2; exit 1; }
  "${nice_cmd[@]}" cmake --build . --parallel "$jobs" >"$work/qt-build.log" 2>&1 ||
    { grep -m20 -B5 -A20 'error' "$work/qt-build.log" >&2 || tail -80 "$work/qt-build.log" >&2; exit 1; }
  cmake --install . >"$work/qt-install.log" 2>&1 || { tail -50 "$work/qt-install.log" >&2; exit 1; }
)

{
  echo "key $key"
  echo "qt6-base $qt_version, libjpeg-turbo $jpeg_version, mingw g++ $gcc_version"
  echo "built in $((SECONDS - start)) s on $(date -u '+%F %T') UTC"
} >"$prefix/complete"
echo "Windows Qt and libjpeg-turbo built in $((SECONDS - start)) s" >&2
echo "$prefix"

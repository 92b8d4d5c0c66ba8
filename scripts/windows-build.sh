#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole program for 64-bit Windows on Debian: one static GUI
# executable, dist/ShuffleBackdrop.exe, and the two things a Windows user
# takes, the portable zip dist/ShuffleBackdrop-1.3-windows-x64.zip and the
# per-user installer dist/ShuffleBackdrop-1.3-setup.exe (NSIS), whose SHA-256
# it prints.
# Qt and libjpeg-turbo come from Debian's sources, cross-built once into a
# cache by scripts/windows-deps.sh (about 30 to 55 minutes the first time).
# Build folder: $SB_WINDOWS_BUILD (default build-windows-exe).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

deps=$(bash scripts/windows-deps.sh | tail -n1)
[ -f "$deps/complete" ] || { echo "Windows Qt and libjpeg-turbo missing in $deps" >&2; exit 1; }
# The picture decoders, cross-built and cached the same way by
# scripts/windows-image-deps.sh (cmake/imagelibs-windows.cmake reads them).
images=$(bash scripts/windows-image-deps.sh | tail -n1)
[ -f "$images/complete" ] || { echo "Windows picture libraries missing in $images" >&2; exit 1; }

build=${SB_WINDOWS_BUILD:-build-windows-exe}
case $build in /*) ;; *) build=$root/$build ;; esac
dist=$root/dist
mkdir -p "$build" "$dist"

export SB_MINGW_FIND_ROOTS="$deps/qt:$deps/jpeg"
# Qt's toolchain file brings its own settings and then ours.
if ! cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$deps/qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$deps/qt;$deps/jpeg" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s \
  -DSB_WINDOWS_IMAGE_LIBS="$images" \
  -DSB_BUILD_TESTS=OFF -DSB_BUILD_BENCH=OFF \
  -DSB_WARNINGS_AS_ERRORS=ON \
  -DSB_QT_TRANSLATIONS_DIR=/usr/share/qt6/translations >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
cmake --build "$build" --parallel "$(nproc)" --target ShuffleBackdrop

exe=$dist/ShuffleBackdrop.exe
# Stripped by the linker: strip would stamp the time into the header.
cp "$build/ShuffleBackdrop.exe" "$exe"

# Only Windows' own DLLs may be needed: anything else would be missing on
# the user's machine.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|shcore|ole32|oleaut32|comdlg32|comctl32|uuid|winmm|imm32|ws2_32|shlwapi|version|dwmapi|uxtheme|netapi32|userenv|wtsapi32|winhttp|mpr|iphlpapi|dnsapi|secur32|crypt32|bcrypt|ncrypt|setupapi|authz|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|msvcrt|api-ms-win-.*)\.dll$'
bad=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/{print tolower($3)}' | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "ShuffleBackdrop.exe needs DLLs Windows does not have: $bad" >&2
  exit 1
fi

# The zip: the executable, a short README, the licences and where the source is.
stage=$build/zip/ShuffleBackdrop-1.3
rm -rf "$build/zip"
mkdir -p "$stage"
cp "$exe" "$stage/"
qt_version=$(sed -n 's/^qt6-base \([^,]*\),.*/\1/p' "$deps/complete")
jpeg_version=$(sed -n 's/.*libjpeg-turbo \([^,]*\),.*/\1/p' "$deps/complete")
commit=$(git rev-parse --short=12 HEAD 2>/dev/null || echo unknown)

# Every library linked in travels with its own licence texts, in licences/:
# its source's licence files and Debian's copyright file, which gives every
# part of the source with its licence. They come from the Debian sources the
# picture libraries were built from (kept by scripts/windows-image-deps.sh),
# from libjpeg-turbo's install, and for Qt from the host's qt6-base, the
# version the Windows Qt was built from.
notices=$stage/licences
mkdir -p "$notices"
debian_sources=$(dirname "$images")/debian-sources
missing() { echo "Licence texts for the zip: $* is missing" >&2; exit 1; }
# name in the zip, Debian source package, licence, the source's licence files
libraries=(
  "zlib|zlib|Zlib|LICENSE"
  "libpng|libpng1.6|libpng-2.0 (PNG Reference Library License version 2)|LICENSE"
  "libwebp|libwebp|BSD-3-Clause, with a patent grant|COPYING PATENTS"
  "libde265|libde265|LGPL-3.0-or-later|COPYING"
  "dav1d|dav1d|BSD-2-Clause (its x86 assembly macros: ISC)|COPYING"
  "libheif|libheif|LGPL-3.0-or-later|COPYING"
  "highway|highway|Apache-2.0|LICENSE"
  "brotli|brotli|MIT|LICENSE"
  "lcms2|lcms2|MIT|COPYING"
  "libjxl|jpeg-xl|BSD-3-Clause, with a patent grant|LICENSE PATENTS"
)
licence_lines=""
source_lines=""
unpack=$build/licence-sources
rm -rf "$unpack"
for row in "${libraries[@]}"; do
  IFS='|' read -r name package licence files <<<"$row"
  version=$(awk -v p="$package" '$1 == p { print $2 }' "$images/complete")
  [ -n "$version" ] || missing "$package's version in $images/complete"
  dsc=$debian_sources/${package}_${version#*:}.dsc
  [ -f "$dsc" ] || missing "$dsc"
  orig=$(sed -n '/^Files:/,/^$/s/^ [0-9a-f]* [0-9]* \(.*\.orig\.tar\.[a-z0-9]*\)$/\1/p' "$dsc" | head -n1)
  debian=$(sed -n '/^Files:/,/^$/s/^ [0-9a-f]* [0-9]* \(.*\.debian\.tar\.[a-z0-9]*\)$/\1/p' "$dsc" | head -n1)
  [ -f "$debian_sources/${orig:-?}" ] || missing "the source of $package $version in $debian_sources"
  [ -f "$debian_sources/${debian:-?}" ] || missing "the Debian part of $package $version in $debian_sources"
  mkdir -p "$unpack/$package"
  tar -xf "$debian_sources/$debian" -C "$unpack/$package" debian/copyright || missing "debian/copyright of $package $version"
  top=$(tar -tf "$debian_sources/$orig" | sed -n '1s,/.*,,p')
  {
    echo "$name, from Debian's $package $version: $licence"
    for file in $files; do
      tar -xf "$debian_sources/$orig" -C "$unpack/$package" "$top/$file" || missing "$file of $package $version"
      printf '\n==== %s ====\n\n' "$file"
      cat "$unpack/$package/$top/$file"
    done
    printf "\n==== Debian's copyright file ====\n\n"
    cat "$unpack/$package/debian/copyright"
  } >"$notices/$name.txt"
  licence_lines+="$name: $licence"$'\n'
  source_lines+="$name: Debian's $package $version, https://sources.debian.org/src/$package/${version#*:}/"$'\n'
done
rm -rf "$unpack"
jpeg_docs=$deps/jpeg/share/doc/libjpeg-turbo
for file in LICENSE.md README.ijg; do
  [ -f "$jpeg_docs/$file" ] || missing "libjpeg-turbo's $file in $jpeg_docs"
done
{
  echo "libjpeg-turbo, from Debian's libjpeg-turbo $jpeg_version: IJG, BSD-3-Clause and Zlib"
  printf '\n==== LICENSE.md ====\n\n'
  cat "$jpeg_docs/LICENSE.md"
  printf '\n==== README.ijg ====\n\n'
  cat "$jpeg_docs/README.ijg"
} >"$notices/libjpeg-turbo.txt"
host_qt=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)
[ "$host_qt" = "$qt_version" ] || missing "Debian's qt6-base $qt_version on this machine (it has ${host_qt:-none})"
qt_copyright=/usr/share/doc/libqt6core6/copyright
[ -f "$qt_copyright" ] || missing "$qt_copyright"
[ -f /usr/share/common-licenses/LGPL-3 ] || missing /usr/share/common-licenses/LGPL-3
{
  echo "Qt, from Debian's qt6-base $qt_version: LGPL-3.0 (or GPL-2.0 or GPL-3.0); the parts"
  echo "of other origins it carries are in Debian's copyright file with their licences."
  printf '\n==== GNU Lesser General Public License, version 3 ====\n\n'
  cat /usr/share/common-licenses/LGPL-3
  printf "\n==== Debian's copyright file ====\n\n"
  cat "$qt_copyright"
} >"$notices/Qt.txt"

{
  cat packaging/windows/LISEZMOI.txt
  cat <<EOF

BIBLIOTHÈQUES / LIBRARIES

Qt: LGPL-3.0 (or GPL-2.0 or GPL-3.0)
libjpeg-turbo: IJG, BSD-3-Clause and Zlib
$licence_lines
CODE SOURCE / SOURCE CODE

ShuffleBackdrop 1.3 (commit $commit): https://ombrelune.example/
Qt: Debian's qt6-base $qt_version, https://sources.debian.org/src/qt6-base/$qt_version/
libjpeg-turbo: Debian's libjpeg-turbo $jpeg_version, https://sources.debian.org/src/libjpeg-turbo/${jpeg_version#*:}/
$source_lines
Built with Debian's mingw-w64 by scripts/windows-build.sh of the program's source.
EOF
} >"$stage/LISEZMOI-README.txt"
cp LICENSE "$stage/LICENSE.txt"
# Windows' Notepad reads CR LF.
sed -i 's/\r\?$/\r/' "$stage/LISEZMOI-README.txt" "$stage/LICENSE.txt" "$notices"/*.txt
# The same bytes for the same inputs: fixed dates, fixed order.
find "$stage" -exec touch -d '2026-01-01 00:00:00 UTC' {} +
zip_file=$dist/ShuffleBackdrop-1.3-windows-x64.zip
rm -f "$zip_file"
(cd "$build/zip" && find ShuffleBackdrop-1.3 | LC_ALL=C sort | TZ=UTC zip -X -q "$zip_file" -@)

# The installer: the same files.
setup_file=$dist/ShuffleBackdrop-1.3-setup.exe
rm -f "$setup_file"
if ! makensis -V2 -WX -DSTAGE="$stage" -DOUTFILE="$setup_file" "$root/packaging/windows/ShuffleBackdrop.nsi" >"$build/makensis.log" 2>&1; then
  cat "$build/makensis.log" >&2
  exit 1
fi

echo "Built $exe ($(du -h "$exe" | cut -f1))"
echo "Built $zip_file"
echo "Built $setup_file"
(cd "$dist" && sha256sum "$(basename "$zip_file")" "$(basename "$setup_file")")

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
  -DSB_WINDOWS_IMAGE_LIBS="$images" \
  -DSB_BUILD_TESTS=OFF -DSB_BUILD_BENCH=OFF \
  -DSB_WARNINGS_AS_ERRORS=ON \
  -DSB_QT_TRANSLATIONS_DIR=/usr/share/qt6/translations >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
cmake --build "$build" --parallel "$(nproc)" --target ShuffleBackdrop

exe=$dist/ShuffleBackdrop.exe
x86_64-w64-mingw32-strip -o "$exe" "$build/ShuffleBackdrop.exe"

# Only Windows' own DLLs may be needed: anything else would be missing on
# the user's machine.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|shcore|ole32|oleaut32|comdlg32|comctl32|uuid|winmm|imm32|ws2_32|shlwapi|version|dwmapi|uxtheme|netapi32|userenv|wtsapi32|winhttp|mpr|iphlpapi|dnsapi|secur32|crypt32|bcrypt|ncrypt|setupapi|authz|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|msvcrt|api-ms-win-.*)\.dll$'
bad=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/{print tolower($3)}' | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "ShuffleBackdrop.exe needs DLLs Windows does not have: $bad" >&2
  exit 1
fi

# The zip: the executable, a short README, the licence and where the source is.
stage=$build/zip/ShuffleBackdrop-1.3
rm -rf "$build/zip"
mkdir -p "$stage"
cp "$exe" "$stage/"
qt_version=$(sed -n 's/^qt6-base \([^,]*\),.*/\1/p' "$deps/complete")
jpeg_version=$(sed -n 's/.*libjpeg-turbo \([^,]*\),.*/\1/p' "$deps/complete")
commit=$(git rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
{
  cat packaging/windows/LISEZMOI.txt
  cat <<EOF

CODE SOURCE / SOURCE CODE

ShuffleBackdrop 1.3 (commit $commit): https://ombrelune.example/
Qt: Debian's qt6-base $qt_version, https://sources.debian.org/src/qt6-base/$qt_version/
libjpeg-turbo: Debian's libjpeg-turbo $jpeg_version, https://sources.debian.org/src/libjpeg-turbo/${jpeg_version#*:}/
Built with Debian's mingw-w64 by scripts/windows-build.sh of the program's source.
EOF
} >"$stage/LISEZMOI-README.txt"
cp LICENSE "$stage/LICENSE.txt"
# Windows' Notepad reads CR LF.
sed -i 's/\r\?$/\r/' "$stage/LISEZMOI-README.txt" "$stage/LICENSE.txt"
# The same bytes for the same inputs: fixed dates, fixed order.
find "$stage" -exec touch -d '2026-01-01 00:00:00 UTC' {} +
zip_file=$dist/ShuffleBackdrop-1.3-windows-x64.zip
rm -f "$zip_file"
(cd "$build/zip" && TZ=UTC zip -X -q -r "$zip_file" ShuffleBackdrop-1.3)

# The installer: the same three files.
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

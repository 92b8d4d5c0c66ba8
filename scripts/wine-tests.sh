#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the Win32 platform layer with mingw-w64 and runs its tests
# under Wine, in a Wine prefix inside the build tree. With
# SB_WINDOWS_IMAGE_LIBS set to the prefix scripts/windows-image-deps.sh
# printed, the picture libraries' tests too. Arguments go to ctest (-R NAME).
# Build folder: $SB_WINE_BUILD (default build-windows).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

SB_PACKAGES=scripts/packages-windows.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null

build=${SB_WINE_BUILD:-build-windows}
case $build in /*) ;; *) build=$root/$build ;; esac

mkdir -p "$build"
cmake -S tests/windows -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DSB_WINDOWS_IMAGE_LIBS="${SB_WINDOWS_IMAGE_LIBS:-}" >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --parallel "$(( $(nproc) < 2 ? $(nproc) : 2 ))"

unset DISPLAY WAYLAND_DISPLAY # console tests: never talk to a desktop
log=$build/wine.log
source scripts/wine-prefix.sh
trap stop_wine EXIT
start_wine_prefix "$build/wineprefix" "$log"

status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 "$@" \
  >"$build/ctest.log" 2>&1 </dev/null || status=$?
cat "$build/ctest.log"
exit $status

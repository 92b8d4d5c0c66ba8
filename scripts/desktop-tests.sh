#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shows wallpapers through the program on real desktops, each started here
# under Xvfb (sway, and GNOME's and Plasma's Wayland sessions: headless), and
# checks every step twice: on screen (the pixels of a screenshot) and in the
# desktop's own stored setting.
# Usage: scripts/desktop-tests.sh [--help] [DESKTOP...]   (default: all)
# Screenshots of failures and the logs of failing desktops go to
# $SB_DESK_OUT (default build/desktop-tests). The program: $SB_DESK_EXE
# (default build/ShuffleBackdrop, rebuilt first unless SB_NO_BUILD=1).
# This installs and builds; the desktops, one record each, and the steps
# are in tests/desktops/desktoptests.py.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

py=/usr/bin/python3 # Debian's, with python3-xlib
tests=$root/tests/desktops/desktoptests.py
export SB_DESK_STARTED=$(date +%s%N)
# The names and --help first, before anything is installed.
"$py" "$tests" --check-args "$@" || exit
for a in "$@"; do case $a in -h | --help) exit 0 ;; esac; done

elapsed() { # since a date +%s%N value: seconds with one decimal
  local ns=$(($(date +%s%N) - $1))
  printf '%d.%d' $((ns / 1000000000)) $((ns / 100000000 % 10))
}

export SB_DESK_OUT=${SB_DESK_OUT:-$root/build/desktop-tests}
out=$SB_DESK_OUT
rm -rf "$out"
mkdir -p "$out"
: >"$out/results.tsv"

# Everything a desktop needs comes from the package list; a desktop that
# cannot be installed fails every step.
t=$(date +%s%N)
if ! SB_PACKAGES=scripts/packages-desktops.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null >"$out/install.log" 2>&1; then
  tail -n 20 "$out/install.log"
  echo "FAIL the desktops' packages could not be installed (log: $out/install.log)"
  exit 1
fi
echo "packages ready in $(elapsed "$t") s"

if [ "${SB_NO_BUILD:-}" != 1 ] && [ -z "${SB_DESK_EXE:-}" ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --parallel 2 --target ShuffleBackdrop >"$out/build.log" 2>&1 ||
    { tail -n 30 "$out/build.log"; echo "FAIL the program does not build"; exit 1; }
fi
export SB_DESK_EXE=${SB_DESK_EXE:-$root/build/ShuffleBackdrop}
[ -x "$SB_DESK_EXE" ] || { echo "FAIL $SB_DESK_EXE is missing"; exit 1; }
# Where the main window's controls are: from the build of the program, else
# straight from the forms.
export SB_DESK_FORMS=$(dirname "$SB_DESK_EXE")/forms/form-points.json
if [ ! -f "$SB_DESK_FORMS" ]; then
  "$py" scripts/form-points.py "$out/forms" src/ui/*.ui || exit 1
  SB_DESK_FORMS=$out/forms/form-points.json
fi

exec "$py" "$tests" "$@"

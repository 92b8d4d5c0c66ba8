#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts the program. Without a display it starts a
# virtual one (Xvfb), takes a screenshot and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program alone: the tests and benchmarks are built by scripts/test.sh.
SB_BUILD_TARGET=ShuffleBackdrop bash scripts/setup.sh

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/ShuffleBackdrop "$@"
fi

shot=${SB_SCREENSHOT:-$PWD/build/screenshot.png}
. scripts/lib.sh
sb_start_xvfb build/xvfb.display build/xvfb.log -screen 0 1280x800x24
xvfb=$SB_XVFB_PID
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
./build/ShuffleBackdrop "$@" &
app=$!
sleep "${SB_SHOT_DELAY:-4}"
import -display "$DISPLAY" -window root "$shot"
echo "No display here: the program ran on the virtual display $DISPLAY."
echo "Screenshot: $shot"

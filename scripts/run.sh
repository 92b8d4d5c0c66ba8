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
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -noreset 5>build/xvfb.display 2>build/xvfb.log &
xvfb=$!
for _ in $(seq 50); do [ -s build/xvfb.display ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 build/xvfb.display)"
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
./build/ShuffleBackdrop "$@" &
app=$!
sleep "${SB_SHOT_DELAY:-4}"
import -display "$DISPLAY" -window root "$shot"
echo "No display here: the program ran on the virtual display $DISPLAY."
echo "Screenshot: $shot"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the tests that run work on threads of their own with
# ThreadSanitizer into build-tsan and runs them there: the theme's scan and
# the listing made ahead at start-up, the JPEG conversion, the release of
# replaced files, the root window's canvas (converted on two threads, in
# the test and in the setter it starts), the decoders' module loaded by
# several threads at once, and whole start-ups of the window and of the
# program.
set -euo pipefail
cd "$(dirname "$0")/.."
SB_NO_BUILD=1 bash scripts/setup.sh

jobs=${SB_JOBS:-$(nproc)}
tests=(tst_theme tst_wallpaper_setter tst_wallpaper_decodermodule tst_process tst_x11root test_mainwindow test_app)

cmake -S . -B build-tsan -G Ninja -DSB_SANITIZE_THREAD=ON -DSB_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
# test_app starts the program itself: it is built with the sanitizer too.
cmake --build build-tsan --parallel "$jobs" --target "${tests[@]}" ShuffleBackdrop

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/sb-tsan-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# Any report fails the test that made it, in the program's own processes too.
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

regex="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --test-dir build-tsan --output-on-failure --timeout 900 -j "$jobs" -R "$regex"

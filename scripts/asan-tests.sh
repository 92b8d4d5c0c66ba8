#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan and runs the test suite there, leaks included.
set -euo pipefail
cd "$(dirname "$0")/.."
SB_NO_BUILD=1 bash scripts/setup.sh

jobs=${SB_JOBS:-$(nproc)}
# -O1 keeps the run fast and the stacks readable; no NDEBUG, so assert() stays.
cmake -S . -B build-asan -G Ninja -DSB_SANITIZE=ON -DSB_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build build-asan --parallel "$jobs"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/sb-asan-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

supp=$PWD/fuzz/lsan.supp
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$supp:print_suppressions=0

# The benchmarks measure speed; under the sanitizers that means nothing.
ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$jobs" -LE bench

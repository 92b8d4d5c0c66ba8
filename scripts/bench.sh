#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark on a Release build and writes bench/RESULTS.md from
# the benchmarks' own output.
#   bash scripts/bench.sh            full run (a few minutes)
#   bash scripts/bench.sh --quick    tiny inputs
#   bash scripts/bench.sh --only scan,jpeg
# With arguments (passed to sb_bench) the table goes to build-bench/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."

SB_PACKAGES=scripts/packages.txt SB_NO_BUILD=1 bash scripts/setup.sh
SB_PACKAGES=scripts/packages-bench.txt SB_NO_BUILD=1 bash scripts/setup.sh

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSB_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --target bench_all --parallel "${SB_BENCH_JOBS:-2}"

runtime=$(mktemp -d /tmp/sb-bench-runtime.XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
export LC_ALL=C.UTF-8

# Absolute times (start-up, theme switch) suffer on a busy machine: give
# other work up to SB_BENCH_WAIT seconds (default 120) to calm down.
limit=${SB_BENCH_WAIT:-120}
waited=0
while [ "$waited" -lt "$limit" ] && awk -v n="$(nproc)" '{ exit !($1 > n * 0.75) }' /proc/loadavg; do
  [ "$waited" -eq 0 ] && echo "Waiting up to ${limit}s for the load average ($(cut -d' ' -f1 /proc/loadavg)) to fall..."
  sleep 10
  waited=$((waited + 10))
done

# Only a full run of everything speaks for the project.
output=bench/RESULTS.md
[ $# -gt 0 ] && output=build-bench/RESULTS-partial.md
./build-bench/bench/sb_bench --output "$output" "$@"

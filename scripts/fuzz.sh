#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with Clang into build-fuzz and runs each for
# N minutes (default 1): bash scripts/fuzz.sh [minutes]
# A failing input is left in build-fuzz/artifacts/<check>/; copy it into
# fuzz/regressions/<check>/ so that tst_fuzzreplay keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-1}
SB_NO_BUILD=1 bash scripts/setup.sh

jobs=${SB_JOBS:-$(nproc)}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSB_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-fuzz --parallel "$jobs"

rm -rf build-fuzz/seeds
build-fuzz/sb_make_corpus build-fuzz/seeds

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0

# The inputs are written to files: in memory when possible, removed at the end.
shm=/dev/shm; [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
export SB_FUZZ_SCRATCH=$(mktemp -d "$shm/sb-fuzz.XXXXXX")
trap 'rm -rf "$SB_FUZZ_SCRATCH"' EXIT

status=0
for check in settings jpeg theme png webp heif jxl; do
  corpus=build-fuzz/corpus/$check
  artifacts=build-fuzz/artifacts/$check
  log=build-fuzz/fuzz_$check.log
  mkdir -p "$corpus" "$artifacts"
  dict=fuzz/ini.dict
  [ "$check" = jpeg ] && dict=fuzz/jpeg.dict
  case $check in png|webp|heif|jxl) dict=fuzz/pictures.dict ;; esac
  dirs=("$corpus" "build-fuzz/seeds/$check")
  [ -d "fuzz/regressions/$check" ] && dirs+=("fuzz/regressions/$check")
  if build-fuzz/fuzz_$check -max_total_time=$((minutes * 60)) -timeout=20 -rss_limit_mb=2048 \
       -dict="$dict" -artifact_prefix="$artifacts/" -print_final_stats=1 "${dirs[@]}" >"$log" 2>&1; then
    echo "fuzz_$check: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') inputs in ${minutes} min, no failure"
  else
    status=1
    echo "fuzz_$check FAILED; last lines of $log:"
    tail -n 60 "$log"
    ls -l "$artifacts"
  fi
done
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every C++ file git tracks is laid out as .clang-format says.
# With --fix it rewrites them instead. Tables of test rows keep their
# hand-made alignment between "clang-format off" and "on" marks.
set -euo pipefail
cd "$(dirname "$0")/.."
SB_NO_BUILD=1 bash scripts/setup.sh >/dev/null

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/sb-format.$$; then
  grep -m 20 'error:' /tmp/sb-format.$$ >&2 || true
  rm -f /tmp/sb-format.$$
  echo "Some files are not laid out as .clang-format says: bash scripts/format-check.sh --fix" >&2
  exit 1
fi
rm -f /tmp/sb-format.$$
echo "Layout: ${#files[@]} files as .clang-format says."

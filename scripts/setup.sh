#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package the project needs (quick when all is there),
# then configures and builds into ./build: everything, or only the target
# named by SB_BUILD_TARGET. SB_WERROR=1 makes a warning in our own code an
# error (the test command sets it, so that no new warning lands).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

list=${SB_PACKAGES:-scripts/packages.txt}
mapfile -t pkgs < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$list")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sb_apt_get update -qq
  sb_apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${SB_NO_BUILD:-}" = 1 ] && exit 0
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${SB_WERROR:+-DSB_WARNINGS_AS_ERRORS=ON} >/dev/null
cmake --build build --parallel "$(nproc)" ${SB_BUILD_TARGET:+--target "$SB_BUILD_TARGET"}

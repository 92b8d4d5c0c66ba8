#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as assistive tools and keyboard users meet it: started on a
# virtual display with the accessibility bus, it is read and driven by
# tests/accessibility/bus_client.py (every control named and focusable; the
# picture buttons, promotion panel and site link reached and used with the
# keyboard alone). The program: $SB_A11Y_EXE (default build/ShuffleBackdrop,
# rebuilt first unless SB_NO_BUILD=1). Logs of a failure: $SB_A11Y_OUT
# (default build/a11y-tests).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh

SB_PACKAGES=scripts/packages-a11y.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null >/dev/null

exe=${SB_A11Y_EXE:-$root/build/ShuffleBackdrop}
if [ "${SB_NO_BUILD:-}" != 1 ] && [ -z "${SB_A11Y_EXE:-}" ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --parallel 2 --target ShuffleBackdrop >/dev/null
fi
[ -x "$exe" ] || { echo "FAIL $exe is missing"; exit 1; }

out=${SB_A11Y_OUT:-$root/build/a11y-tests}
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d /tmp/sb-a11y.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A portable copy with two themes and a default wallpaper.
app=$work/app
pics=$work/pics
mkdir -p "$app" "$pics/Essai" "$pics/Autre" "$work/config" "$work/runtime" "$work/bin"
chmod 700 "$work/runtime"
cp "$exe" "$app/ShuffleBackdrop"
for n in a b c; do convert -size 64x48 "xc:#30${n}0${n}0" "$pics/Essai/$n.jpg"; done
convert -size 64x48 xc:#a04020 "$pics/Autre/d.jpg"
convert -size 64x48 xc:#2040a0 "$pics/defaut.jpg"
{
  printf '[General]\nnom=Essai\nNbSecondeDefile=1\nPPDefaut=%s\n\n' "$pics/defaut.jpg"
  printf '[Autre]\nRep0=%s\n\n' "$pics/Autre"
  printf '[Essai]\nRep0=%s\n' "$pics/Essai"
} | sed 's/$/\r/' >"$app/ShuffleBackdrop.ini"

# Pages go to the browser through xdg-open: a stand-in records them.
cat >"$work/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$*" >>"$work/opened.txt"
EOS
chmod +x "$work/bin/xdg-open"

sb_start_xvfb "$work/display" "$work/xvfb.log" -screen 0 1024x768x24
pids+=("$SB_XVFB_PID")
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION SESSION_MANAGER
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime HOME=$work
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb PATH=$work/bin:$PATH
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

rc=0
timeout 150 dbus-run-session -- /usr/bin/python3 "$root/tests/accessibility/bus_client.py" \
  "$app/ShuffleBackdrop" "$work" >"$out/client.log" 2>&1 || rc=$?
cp "$work/app.log" "$out/" 2>/dev/null || true
if [ "$rc" -ne 0 ]; then
  cat "$out/client.log"
  echo "FAIL the accessibility test (exit $rc; logs in $out)"
  exit 1
fi
echo "accessibility: $(grep -c '] ok ' "$out/client.log") checks passed ($(tail -n1 "$out/client.log" | tr -d '\n'))"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes every picture of the README on a virtual display, from the current
# sources: the main window on a theme of generated pictures, the theme's
# folder dialog and the tray menu, then the Windows build's main window under
# Wine on the same theme.
# Writes docs/screenshots/{main-window,theme-dialog,tray-menu,windows-wine}.png.
# Linux build folder: $SB_SHOT_BUILD (default build); the Windows executable
# comes from scripts/windows-build.sh (its first run cross-builds Qt once,
# 30 to 55 minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
. scripts/lib.sh

SB_NO_BUILD=1 bash scripts/setup.sh </dev/null
SB_PACKAGES=scripts/packages-screenshots.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null
SB_PACKAGES=scripts/packages-windows.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null

build=${SB_SHOT_BUILD:-build}
case $build in /*) ;; *) build=$root_dir/$build ;; esac
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$jobs" --target ShuffleBackdrop >/dev/null
# dist/ShuffleBackdrop.exe
bash scripts/windows-build.sh

out=$root_dir/docs/screenshots
mkdir -p "$out"
work=$(mktemp -d /tmp/sb-shots.XXXXXX)
# The pictures' folder shows in the window: a plain name reads better there
# than a temporary one.
demo=/tmp/Ombrelune
rm -rf "$demo"
pids=()
wine_started=""
cleanup() {
  [ -z "$wine_started" ] || stop_wine
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" "$demo"
}
trap cleanup EXIT

# ---- a portable copy with its theme ------------------------------------------
app=$work/Ombrelune
pics=$demo/Images
mkdir -p "$app" "$pics/Collines" "$pics/Bords de mer"
cp "$build/ShuffleBackdrop" "$app/"

# One landscape: a sky from $2 to $3, a disc ($4) at $5,$6, two rows of hills
# ($7, $8) whose shape depends on $9. Written as $1 (.jpg or .bmp).
landscape() {
  local file=$1 top=$2 bottom=$3 disc=$4 dx=$5 dy=$6 far=$7 near=$8 seed=$9
  local w=960 h=600
  hills() { # baseline amplitude phase frequency
    awk -v w=$w -v h=$h -v b="$1" -v a="$2" -v p="$3" -v f="$4" 'BEGIN {
      printf "polygon 0,%d", h
      for (x = 0; x <= w; x += 16) printf " %d,%d", x, b + a * sin(p + x * f / w * 6.2832) + a / 3 * sin(p * 2 + x * f * 3 / w * 6.2832)
      printf " %d,%d", w, h }'
  }
  convert -size ${w}x${h} "gradient:$top-$bottom" \
    -fill "$disc" -draw "circle $dx,$dy $((dx + 46)),$dy" \
    -fill "$far" -draw "$(hills 380 40 "$seed" 1.3)" \
    -fill "$near" -draw "$(hills 470 34 "$((seed + 2))" 0.8)" \
    -blur 0x0.6 -quality 88 "$file"
}
landscape "$pics/Collines/aube-sur-les-collines.jpg" '#23305f' '#f2a65a' '#fff1c1' 700 330 '#4f6b53' '#2e4a33' 1
landscape "$pics/Collines/midi-au-pré.jpg" '#3d7fd1' '#bfe0ff' '#fffbe0' 220 120 '#6aa84f' '#3f7d2c' 3
landscape "$pics/Collines/nuit-de-lune.jpg" '#050a24' '#27407a' '#f4e79c' 640 140 '#1c3326' '#0f1f16' 5
landscape "$pics/Collines/brume-d-automne.bmp" '#9aa3ad' '#e7d8c3' '#fff7e8' 300 260 '#a26b3b' '#6e4424' 7
landscape "$pics/Collines/orage-lointain.jpg" '#2b2f3a' '#7d8696' '#d8dde6' 820 180 '#475a4c' '#25332a' 9
landscape "$pics/Collines/soir-d-été.jpg" '#3b1f4f' '#ff8a4c' '#ffd27a' 480 360 '#5b3b46' '#2e1d2a' 11
landscape "$pics/Bords de mer/marée-haute.jpg" '#5aa0e0' '#e6f3ff' '#ffffff' 160 110 '#2f6fa3' '#1b4d7a' 13
landscape "$pics/Bords de mer/falaises.jpg" '#7fb3e6' '#f5e9d0' '#fff3c4' 760 150 '#c9b48a' '#8f7a52' 15
landscape "$pics/Bords de mer/crépuscule-sur-la-baie.bmp" '#1b1d4a' '#f06d4f' '#ffb36b' 520 390 '#263a66' '#101c3a' 17
landscape "$pics/Bords de mer/phare.jpg" '#0d1b3d' '#4d6fa8' '#f7f0c6' 200 160 '#2d4b73' '#14263f' 19

sb_shot_settings "$app/ShuffleBackdrop.ini" "$pics/Bords de mer" "$pics/Collines"

# ---- the virtual desktop ---------------------------------------------------------
export LC_ALL=C.UTF-8
sb_start_shot_desktop "$work"

"$app/ShuffleBackdrop" >"$work/app.log" 2>&1 &
linux_app=$!
pids+=("$linux_app")
main=$(xdotool search --sync --onlyvisible --class ShuffleBackdrop | head -n1)
sleep 1.5

# Widget positions are fixed in the window, as its form places them; the
# client area is at the bottom of the window, under the menu bar.
# (xwininfo: xdotool's geometry counts the frame twice under a window manager)
sb_form_points "$build/forms/form-points.sh"
read -r _ client_h < <(sb_client_size)
origin() { # window id -> X Y W H, absolute
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }'
}
read -r win_x win_y _ win_h < <(origin "$main")
client_y=$((win_y + win_h - client_h))
click_control() { # name [pause]
  local x y
  read -r x y < <(sb_control "$1")
  xdotool mousemove --sync $((win_x + x)) $((client_y + y)) click 1
  sleep "${2:-0.6}"
}
shoot_window() { # window id, file: the frame with its decorations
  local frame
  frame=$(xwininfo -id "$1" -children | awk '/Parent window id/ { print $4 }')
  import -display "$DISPLAY" -window "$frame" -frame "$2"
}

# Change the wallpaper once so the desktop behind the tray menu is a picture.
click_control changeNowButton 1.5
click_control imageList # the first image in the list: its preview
shoot_window "$main" "$out/main-window.png"

# The folder dialog of the current theme ("Gérer les répertoires d'images").
click_control manageFoldersButton 1.5
dialog=""
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --class ShuffleBackdrop | grep -vx "$main" | head -n1 || true)
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || { echo "The folder dialog did not open" >&2; exit 1; }
shoot_window "$dialog" "$out/theme-dialog.png"
xdotool key --window "$dialog" Escape
sleep 1

# The tray menu: right click on the program's icon in the tray host.
# The icon is the window the tray host's panel embedded.
icon=""
for _ in $(seq 50); do
  panel=$(xdotool search --class trayer | while read -r w; do
    xprop -id "$w" WM_NAME 2>/dev/null | grep -q '"panel"' && echo "$w"; done | head -n1)
  [ -n "$panel" ] && icon=$(xwininfo -id "$panel" -children | awk '/^ +0x/ { print $1; exit }')
  [ -n "$icon" ] && break
  sleep 0.2
done
[ -n "$icon" ] || { echo "The tray icon did not appear" >&2; exit 1; }
read -r ix iy iw ih < <(origin "$icon")
xdotool mousemove --sync $((ix + iw / 2)) $((iy + ih / 2)) click 3
sleep 1
import -display "$DISPLAY" -window root "$work/root.png"
# The top right corner: tray host, menu and some wallpaper around them.
convert "$work/root.png" -crop 420x150+860+0 +repage "$out/tray-menu.png"

# ---- the Windows build under Wine, on the same theme ---------------------------
# The Linux program ends (SIGTERM closes it normally) and leaves the display
# to the Windows one.
kill "$linux_app" 2>/dev/null || true
wait "$linux_app" 2>/dev/null || true
winapp=$work/Ombrelune-windows
mkdir -p "$winapp"
cp dist/ShuffleBackdrop.exe "$winapp/"
sb_shot_settings "$winapp/ShuffleBackdrop.ini" "$(sb_wine_path "$pics/Bords de mer")" "$(sb_wine_path "$pics/Collines")"

wine_started=1
sb_start_shot_wine "$work"
# Wine's background processes keep inherited descriptors open: its output
# goes to a file, never into a pipe.
(cd "$winapp" && exec "$wine" "$winapp/ShuffleBackdrop.exe" >>"$work/wine.log" 2>&1 </dev/null) &
pids+=($!)
# xdotool's search sometimes misses a window that is there: ask again.
wmain=""
for _ in $(seq 120); do
  wmain=$(xdotool search --onlyvisible --name 'Ombrelune 1\.3 - Paysages$' 2>/dev/null | head -n1 || true)
  [ -n "$wmain" ] && break
  sleep 0.5
done
[ -n "$wmain" ] || { echo "The Windows build's window did not appear; Wine's output:" >&2; cat "$work/wine.log" >&2; exit 1; }
sleep 2
# The client area's origin, from the promotion panel's own colour at its top
# left corner.
read -r panel_x panel_y _ < <(sb_control_rect morePicturesPanel)
read -r wx wy ww wh < <(origin "$wmain")
import -display "$DISPLAY" -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/wine-window.png"
hit=$(convert "$work/wine-window.png" -depth 8 txt:- | grep -m1 -i '#C0DCC0' | cut -d: -f1 || true)
[ -n "$hit" ] || { echo "The Windows build's window shows no promotion panel" >&2; exit 1; }
win_x=$((wx + ${hit%,*} - panel_x))
client_y=$((wy + ${hit#*,} - panel_y))
click_control imageList 1.5 # the first image in the list: its preview
shoot_window "$wmain" "$out/windows-wine.png"

for f in main-window theme-dialog tray-menu windows-wine; do
  echo "$out/$f.png: $(identify -format '%wx%h' "$out/$f.png")"
done

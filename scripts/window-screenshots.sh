#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes one picture of each of the program's windows, the window alone, for
# comparing two builds pixel for pixel after a layout change:
#   scripts/window-screenshots.sh EXECUTABLE OUTPUT_FOLDER
#   compare -metric AE before/main-window.png after/main-window.png null:
# EXECUTABLE is a Linux build's ShuffleBackdrop, or a Windows build's
# ShuffleBackdrop.exe, run under Wine. Writes main-window.png,
# add-theme-dialog.png, folder-dialog.png, tray-menu.png, about-box.png and
# download-dialog.png. No command opens the last two: when EXECUTABLE sits in
# a CMake build folder, a small viewer built there from that folder's own
# sources (scripts/windowshots/) shows them; elsewhere they are left out.
# Every run uses the same virtual screen, window manager, tray host, fonts,
# locale and data folder ($SB_SHOT_DATA, default /tmp/ShuffleBackdrop-shots,
# made and removed by the script: its path shows in the folder dialog), so
# two builds are compared on the same inputs. The windows are opened from the keyboard, the tray menu on
# the tray icon found on screen.
set -euo pipefail
[ $# -eq 2 ] || { sed -n '3,9p' "$0" | sed 's/^# \?//' >&2; exit 2; }
exe=$(realpath "$1")
out=$(realpath -m "$2")
[ -f "$exe" ] || { echo "$exe is missing" >&2; exit 1; }
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh

wine_run=""
case $exe in *.exe) wine_run=1 ;; esac
SB_PACKAGES="scripts/packages.txt scripts/packages-screenshots.txt${wine_run:+ scripts/packages-windows.txt}" \
  SB_NO_BUILD=1 bash scripts/setup.sh </dev/null

mkdir -p "$out"
rm -f "$out"/*.png
work=$(mktemp -d /tmp/sb-window-shots.XXXXXX)
data=${SB_SHOT_DATA:-/tmp/ShuffleBackdrop-shots}
pids=()
cleanup() {
  [ -z "$wine_run" ] || stop_wine
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" "$data"
}
trap cleanup EXIT

# ---- the viewer of the windows no command opens --------------------------------
build=$(dirname "$exe")
viewer=""
if [ -f "$build/CMakeCache.txt" ]; then
  viewer=$build/sb_dialogviewer${wine_run:+.exe}
  cmake -S "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")" -B "$build" \
    -DCMAKE_PROJECT_INCLUDE="$root/scripts/windowshots/dialogviewer.cmake" >"$work/viewer-configure.log" 2>&1 ||
    { cat "$work/viewer-configure.log" >&2; exit 1; }
  nice -n 10 cmake --build "$build" --target sb_dialogviewer >"$work/viewer-build.log" 2>&1 ||
    { cat "$work/viewer-build.log" >&2; exit 1; }
else
  echo "$build is no build folder: no picture of the About box and the download dialog" >&2
fi

# ---- the data folder: a portable copy, its settings, a theme of pictures -------
rm -rf "$data"
app=$data/Programme
pics=$data/Images
mkdir -p "$app" "$pics/Collines" "$pics/Bords de mer"
cp "$exe" "$app/"
picture() { # file, sky top, sky bottom, hill colour
  convert -size 320x200 "gradient:$2-$3" -fill "$4" -draw 'ellipse 160,200 220,70 180,360' -quality 90 "$1"
}
picture "$pics/Collines/aube.jpg" '#23305f' '#f2a65a' '#2e4a33'
picture "$pics/Collines/midi.jpg" '#3d7fd1' '#bfe0ff' '#3f7d2c'
picture "$pics/Bords de mer/phare.jpg" '#0d1b3d' '#4d6fa8' '#14263f'
picture "$pics/Bords de mer/falaises.bmp" '#7fb3e6' '#f5e9d0' '#8f7a52'
folder() { # Unix path -> the path the program reads
  if [ -n "$wine_run" ]; then sb_wine_path "$1"; else printf '%s' "$1"; fi
}
sb_shot_settings "$app/ShuffleBackdrop.ini" "$(folder "$pics/Bords de mer")" "$(folder "$pics/Collines")"

# ---- the virtual desktop ---------------------------------------------------------
export QT_AUTO_SCREEN_SCALE_FACTOR=0 QT_SCALE_FACTOR=1
unset QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_STYLE_OVERRIDE
if locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  export LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
else
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
fi
sb_start_shot_desktop "$work" -dpi 96
# The pointer stays out of the windows' way: no hovered control.
park_pointer() { xdotool mousemove --sync 0 799; }
park_pointer

[ -z "$wine_run" ] || sb_start_shot_wine "$work"
start() { # program, arguments...: its output to a file, never into a pipe (Wine's background processes keep it open)
  local program=$1
  shift
  if [ -n "$wine_run" ]; then
    (cd "$(dirname "$program")" && exec "$wine" "$program" "$@" >>"$work/wine.log" 2>&1 </dev/null) &
  else
    (cd "$(dirname "$program")" && exec "$program" "$@" >>"$work/app.log" 2>&1 </dev/null) &
  fi
  pids+=($!)
}

# xdotool matches names byte by byte and sometimes misses a window that is
# there: an ASCII part of the caption, asked again.
find_window() { # name pattern, seconds
  local t=$(($2 * 5)) id
  while ((t-- > 0)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "No window named /$1/ appeared" >&2
  return 1
}
# The window alone, once two grabs half a second apart are the same.
shoot() { # window id, name
  local i
  import -display "$DISPLAY" -window "$1" "$work/a.png"
  for i in $(seq 40); do
    sleep 0.5
    import -display "$DISPLAY" -window "$1" "$work/b.png"
    if [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" = 0 ]; then
      mv "$work/b.png" "$out/$2.png"
      echo "$2: $(identify -format '%wx%h' "$out/$2.png")"
      return 0
    fi
    mv "$work/b.png" "$work/a.png"
  done
  echo "$2 kept changing: not taken" >&2
  return 1
}
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" 2>/dev/null || true; sleep 0.3; }
wait_hidden() { # window id
  local t=50
  while ((t-- > 0)); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.2
  done
  return 1
}
main_name='Ombrelune 1\.3 - Paysages$'

# ---- the main window -------------------------------------------------------------
start "$app/$(basename "$exe")"
main=$(find_window "$main_name" 90)
activate "$main"
shoot "$main" main-window

# ---- the folder dialog: "Gérer les répertoires d'images", fifth in the tab order
# from "&Quitter", which has the focus when the window first shows
xdotool key Tab Tab Tab Tab
sleep 0.3
xdotool key space
dialog=$(find_window '^Gestion des r' 20)
activate "$dialog"
shoot "$dialog" folder-dialog
xdotool key alt+f         # "&Fermer"
main=$(find_window "$main_name" 20)
wait_hidden "$dialog" || true

# ---- the add-theme dialog: F10, the next menu ("Thème"), its first item --------
activate "$main"
xdotool key F10
sleep 0.5
xdotool key Right
sleep 0.5
xdotool key Return
dialog=$(find_window '^Ajouter un th' 20)
activate "$dialog"
shoot "$dialog" add-theme-dialog
xdotool key alt+a         # "&Annuler"
main=$(find_window "$main_name" 20)
wait_hidden "$dialog" || true

# ---- the tray menu: a right click on the icon, wherever the tray host put it ----
tray=""
icon=""
for _ in $(seq 50); do
  tray=$(xdotool search --onlyvisible --class trayer 2>/dev/null | head -n1 || true)
  # The innermost window of the tray host is the icon: "WxH+x+y  +X+Y".
  [ -n "$tray" ] && icon=$(xwininfo -tree -id "$tray" |
    awk 'NF >= 2 && $(NF-1) ~ /^[0-9]+x[0-9]+[+-]/ && $NF ~ /^[+-][0-9]+[+-][0-9]+$/ { size = $(NF-1); at = $NF }
      END { if (size != "") print size, at }')
  [ -n "$icon" ] && break
  sleep 0.2
done
[ -n "$icon" ] || { echo "The tray icon did not appear" >&2; exit 1; }
read -r size at <<<"$icon"
w=${size%%x*}; h=${size#*x}; h=${h%%[+-]*}
ax=${at#+}; ax=${ax%%[+-]*}; ay=${at##*[+-]}
shown_windows() { # the top-level windows on screen
  xwininfo -root -children | awk '/^ +0x/ { print $1 }' | while read -r id; do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then echo "$id"; fi
  done | sort
}
shown_windows >"$work/before-menu.txt"
new_windows() { # taller than a one-line tooltip
  shown_windows | comm -13 "$work/before-menu.txt" - | while read -r id; do
    if [ "$(xwininfo -id "$id" 2>/dev/null | awk '/^ *Height/ { print $NF }')" -ge 60 ] 2>/dev/null; then echo "$id"; fi
  done
}
menu=""
# The icon may be shown before it answers: click again until the menu opens.
# A tooltip may come and go meanwhile: the menu is the tallest new window
# once the new ones stay the same for a second.
for _ in $(seq 5); do
  xdotool mousemove --sync $((ax + w / 2)) $((ay + h / 2)) click 3
  seen="" same=0
  for _ in $(seq 20); do
    sleep 0.2
    now=$(new_windows | tr '\n' ' ')
    if [ -n "$now" ] && [ "$now" = "$seen" ]; then same=$((same + 1)); else same=0; fi
    seen=$now
    if [ "$same" -ge 5 ]; then
      menu=$(for id in $now; do echo "$(xwininfo -id "$id" | awk '/^ *Height/ { print $NF }') $id"; done |
        sort -rn | awk 'NR == 1 { print $2 }')
      break 2
    fi
  done
done
[ -n "$menu" ] || { echo "The tray menu did not open" >&2; exit 1; }
park_pointer
shoot "$menu" tray-menu
xdotool key Escape
sleep 0.5

# ---- the About box and the download dialog -----------------------------------------
if [ -n "$viewer" ]; then
  cp "$viewer" "$app/"
  for window in about:'^A propos$':about-box download:'^Mise .* jour$':download-dialog; do
    IFS=: read -r which name file <<<"$window"
    start "$app/$(basename "$viewer")" "$which"
    viewer_pid=${pids[-1]}
    dialog=$(find_window "$name" 60)
    activate "$dialog"
    shoot "$dialog" "$file"
    kill "$viewer_pid" 2>/dev/null || true
    wait "$viewer_pid" 2>/dev/null || true
    [ -z "$wine_run" ] || "$wine" taskkill /f /im "$(basename "$viewer")" >>"$work/wine.log" 2>&1 </dev/null || true
    wait_hidden "$dialog" || true
  done
fi
echo "Pictures in $out"

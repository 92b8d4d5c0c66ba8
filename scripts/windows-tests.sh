#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs dist/ShuffleBackdrop.exe under Wine on a virtual display with a window
# manager and a tray host, from a folder whose name holds an accent and a
# space, and drives it as a user would with xdotool: the window and its
# caption, the first settings file, a theme under a non-ANSI path, the
# wallpaper in each mode, the logon option, the tray icon, a second start,
# a French standard dialog, a logon start that ends by itself, the same
# start run by Wine's own session start, the wallpaper drawn by Wine's
# virtual desktop (a JPEG, then a PNG, a WebP and a HEIC set through the
# window), a copy in a read-only folder, and the installer (silent install,
# start from its shortcut, upgrade, uninstall, the licence texts).
# Screenshots go to $build/screenshots. Build folder: $SB_WINDOWS_BUILD
# (default build-windows-exe); run scripts/windows-build.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh

SB_PACKAGES=scripts/packages-windows.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null
SB_PACKAGES=scripts/packages-windows-tests.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null

build=${SB_WINDOWS_BUILD:-build-windows-exe}
case $build in /*) ;; *) build=$root/$build ;; esac
exe=$root/dist/ShuffleBackdrop.exe
[ -f "$exe" ] || { echo "$exe is missing: run scripts/windows-build.sh" >&2; exit 1; }
[ -f "$root/dist/ShuffleBackdrop-1.3-setup.exe" ] || { echo "The installer is missing: run scripts/windows-build.sh" >&2; exit 1; }
[ -x "$root/build/ShuffleBackdrop" ] || { echo "build/ShuffleBackdrop is missing: run scripts/setup.sh" >&2; exit 1; }

# A French user's Windows: Wine takes its language from the locale.
if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^fr_FR.UTF-8 UTF-8' /etc/locale.gen || echo 'fr_FR.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi

work=$build/wine-run
shots=$build/screenshots
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
log=$work/wine.log

source scripts/wine-prefix.sh
export LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

pids=()
failures=0
stop_all() {
  stop_wine
  [ -z "${unmount_locked:-}" ] || umount "$unmount_locked" 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_all EXIT

ok() { echo "ok   - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }
same() { # description, actual, expected
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1"; echo "       got:      $2"; echo "       expected: $3"; fi
}
check() { # description, then a command
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# ---- the virtual desktop: Xvfb, a window manager, a tray host ----------------
sb_start_xvfb "$work/display" "$work/xvfb.log" -screen 0 1280x800x24
pids+=("$SB_XVFB_PID")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
trayer --edge top --align right --width 10 --height 24 --transparent false --tint 0x303030 >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 1

start_wine_prefix "$work/prefix" "$log"

# The helper that reads the texts of native windows (buttons of a dialog).
x86_64-w64-mingw32-gcc -municode -O2 -o "$work/wintexts.exe" tests/windows/wintexts.c -luser32

# ---- the portable copy, in a folder with an accent and a space ---------------
app="$work/Fonds d'écran Été"
mkdir -p "$app"
cp "$exe" "$app/"
winpath() { # Unix path -> Wine path
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}
app_win=$(winpath "$app")

# Everything Wine prints goes to the log, never into a pipe: its background
# processes would keep the pipe open.
start_app() { # arguments...
  (cd "$app" && exec "$wine" "$app/ShuffleBackdrop.exe" "$@" >>"$log" 2>&1 </dev/null) &
  app_pid=$!
}
wait_gone() { # pid, seconds
  local pid=$1 t=$(($2 * 10))
  while kill -0 "$pid" 2>/dev/null && ((t-- > 0)); do sleep 0.1; done
  ! kill -0 "$pid" 2>/dev/null
}
# xdotool's search sometimes misses a window that is there: ask again.
find_window() { # exact name, seconds
  local name=$1 t=$(($2 * 2)) id
  while ((t-- > 0)); do
    id=$(xdotool search --onlyvisible --name "^$(sed 's/[][\\.*^$()+?{}|]/\\&/g' <<<"$name")\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
shot() { # name
  import -display "$DISPLAY" -window root "$shots/$1.png" 2>>"$work/import.log" || true
}
reg_value() { # key, value name: the data as UTF-8, empty when absent
  local out=$work/reg-export.reg
  rm -f "$out"
  "$wine" reg export "$1" "$out" /y >>"$log" 2>&1 </dev/null || return 0
  # Value names are case-insensitive: Wine's own is "Wallpaper".
  iconv -f UTF-16 -t UTF-8 "$out" | tr -d '\r' | awk -v name="\"$2\"" '
    index(tolower($0), tolower(name) "=") == 1 {
      v = substr($0, length(name) + 2)
      sub(/^"/, "", v); sub(/"$/, "", v)
      gsub(/\\\\/, "\\", v); gsub(/\\"/, "\"", v)
      print v; exit }'
}
reg_query() { # key, value name: what "reg query" prints for it
  "$wine" reg query "$1" /v "$2" >"$work/reg-query.txt" 2>>"$log" </dev/null || true
  tr -d '\r' <"$work/reg-query.txt" | awk -v n="$2" '$1 == n { print $3 }'
}
desktop='HKCU\Control Panel\Desktop'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# The main window's controls, as its form places them (the build's own).
sb_form_points "$build/forms/form-points.sh"
read -r panel_x panel_y _ < <(sb_control_rect morePicturesPanel)
# The client area's origin on screen, found from the promotion panel's own
# colour at its top left corner.
origin_x=0 origin_y=0
locate_client() { # window id
  local geo x y w h hit
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
  import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/window.png" 2>>"$work/import.log"
  hit=$(convert "$work/window.png" -depth 8 txt:- | grep -m1 -i '#C0DCC0' | cut -d: -f1 || true)
  [ -n "$hit" ] || return 1
  origin_x=$((x + ${hit%,*} - panel_x))
  origin_y=$((y + ${hit#*,} - panel_y))
}
click_control() { # name, then xdotool click options
  local x y
  read -r x y < <(sb_control "$1")
  shift
  xdotool mousemove --sync $((origin_x + x)) $((origin_y + y)) click "$@" 1
  sleep 0.4
}
right_click_control() { # name
  local x y
  read -r x y < <(sb_control "$1")
  xdotool mousemove --sync $((origin_x + x)) $((origin_y + y)) click 3
  sleep 0.6
}
focus() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus "$1" 2>/dev/null || true; sleep 0.3; }

caption_prefix="Gestion de fonds d'écran Ombrelune 1.3 - "

# ---- 1. first start: the window, its caption, the first settings file --------
start_app
first=$app_pid
main=$(find_window "${caption_prefix}Défaut" 60) || main=""
check "the main window appears with the caption \"${caption_prefix}Défaut\"" test -n "$main"
[ -n "$main" ] || { shot failed-first-start; cat "$log"; exit 1; }
sleep 1
shot 1-main-window
locate_client "$main" || fail "the main window's client area is found on screen"

# Qt's own texts come from the French translation built into the exe: the
# interval field's standard context menu, read off the screen.
right_click_control intervalEdit
eval "$(xdotool getmouselocation --shell)"
import -display "$DISPLAY" -window root -crop "320x260+$X+$Y" +repage "$shots/1-qt-menu.png" 2>>"$work/import.log" || true
# Greyed items too: larger, then black on white.
convert "$shots/1-qt-menu.png" -colorspace Gray -resize 400% -threshold 85% "$work/menu-big.png"
tesseract "$work/menu-big.png" "$work/menu" -l fra --psm 6 >>"$log" 2>&1 || true
xdotool key Escape
sleep 0.3
check "Qt's own menu is in French (Copier, Coller, Tout sélectionner)" \
  bash -c 'grep -q "Copier" "$1" && grep -q "Coller" "$1" && grep -Eq "Tout s.lectionner" "$1"' _ "$work/menu.txt"

# A second start shows the box and ends; the first goes on.
start_app
second=$app_pid
box=$(find_window "Shufflebackdrop" 30) || box=""
check "a second start shows the \"Shufflebackdrop\" box" test -n "$box"
shot 2-second-start
[ -n "$box" ] && { focus "$box"; xdotool key Return; }
check "the second start ends after its box" wait_gone "$second" 20
check "the first start still runs" kill -0 "$first"

# Quit with "&Quitter".
focus "$main"
click_control quitButton
check "\"&Quitter\" ends the program" wait_gone "$first" 20
sleep 1

# The Linux build's first settings file, for the same steps.
linux_dir=$work/linux
mkdir -p "$linux_dir/config" "$linux_dir/runtime"
chmod 700 "$linux_dir/runtime"
cp "$root/build/ShuffleBackdrop" "$linux_dir/"
(
  export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$linux_dir/config XDG_RUNTIME_DIR=$linux_dir/runtime
  export XDG_CURRENT_DESKTOP=none HOME=$linux_dir
  unset DISPLAY
  "$linux_dir/ShuffleBackdrop" >"$linux_dir/run.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q TimerNumber "$linux_dir/ShuffleBackdrop.ini" 2>/dev/null && break; sleep 0.1; done
  sleep 0.5
  kill -TERM "$pid"
  wait "$pid" || true
)
check "the first settings file is byte for byte the Linux build's" cmp "$app/ShuffleBackdrop.ini" "$linux_dir/ShuffleBackdrop.ini"

# ---- 2. a theme under a non-ANSI path, the wallpaper in each mode ------------
pics="$work/Фото 写真 Ελλάδα"
mkdir -p "$pics"
convert -size 320x200 gradient:'#2050a0-#f0c060' -quality 90 "$pics/aube.jpg"
convert -size 320x200 xc:'#3c8040' -fill '#f0f0f0' -draw 'circle 160,100 200,100' BMP3:"$pics/colline.bmp"
# What the program writes for a folder Windows-1252 cannot hold: UTF-8 with
# a byte-order mark, CR LF.
{
  printf '\xef\xbb\xbf'
  printf '[General]\r\nnom=Voyage\r\n\r\n[Voyage]\r\nRep0=%s\r\n' "$(winpath "$pics")"
} >"$app/ShuffleBackdrop.ini"

start_app
main=$(find_window "${caption_prefix}Voyage" 60) || main=""
check "the theme \"Voyage\" opens" test -n "$main"
[ -n "$main" ] || { shot failed-theme; exit 1; }
sleep 1
focus "$main"
locate_client "$main" || fail "the main window's client area is found on screen"

# The list: the bitmap first, then the JPEG. Each becomes the wallpaper.
click_control imageList # first line of the image list
shot 3-theme-non-ansi
click_control setAsWallpaperButton
same "a bitmap under a non-ANSI path becomes the wallpaper" \
  "$(reg_value "$desktop" WallPaper)" "$(winpath "$pics")\\colline.bmp"
click_control imageList # the list again, then the next line: the JPEG
xdotool key Down
sleep 0.4
bmp="$app/ShuffleBackdrop.bmp"
bmp_win="$app_win\\ShuffleBackdrop.bmp"
for mode in Centrer:displayModeCenter:0:0 Mosaïque:displayModeTile:1:2 Remplir:displayModeCover:0:10 \
  Ajuster:displayModeFit:0:6 Etirer:displayModeStretch:0:2; do
  IFS=: read -r name control tile style <<<"$mode"
  rm -f "$bmp"
  click_control "$control"
  click_control setAsWallpaperButton
  check "$name: the JPEG is converted to ShuffleBackdrop.bmp next to the exe" test -s "$bmp"
  same "$name: WallPaper names that bitmap" "$(reg_value "$desktop" WallPaper)" "$bmp_win"
  same "$name: TileWallpaper is $tile" "$(reg_query "$desktop" TileWallpaper)" "$tile"
  same "$name: WallpaperStyle is $style" "$(reg_query "$desktop" WallpaperStyle)" "$style"
done
check "the converted bitmap is the picture (320x200)" test "$(identify -format '%wx%h' "$bmp" 2>/dev/null)" = 320x200

# ---- 3. "Au démarrage de Windows" writes and removes the Run value -----------
click_control startWithSessionCheck
same "ticking \"Au démarrage de Windows\" writes the Run value" \
  "$(reg_value "$run_key" ShuffleBackdrop)" "\"$app_win\\ShuffleBackdrop.exe\" /WinRun"
shot 4-logon-option
click_control startWithSessionCheck
check "unticking it removes the Run value" test -z "$(reg_value "$run_key" ShuffleBackdrop)"

# ---- 4. a French standard dialog: the default wallpaper's file picker --------
right_click_control defaultWallpaperButton # the default-wallpaper picture's menu
xdotool key Down Down Return
dialog=$(find_window "Définition du papier peint par défaut" 20) || dialog=""
check "\"Définir le papier peint par défaut\" opens the file dialog" test -n "$dialog"
sleep 1
shot 5-file-dialog
"$wine" "$work/wintexts.exe" "Définition du papier peint par défaut" >"$work/dialog.raw" 2>>"$log" </dev/null || true
tr -d '\r' <"$work/dialog.raw" >"$work/dialog.txt"
check "the file dialog's buttons are French (Ouvrir, Annuler)" \
  bash -c 'grep -q "	&\?Ouvrir$" "$1" && grep -q "	Annuler$" "$1"' _ "$work/dialog.txt"
[ -n "$dialog" ] && { focus "$dialog"; xdotool key Escape; sleep 0.5; }

# ---- 5. the tray icon ------------------------------------------------------------
focus "$main"
click_control minimizeButton
sleep 1.5
shot 6-tray
tray_window=$(xdotool search --onlyvisible --class trayer 2>/dev/null | head -n1 || true)
icons=0
[ -n "$tray_window" ] && icons=$(xwininfo -children -id "$tray_window" | grep -c '^ *0x' || true)
check "\"&Réduire\" hides the window" test -z "$(xdotool search --onlyvisible --name "^${caption_prefix}Voyage\$" 2>/dev/null | head -n1)"
check "the tray icon appears in the tray host" test "$icons" -ge 1
# A double click on the icon brings the window back.
if [ -n "$tray_window" ] && [ "$icons" -ge 1 ]; then
  # The innermost window of the tray host is the icon: "WxH+x+y  +X+Y".
  read -r size at < <(xwininfo -tree -id "$tray_window" |
    awk 'NF >= 2 && $(NF-1) ~ /^[0-9]+x[0-9]+[+-]/ && $NF ~ /^[+-][0-9]+[+-][0-9]+$/ { size = $(NF-1); at = $NF } END { print size, at }')
  w=${size%%x*}; h=${size#*x}; h=${h%%[+-]*}
  ax=${at#+}; ax=${ax%%[+-]*}; ay=${at##*[+-]}
  xdotool mousemove --sync $((ax + w / 2)) $((ay + h / 2)) click --repeat 2 --delay 80 1
  main=$(find_window "${caption_prefix}Voyage" 20) || main=""
  check "a double click on the tray icon restores the window" test -n "$main"
fi

# ---- 6. a logon start with "Auto fermeture" makes one change and ends --------
if [ -z "$main" ]; then
  # Whatever went wrong above, this step starts from a shown window.
  kill "$app_pid" 2>/dev/null || true
  wait_gone "$app_pid" 10 || true
  start_app
  main=$(find_window "${caption_prefix}Voyage" 60) || main=""
  [ -n "$main" ] && sleep 1 && locate_client "$main"
fi
[ -n "$main" ] && focus "$main"
click_control startWithSessionCheck
click_control autoCloseCheck
click_control quitButton
wait_gone "$app_pid" 20 || fail "\"&Quitter\" ends the program"
grep -a -q 'AutoClose=1' "$app/ShuffleBackdrop.ini" && grep -a -q 'WinStartupActivate=1' "$app/ShuffleBackdrop.ini" ||
  fail "the two options are stored"
"$wine" reg add "$desktop" /v WallPaper /d "" /f >>"$log" 2>&1 </dev/null
start_app /WinRun
shown=0
for _ in $(seq 600); do
  kill -0 "$app_pid" 2>/dev/null || break
  [ -n "$(xdotool search --onlyvisible --name "^${caption_prefix}" 2>/dev/null | head -n1)" ] && shown=1
  sleep 0.1
done
check "/WinRun with \"Auto fermeture\" ends by itself" wait_gone "$app_pid" 1
check "/WinRun never showed the window" test "$shown" = 0
wall=$(reg_value "$desktop" WallPaper)
check "/WinRun changed the wallpaper to a picture of the theme" \
  bash -c '[ "$1" = "$2\\colline.bmp" ] || [ "$1" = "$3" ]' _ "$wall" "$(winpath "$pics")" "$bmp_win"
check "/WinRun recorded the change in the history" grep -a -q '^NumImage1=' "$app/ShuffleBackdrop.ini"

# A Windows process of this prefix whose command line matches: another Wine
# session on the machine may run the same program.
running() { # extended regular expression
  local pid
  for pid in $(pgrep -f -- "$1" || true); do
    grep -zqxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && return 0
  done
  return 1
}
not_running() { ! running "$1"; }

# ---- 7. the logon start as Windows runs it -------------------------------------
# The options of step 6 are still ticked. End the session and start it again:
# Wine's own start-up runs the Run value, as Windows does at logon.
same "the Run value starts the copy in its folder" \
  "$(reg_value "$run_key" ShuffleBackdrop)" "\"$app_win\\ShuffleBackdrop.exe\" /WinRun"
"$wine" reg add "$desktop" /v WallPaper /d "" /f >>"$log" 2>&1 </dev/null
wineserver -k >>"$log" 2>&1 || true
wineserver -w >>"$log" 2>&1 || true
wineboot >>"$log" 2>&1 </dev/null &
boot_pid=$!
started=0
for _ in $(seq 900); do
  if running 'ShuffleBackdrop\.exe'; then started=1; elif ((started)); then break; fi
  sleep 0.1
done
wait_gone "$boot_pid" 60 || true
wineserver -p >>"$log" 2>&1 </dev/null || true
check "the session start ran the program" test "$started" = 1
check "it ended by itself (\"Auto fermeture\")" not_running 'ShuffleBackdrop\.exe'
wall=$(reg_value "$desktop" WallPaper)
check "it changed the wallpaper to a picture of the theme" \
  bash -c '[ "$1" = "$2\\colline.bmp" ] || [ "$1" = "$3" ]' _ "$wall" "$(winpath "$pics")" "$bmp_win"

# ---- 8. the wallpaper on Wine's own desktop -------------------------------------
# Wine's virtual desktop draws the bitmap named by WallPaper with the system's
# own loader, centred or tiled (it does not stretch). A helper without a
# window keeps that desktop open between the program's runs.
x86_64-w64-mingw32-gcc -mwindows -O2 -o "$work/idle.exe" tests/windows/idle.c
"$wine" reg add "$desktop" /v WallPaper /d "" /f >>"$log" 2>&1 </dev/null
(cd "$work" && exec "$wine" explorer /desktop=shell,1024x768 "$work/idle.exe" >>"$log" 2>&1 </dev/null) &
pids+=($!)
wine_desktop=$(find_window "shell - Wine desktop" 60) || wine_desktop=""
check "Wine's virtual desktop opens" test -n "$wine_desktop"
desk_pics=$work/desk
mkdir -p "$desk_pics"
desk_shot() { # name: Wine's desktop alone
  xdotool windowactivate --sync "$wine_desktop" >/dev/null 2>&1 || true
  import -display "$DISPLAY" -window "$wine_desktop" "$shots/$1.png" 2>>"$work/import.log"
}
# The colour of one pixel of a picture: red, green, blue, white or other
# (JPEG and HEIC are not exact).
colour_at() { # file, x, y
  local hex r g b
  hex=$(convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>>"$work/import.log" | grep -o -m1 '#[0-9A-Fa-f]\{6\}' || true)
  [ -n "$hex" ] || { echo none; return; }
  r=$((16#${hex:1:2})) g=$((16#${hex:3:2})) b=$((16#${hex:5:2}))
  if ((r > 180 && g < 80 && b < 80)); then echo red
  elif ((g > 180 && r < 80 && b < 80)); then echo green
  elif ((b > 180 && r < 80 && g < 80)); then echo blue
  elif ((r > 200 && g > 200 && b > 200)); then echo white
  else echo other; fi
}
colour() { colour_at "$shots/$1.png" "$2" "$3"; } # shot name, x, y
drawn() { # name, x, y, colour: polls, the desktop redraws after the broadcast
  local t=50
  while ((t-- > 0)); do
    desk_shot "$1"
    [ "$(colour "$1" "$2" "$3")" = "$4" ] && return 0
    sleep 0.2
  done
  return 1
}
# The program's run in Wine's desktop has ended (the launcher may return first).
program_gone() { # seconds
  wait_gone "$app_pid" "$1" || return 1
  local t=$(($1 * 10))
  while running 'ShuffleBackdrop\.exe' && ((t-- > 0)); do sleep 0.1; done
  ! running 'ShuffleBackdrop\.exe'
}
desk_run() { # stored display code, then arguments: one run in Wine's desktop
  printf '[General]\r\nnom=Bureau\r\nWinStartupActivate=1\r\nAutoClose=1\r\nOptionAffich=%s\r\n\r\n[Bureau]\r\nRep0=%s\r\n' \
    "$1" "$(winpath "$desk_pics")" >"$app/ShuffleBackdrop.ini"
  shift
  (cd "$app" && exec "$wine" explorer /desktop=shell,1024x768 "$app/ShuffleBackdrop.exe" "$@" >>"$log" 2>&1 </dev/null) &
  app_pid=$!
}
# One logon start in Wine's desktop, the theme a single picture of one colour,
# then the desktop's pixels: the first probe is polled (the desktop redraws
# after the broadcast), the others ("x y=colour") are read from that shot.
desk_case() { # label, stored display code, colour name, hex, first probe "x y", what it proves, what the others prove, probes...
  local label=$1 code=$2 name=$3 hex=$4 first=$5 shows=$6 rest=$7 probe got="" want=""
  shift 7
  rm -f "$desk_pics"/*.jpg
  convert -size 320x200 xc:"$hex" -quality 95 "$desk_pics/$name.jpg"
  desk_run "$code" /WinRun
  check "$label: the logon start ends by itself" program_gone 60
  # shellcheck disable=SC2086 # "x y" splits into two arguments
  check "$label: $shows" drawn "8-wine-desktop-$label" $first "$name"
  for probe in "$@"; do
    # shellcheck disable=SC2086
    got+="$(colour "8-wine-desktop-$label" ${probe%=*}) "
    want+="${probe#*=} "
  done
  same "$label: $rest" "${got% }" "${want% }"
}
# A red picture, centred on 1024x768: 352..671 x 284..483. Then a blue one,
# tiled: the one bitmap file is rewritten and drawn anew.
desk_case centred 0 red '#e01010' "512 384" "Wine's desktop draws the converted bitmap in the middle" \
  "its corners are drawn, the desktop around it is not" "354 286=red" "669 481=red" "340 384=other" "10 10=other"
desk_case tiled 2 blue '#1020e0' "10 10" "Wine's desktop draws the new bitmap from the top left corner" \
  "the tiles cover the desktop" "512 384=blue" "1000 700=blue" "330 210=blue"
# The other kinds, set through the window on that desktop, tiled: each is
# converted to the same bitmap as a JPEG and drawn upright. The fixture is
# 32x16 in four quadrants, red green over blue white, so a turned or
# mirrored picture shows. Between two kinds the removal clears the desktop,
# so that each drawing is the new picture's own.
# kind, fixture, its name in the theme, its line in the list (names in order)
kinds=(
  PNG:quad.png:dune.png:2
  WebP:quad.webp:aurore.webp:1
  HEIC:quad.heic:IMG_2210.HEIC:3
)
rm -f "$desk_pics"/*
for row in "${kinds[@]}"; do
  IFS=: read -r kind fixture name _ <<<"$row"
  cp "$root/tests/data/pictures/$fixture" "$desk_pics/$name"
done
upright="red green blue white"
quadrants() { # picture, x, y of its top left corner: the four quadrants' colours
  echo "$(colour_at "$1" $(($2 + 8)) $(($3 + 4))) $(colour_at "$1" $(($2 + 24)) $(($3 + 4)))" \
    "$(colour_at "$1" $(($2 + 8)) $(($3 + 12))) $(colour_at "$1" $(($2 + 24)) $(($3 + 12)))"
}
drawn_tile() { # shot name, x, y, quadrants: polls, as drawn does
  local t=50
  while ((t-- > 0)); do
    desk_shot "$1"
    [ "$(quadrants "$shots/$1.png" "$2" "$3")" = "$4" ] && return 0
    sleep 0.2
  done
  return 1
}
# A tile of Wine's desktop the window does not cover: tiles start at its
# top left corner.
free_tile() {
  local dx dy tile tx ty
  eval "$(xdotool getwindowgeometry --shell "$wine_desktop")"
  dx=$X dy=$Y
  eval "$(xdotool getwindowgeometry --shell "$main")"
  local left=$((X - dx - 40)) top=$((Y - dy - 60)) right=$((X - dx + WIDTH + 40)) bottom=$((Y - dy + HEIGHT + 40))
  for tile in "0 0" "992 0" "0 672" "992 672"; do
    read -r tx ty <<<"$tile"
    if ((tx + 32 <= left || tx >= right || ty + 16 <= top || ty >= bottom)); then
      echo "$tile"
      return 0
    fi
  done
  return 1
}
desk_run 2
main=$(find_window "${caption_prefix}Bureau" 60) || main=""
check "the window opens on Wine's desktop" test -n "$main"
if [ -n "$main" ]; then
  sleep 1
  locate_client "$main" || fail "the main window's client area is found on Wine's desktop"
  tile=$(free_tile) || { fail "a tile of Wine's desktop is left uncovered by the window"; tile="0 0"; }
  for row in "${kinds[@]}"; do
    IFS=: read -r kind fixture name line <<<"$row"
    click_control removeWallpaperButton
    # shellcheck disable=SC2086 # "x y" splits into two arguments
    drawn_tile "8-wine-desktop-cleared" $tile "other other other other" ||
      fail "$kind: Wine's desktop is cleared before"
    rm -f "$bmp"
    click_control imageList # the first line, then down to this one
    for ((i = 1; i < line; i++)); do xdotool key Down; done
    sleep 0.4
    click_control setAsWallpaperButton
    check "$kind: $name is converted to ShuffleBackdrop.bmp" test -s "$bmp"
    same "$kind: WallPaper names that bitmap, as for a JPEG" "$(reg_value "$desktop" WallPaper)" "$bmp_win"
    same "$kind: the bitmap is the picture, upright" \
      "$(identify -format '%wx%h' "$bmp" 2>/dev/null) $(quadrants "$bmp" 0 0)" "32x16 $upright"
    # shellcheck disable=SC2086
    drawn_tile "8-wine-desktop-$kind" $tile "$upright" || true
    # shellcheck disable=SC2086
    same "$kind: Wine's desktop draws it upright" "$(quadrants "$shots/8-wine-desktop-$kind.png" $tile)" "$upright"
  done
  # Removal through the window, shown on that desktop.
  click_control removeWallpaperButton
  same "the removal empties WallPaper" "$(reg_value "$desktop" WallPaper)" ""
  click_control quitButton
  check "\"&Quitter\" ends the program" program_gone 20
  check "after the removal Wine's desktop draws no picture" drawn 8-wine-desktop-removed 512 384 other
  same "nothing of the picture is left" \
    "$(colour 8-wine-desktop-removed 10 10) $(colour 8-wine-desktop-removed 1000 700)" "other other"
fi
"$wine" taskkill /f /im idle.exe >>"$log" 2>&1 </dev/null || true

# ---- 9. a copy that cannot write next to itself ---------------------------------
# As an administrator's copy in "C:\Program Files": its files go to %APPDATA%.
appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
locked=$work/Programmes/ShuffleBackdrop
mkdir -p "$locked"
cp "$exe" "$locked/"
read_only=""
if [ "$(id -u)" -ne 0 ]; then
  chmod a-w "$locked" && read_only=chmod
elif mount --bind "$locked" "$locked" 2>>"$log"; then
  # root writes anywhere: a read-only bind mount is what stops it.
  unmount_locked=$locked
  mount -o remount,ro,bind "$locked" 2>>"$log" && read_only=mount
fi
if [ -z "$read_only" ]; then
  fail "a read-only program folder can be made here"
else
  (cd "$locked" && exec "$wine" "$locked/ShuffleBackdrop.exe" >>"$log" 2>&1 </dev/null) &
  app_pid=$!
  main=$(find_window "${caption_prefix}Défaut" 60) || main=""
  check "a copy in a read-only folder starts" test -n "$main"
  for _ in $(seq 100); do grep -q TimerNumber "$appdata/ShuffleBackdrop/ShuffleBackdrop.ini" 2>/dev/null && break; sleep 0.1; done
  check "it keeps its settings in %APPDATA%\\ShuffleBackdrop" test -s "$appdata/ShuffleBackdrop/ShuffleBackdrop.ini"
  check "nothing in the Linux place (.config)" test ! -e "$WINEPREFIX/drive_c/users/$(id -un)/.config/ShuffleBackdrop"
  check "nothing next to the program" test ! -e "$locked/ShuffleBackdrop.ini"
  if [ -n "$main" ]; then
    sleep 1
    focus "$main"
    locate_client "$main" && click_control quitButton
  fi
  wait_gone "$app_pid" 20 || { kill "$app_pid" 2>/dev/null || true; fail "\"&Quitter\" ends the read-only copy"; }
fi
[ -n "${unmount_locked:-}" ] && umount "$unmount_locked" 2>>"$log" && unmount_locked=""

# ---- 10. the installer ----------------------------------------------------------
setup=$root/dist/ShuffleBackdrop-1.3-setup.exe
inst=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/ShuffleBackdrop
inst_win='C:\users\'"$(id -un)"'\AppData\Local\Programs\ShuffleBackdrop'
lnk="$appdata/Microsoft/Windows/Start Menu/Programs/Gestion de fonds d'écran Ombrelune.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ShuffleBackdrop'
"$wine" "$setup" /S >>"$log" 2>&1 </dev/null
check "the silent install puts the program in %LOCALAPPDATA%\\Programs\\ShuffleBackdrop" cmp -s "$inst/ShuffleBackdrop.exe" "$exe"
check "with its uninstaller" test -s "$inst/uninstall.exe"
# Every library linked in has its licence texts, in the zip and installed.
unzip -q -o "$root/dist/ShuffleBackdrop-1.3-windows-x64.zip" -d "$work/zip"
notices=$work/zip/ShuffleBackdrop-1.3/licences
missing_notices=""
for library in Qt libjpeg-turbo zlib libpng libwebp libde265 dav1d libheif highway brotli lcms2 libjxl; do
  [ -s "$notices/$library.txt" ] || missing_notices+=" $library"
done
same "the zip holds the licence texts of every library linked in" "$missing_notices" ""
check "the install puts the same licence texts in licences" diff -r "$notices" "$inst/licences"
check "and a Start menu shortcut" test -s "$lnk"
check "it writes no settings file" test ! -e "$inst/ShuffleBackdrop.ini"
same "entry: DisplayName" "$(reg_value "$uninstall_key" DisplayName)" "Gestion de fonds d'écran Ombrelune"
same "entry: DisplayVersion" "$(reg_value "$uninstall_key" DisplayVersion)" "1.3"
same "entry: Publisher" "$(reg_value "$uninstall_key" Publisher)" "Ombrelune"
same "entry: DisplayIcon" "$(reg_value "$uninstall_key" DisplayIcon)" "$inst_win\\ShuffleBackdrop.exe,0"
same "entry: UninstallString" "$(reg_value "$uninstall_key" UninstallString)" "\"$inst_win\\uninstall.exe\""
same "entry: QuietUninstallString" "$(reg_value "$uninstall_key" QuietUninstallString)" "\"$inst_win\\uninstall.exe\" /S"
size=$(reg_query "$uninstall_key" EstimatedSize)
check "entry: EstimatedSize is the program's size in KiB" \
  test "$((size))" -ge "$(($(stat -c %s "$exe") / 1024))" -a "$((size))" -le "$(($(du -sk "$inst" | cut -f1) + 64))"

# Started from the shortcut, as from the Start menu: it keeps its settings
# next to itself. "Au démarrage de Windows" is ticked for the uninstaller.
"$wine" start /unix "$lnk" >>"$log" 2>&1 </dev/null
main=$(find_window "${caption_prefix}Défaut" 60) || main=""
check "the shortcut starts the installed program" test -n "$main"
if [ -n "$main" ]; then
  sleep 1
  focus "$main"
  locate_client "$main" || fail "the main window's client area is found on screen"
  # Its files are in use: an install now is refused and changes nothing.
  "$wine" reg add "$uninstall_key" /v DisplayVersion /d 0 /f >>"$log" 2>&1 </dev/null
  status=0
  "$wine" "$setup" /S >>"$log" 2>&1 </dev/null || status=$?
  check "an install while the program runs is refused" test "$status" -ne 0
  same "and changes nothing" "$(reg_value "$uninstall_key" DisplayVersion)" 0
  focus "$main"
  click_control startWithSessionCheck
  click_control quitButton
fi
for _ in $(seq 200); do running 'ShuffleBackdrop\.exe' || break; sleep 0.1; done
check "the installed program keeps ShuffleBackdrop.ini next to itself" grep -a -q 'WinStartupActivate=1' "$inst/ShuffleBackdrop.ini"
same "its Run value names the installed program" \
  "$(reg_value "$run_key" ShuffleBackdrop)" "\"$inst_win\\ShuffleBackdrop.exe\" /WinRun"

# Over an older copy: the program is replaced, the settings file kept.
printf 'ancienne version\r\n' >"$inst/ShuffleBackdrop.exe"
"$wine" reg add "$uninstall_key" /v DisplayVersion /d 1.2 /f >>"$log" 2>&1 </dev/null
cp "$inst/ShuffleBackdrop.ini" "$work/settings-before-upgrade.ini"
"$wine" "$setup" /S >>"$log" 2>&1 </dev/null
check "the upgrade replaces the program" cmp -s "$inst/ShuffleBackdrop.exe" "$exe"
check "the upgrade keeps ShuffleBackdrop.ini as it was" cmp -s "$inst/ShuffleBackdrop.ini" "$work/settings-before-upgrade.ini"
same "the upgrade updates the entry's version" "$(reg_value "$uninstall_key" DisplayVersion)" "1.3"

# The silent uninstall: everything of the program goes, the user's files stay.
printf 'BM' >"$inst/ShuffleBackdrop.bmp"
"$wine" "$inst/uninstall.exe" /S >>"$log" 2>&1 </dev/null
# The uninstaller runs from a copy of itself in the temporary folder.
for _ in $(seq 300); do [ -e "$inst/uninstall.exe" ] || break; sleep 0.1; done
for _ in $(seq 100); do running 'Au_\.exe' || break; sleep 0.1; done
check "the uninstall removes the program and the uninstaller" test ! -e "$inst/ShuffleBackdrop.exe" -a ! -e "$inst/uninstall.exe"
check "it removes the readme and the licences" test ! -e "$inst/LISEZMOI-README.txt" -a ! -e "$inst/LICENSE.txt" -a ! -e "$inst/licences"
check "it removes the Start menu shortcut" test ! -e "$lnk"
check "it removes the entry" test -z "$(reg_value "$uninstall_key" DisplayName)"
check "it removes the program's Run value" test -z "$(reg_value "$run_key" ShuffleBackdrop)"
check "it keeps ShuffleBackdrop.ini with the themes" cmp -s "$inst/ShuffleBackdrop.ini" "$work/settings-before-upgrade.ini"
check "it keeps ShuffleBackdrop.bmp" test -s "$inst/ShuffleBackdrop.bmp"

# Through its window, with "Réglages et thèmes" ticked: nothing is left.
wait_texts() { # part of a native window's title, one line of wintexts, seconds
  local t=$(($3 * 4))
  while ((t-- > 0)); do
    "$wine" "$work/wintexts.exe" "$1" 2>>"$log" </dev/null | tr -d '\r' | grep -qxF -- "$2" && return 0
    sleep 0.25
  done
  return 1
}
uninstaller="Désinstallation de Gestion de fonds d'écran Ombrelune 1.3"
"$wine" "$setup" /S >>"$log" 2>&1 </dev/null
(exec "$wine" "$inst/uninstall.exe" >>"$log" 2>&1 </dev/null) &
pids+=($!)
check "the uninstaller's window opens" wait_texts "$uninstaller" $'\tButton\t&Suivant >' 30
window=$(xdotool search --onlyvisible --name "sinstallation de Gestion de fonds" 2>/dev/null | head -n1 || true)
[ -n "$window" ] && focus "$window"
xdotool key Return
check "its next page is the choice of what to remove" wait_texts "$uninstaller" $'\tButton\t&Désinstaller' 10
shot 10-uninstaller
xdotool key Down space Return  # tick "Réglages et thèmes", then "Désinstaller"
check "the uninstall through the window ends" wait_texts "$uninstaller" $'\tButton\t&Fermer' 30
xdotool key Return
for _ in $(seq 100); do [ -e "$inst" ] || break; sleep 0.1; done
check "with \"Réglages et thèmes\" ticked the folder goes with ShuffleBackdrop.ini" test ! -e "$inst"
check "and so does the entry" test -z "$(reg_value "$uninstall_key" DisplayName)"

echo "Screenshots: $shots"
ls "$shots"
if ((failures)); then
  echo "$failures check(s) failed; Wine's output is in $log"
  exit 1
fi
echo "All Windows checks passed under Wine."

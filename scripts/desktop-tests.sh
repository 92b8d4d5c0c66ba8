#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shows wallpapers through the program on real desktops, each started here
# under Xvfb (sway: headless), and checks every step twice: on screen (the
# pixels of a screenshot) and in the desktop's own stored setting.
# Usage: scripts/desktop-tests.sh [--help] [DESKTOP...]   (default: all)
# Screenshots of failures and the logs of failing desktops go to
# $SB_DESK_OUT (default build/desktop-tests). The program: $SB_DESK_EXE
# (default build/ShuffleBackdrop, rebuilt first unless SB_NO_BUILD=1).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh

desktops=(x11 x11-dual xfce lxqt mate gnome cinnamon sway kde lxde lxde-wm budgie wayland wayland-bg wayland-covered enlightenment unknown)
usage() {
  cat <<'EOF'
Usage: scripts/desktop-tests.sh [DESKTOP...]
Runs the wallpaper steps on each named desktop (default: all of them):
  x11        Xvfb + openbox, the program's own root-window setter
  x11-dual   the same on two RandR monitors, 1024x768 and 800x600 side by side
  xfce       xfdesktop (started only after the first wallpaper change)
  lxqt       pcmanfm-qt --desktop --profile=lxqt
  mate       caja --force-desktop
  gnome      gnome-shell --x11
  cinnamon   cinnamon-session
  sway       headless sway, the main window on a helper Xvfb
  kde        plasmashell
  lxde       pcmanfm --desktop --profile LXDE under openbox, XDG_CURRENT_DESKTOP=LXDE
  lxde-wm    pcmanfm --desktop under openbox, no XDG_CURRENT_DESKTOP (the
             program asks the screen who draws the desktop)
  budgie     budgie-wm --x11 (it draws GNOME's background setting)
  wayland    headless sway not named to the program (only WAYLAND_DISPLAY,
             its IPC socket out of reach): the program's own swaybg on its
             background layer
  wayland-bg headless sway that runs a background client of its own (sway's
             `bg`), its IPC socket in the runtime folder but not named
             (no SWAYSOCK, no XDG_CURRENT_DESKTOP): sway itself is asked
  wayland-covered  the same with sway's IPC socket out of reach: the
             program's own swaybg goes under sway's; it reads the screen
             back and says that the desktop does not show its wallpaper (box)
  enlightenment  enlightenment_start: the program says that this desktop
             does not show its wallpaper (box), and changes nothing
  unknown    openbox and a desktop window of a program the program does not
             know over the root window: the same box
Environment: SB_DESK_OUT (failures' screenshots and logs), SB_DESK_EXE,
SB_NO_BUILD=1 (do not rebuild), SB_DESK_WAIT (seconds a step may take to
show, default 15).
EOF
}
chosen=()
for a in "$@"; do
  case $a in
    -h | --help) usage; exit 0 ;;
    *)
      if [[ " ${desktops[*]} " == *" $a "* ]]; then chosen+=("$a"); else
        echo "Unknown desktop: $a" >&2; usage >&2; exit 2
      fi ;;
  esac
done
((${#chosen[@]})) || chosen=("${desktops[@]}")

started=$(date +%s%N)
elapsed() { # since a date +%s%N value: seconds with one decimal
  local ns=$(($(date +%s%N) - $1))
  printf '%d.%d' $((ns / 1000000000)) $((ns / 100000000 % 10))
}

out=${SB_DESK_OUT:-$root/build/desktop-tests}
rm -rf "$out"
mkdir -p "$out"
results=$out/results.tsv
: >"$results"

# Everything a desktop needs comes from the package list; a desktop that
# cannot be installed fails every step.
t=$(date +%s%N)
if ! SB_PACKAGES=scripts/packages-desktops.txt SB_NO_BUILD=1 bash scripts/setup.sh </dev/null >"$out/install.log" 2>&1; then
  tail -n 20 "$out/install.log"
  echo "FAIL the desktops' packages could not be installed (log: $out/install.log)"
  exit 1
fi
echo "packages ready in $(elapsed "$t") s"

exe=${SB_DESK_EXE:-$root/build/ShuffleBackdrop}
if [ "${SB_NO_BUILD:-}" != 1 ] && [ -z "${SB_DESK_EXE:-}" ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --parallel 2 --target ShuffleBackdrop >"$out/build.log" 2>&1 ||
    { tail -n 30 "$out/build.log"; echo "FAIL the program does not build"; exit 1; }
fi
[ -x "$exe" ] || { echo "FAIL $exe is missing"; exit 1; }

py=/usr/bin/python3 # Debian's, with python3-xlib
probe() { "$py" "$root/tests/desktops/probe.py" "$@"; }

# One folder for this run, readable by the user sway runs as.
run=$(mktemp -d /tmp/sb-desk.XXXXXX)
chmod 755 "$run"
# Every process started here carries this mark: the last sweep ends those
# that escaped their process group, by process id.
mark=sb-desk-$$-$RANDOM
sweep() {
  local f p
  for f in $(grep -lszx "SB_DESK_RUN=$mark" /proc/[0-9]*/environ); do
    p=${f#/proc/}
    p=${p%/environ}
    [ "$p" = $$ ] || kill -9 "$p" 2>/dev/null
  done
  return 0
}
cleanup() {
  sweep
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! probe selftest "$run" >"$out/selftest.log" 2>&1; then
  cat "$out/selftest.log"
  echo "FAIL the pixel probes cannot tell the display modes apart"
  exit 1
fi

# ---- the pictures ------------------------------------------------------------------
# One picture per theme folder, so that a logon start's random pick is that
# picture. Colours far from each other and from the desktops' own colours.
declare -A colour=(
  [rouge]='#d02020' [bleu]='#2030f0' [vert]='#a0e000' [rose]='#ff80c0'
  [defaut]='#8040c0' [marron]='#a06020' [lavande]='#a0a0ff'
)
pattern_colours='#f07820,#d030d0,#e0d020' # as in probe.py
pics=$run/pics
for name in rouge bleu rose defaut; do
  mkdir -p "$pics/$name"
  convert -size 800x600 "xc:${colour[$name]}" -quality 92 "$pics/$name/$name.jpg"
done
mkdir -p "$pics/vert" "$pics/motif" "$pics/motif-bmp"
convert -size 800x600 "xc:${colour[vert]}" -type TrueColor BMP3:"$pics/vert/vert.bmp"
probe make-pattern "$pics/motif/motif.jpg"
probe make-pattern "$pics/motif-bmp/motif.bmp"
# Folders whose names a shell would act on. The command's own path has
# slashes, so each name spans a few folders.
special_jpg="$run/dossier l'été \$(touch $run/pwned-jpg)"
special_bmp="$run/dossier l'été \$(touch $run/pwned-bmp)"
special_app="$run/appli l'été \$(touch $run/pwned-app)"
mkdir -p "$special_jpg" "$special_bmp"
convert -size 800x600 "xc:${colour[marron]}" -quality 92 "$special_jpg/marron d'été.jpg"
convert -size 800x600 "xc:${colour[lavande]}" -type TrueColor BMP3:"$special_bmp/lavande d'été.bmp"

# ---- the steps, the same on every desktop ------------------------------------------
# id | what | how | picture folder | OptionAffich (0 centre, 1 stretch, 2 tile, 3 fill, 4 fit)
steps=(
  "1|a JPEG, stretched|winrun|rouge|1"
  "2|a JPEG of another colour|winrun|bleu|1"
  "3|a BMP|winrun|vert|1"
  "4|a JPEG again|winrun|rose|1"
  "5a|the 2:1 picture stretched|winrun|motif|1"
  "5b|the 2:1 picture centred|winrun|motif|0"
  "5c|the 2:1 picture tiled|winrun|motif|2"
  "5d|the 2:1 picture filling (cover)|winrun|motif|3"
  "5e|the 2:1 picture fitted|winrun|motif|4"
  "6|the default wallpaper (main window)|default|defaut|1"
  "7|removal (main window)|remove|-|1"
  "8a|a JPEG, theme and program in folders named with ' é \$(…)|special|jpg|1"
  "8b|a BMP in a folder named with ' é \$(…)|special|bmp|1"
  "9a|main window: the JPEG picked in the list, Centrer|ui|motif|0"
  "9b|main window: a BMP picked in the list, Mosaïque|ui|motif-bmp|2"
)
mode_names=(center stretch tile fill fit)
caption="Gestion de fonds d'écran Ombrelune 1.3 - Essai"

now_ms() { date +%s%3N; }
# Runs a check until it succeeds or time is up; its last output in $polled.
polled=""
poll() { # seconds, command...
  local end=$(($(now_ms) + $1 * 1000))
  shift
  while :; do
    polled=$("$@" 2>&1) && return 0
    (($(now_ms) >= end)) && return 1
    sleep 0.3
  done
}

# ---- one desktop: everything below runs in a subshell ------------------------------
pgroups=()
spawn() { # name, command...: in its own process group, output to name.log
  local name=$1
  shift
  SB_DESK_RUN=$mark setsid "$@" >"$W/$name.log" 2>&1 </dev/null &
  pgroups+=($!)
}
stop_desktop() {
  local g
  for ((g = ${#pgroups[@]} - 1; g >= 0; g--)); do kill -TERM -- "-${pgroups[g]}" 2>/dev/null; done
  sleep 0.5
  for g in "${pgroups[@]}"; do kill -KILL -- "-$g" 2>/dev/null; done
  sweep
}

start_x() { # Xvfb options...: sets DISPLAY
  SB_DESK_RUN=$mark SB_XVFB_WRAP=setsid sb_start_xvfb "$W/display" "$W/xvfb.log" "$@" || return 1
  pgroups+=("$SB_XVFB_PID")
  poll 20 xdpyinfo >/dev/null
}
start_bus() { # socket name, variable to export
  SB_DESK_RUN=$mark setsid dbus-daemon --session --nofork --address="unix:path=$W/$1" \
    >"$W/$1.log" 2>&1 </dev/null &
  pgroups+=($!)
  poll 20 test -S "$W/$1" || return 1
  export "$2=unix:path=$W/$1"
}
has_window() { # class, on $DISPLAY
  [ -n "$(xdotool search --onlyvisible --class "$1" 2>/dev/null | head -n1)" ]
}

# What each desktop needs; sets app_env (the program's environment),
# monitors, excluded (screen areas the desktop draws over), shoot (how to
# take a screenshot) and app_display (where the main window shows).
monitors=1024x768+0+0
excluded=()
app_env=()
app_display=""
late_start=""
shoot() { import -display "$DISPLAY" -window root "$1" 2>>"$W/import.log"; }

setup_x11() {
  start_x -screen 0 1024x768x24 || return 1
  spawn openbox openbox --sm-disable
  poll 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || return 1
  app_env=(-u XDG_CURRENT_DESKTOP)
}
setup_x11-dual() {
  # Xvfb's +xinerama with two -screen options reports both heads at 0,0 on a
  # 1024x768 root; one wide screen cut into two RandR monitors is reported
  # right by both RandR and Xinerama.
  start_x -screen 0 1824x768x24 || return 1
  xrandr --setmonitor left 1024/271x768/203+0+0 screen >/dev/null &&
    xrandr --setmonitor right 800/212x600/159+1024+0 none >/dev/null || return 1
  monitors=1024x768+0+0,800x600+1024+0
  spawn openbox openbox --sm-disable
  poll 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || return 1
  app_env=(-u XDG_CURRENT_DESKTOP)
}
setup_xfce() {
  start_x -screen 0 1024x768x24 && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  # Without a window manager xfdesktop leaves its window at 200x200 and
  # unpainted until the backdrop changes; openbox stands in for xfwm4.
  spawn openbox openbox --sm-disable
  poll 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || return 1
  # No desktop icons over the probes; this also starts xfconfd.
  xfconf-query -c xfce4-desktop -p /desktop-icons/style -n -t int -s 0 || return 1
  app_env=(XDG_CURRENT_DESKTOP=XFCE)
  # xfdesktop starts after the first change: the program must manage
  # without the entries xfdesktop leaves behind.
  late_start=start_xfdesktop
}
start_xfdesktop() {
  spawn xfdesktop xfdesktop --disable-wm-check
  poll 30 bash -c 'xprop -root XFCE_DESKTOP_WINDOW | grep -q "window id"'
}
setup_lxqt() {
  start_x -screen 0 1024x768x24 && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  # As an LXQt session starts it, with its profile's defaults less the
  # desktop's shortcut icons, which would cover probes.
  mkdir -p "$XDG_CONFIG_HOME/pcmanfm-qt/lxqt"
  sed 's/^DesktopShortcuts=.*/DesktopShortcuts=/' /usr/share/pcmanfm-qt/lxqt/settings.conf \
    >"$XDG_CONFIG_HOME/pcmanfm-qt/lxqt/settings.conf" || return 1
  spawn pcmanfm-qt pcmanfm-qt --desktop --profile=lxqt
  poll 30 has_window pcmanfm-qt || return 1
  app_env=(XDG_CURRENT_DESKTOP=LXQt)
}
setup_mate() {
  start_x -screen 0 1024x768x24 && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  local k
  for k in computer-icon-visible home-icon-visible network-icon-visible trash-icon-visible volumes-visible; do
    gsettings set org.mate.caja.desktop "$k" false || return 1
  done
  spawn caja caja --force-desktop --no-default-window
  poll 30 has_window caja || return 1
  app_env=(XDG_CURRENT_DESKTOP=MATE)
}
setup_gnome() {
  start_x -screen 0 1024x768x24 +extension GLX || return 1
  # gnome-shell needs a system bus that answers, even an empty one.
  start_bus sysbus DBUS_SYSTEM_BUS_ADDRESS && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11
  # Its first notice ("Screen Lock disabled") would cover probes.
  gsettings set org.gnome.desktop.notifications show-banners false || return 1
  spawn gnome-shell gnome-shell --x11 --replace
  poll 60 grep -q "GNOME Shell started" "$W/gnome-shell.log" || return 1
  sleep 1
  xdotool key Escape # it starts in the overview
  excluded=(--exclude 0,0,1024,40) # the top bar
  app_env=(XDG_CURRENT_DESKTOP=GNOME)
  # Set by hand with gsettings, a tiled picture shows the same way.
  known[5c]="GNOME Shell 43 draws 'wallpaper' as one magnified tile, not tiles from the corner"
  known[9b]=${known[5c]}
}
setup_cinnamon() {
  start_x -screen 0 1024x768x24 +extension GLX || return 1
  start_bus sysbus DBUS_SYSTEM_BUS_ADDRESS && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  export XDG_CURRENT_DESKTOP=X-Cinnamon XDG_SESSION_TYPE=x11
  # The session manager, not cinnamon alone: csd-background draws the picture.
  spawn cinnamon-session cinnamon-session --session cinnamon
  poll 90 grep -q "Cinnamon took" "$W/cinnamon-session.log" || return 1
  excluded=(--exclude 0,720,1024,48) # the panel
  app_env=(XDG_CURRENT_DESKTOP=X-Cinnamon)
}
setup_sway() {
  # sway refuses to run as root: it runs as nobody in its own folders.
  mkdir -p "$W/srt" "$W/shome"
  chown nobody:nogroup "$W/srt" "$W/shome"
  chmod 700 "$W/srt"
  echo 'output HEADLESS-1 resolution 1024x768 bg #303030 solid_color' >"$W/sway.conf"
  SB_DESK_RUN=$mark setsid env -i PATH="$PATH" HOME="$W/shome" XDG_RUNTIME_DIR="$W/srt" SB_DESK_RUN=$mark \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$W/sway.conf" >"$W/sway.log" 2>&1 </dev/null &
  pgroups+=($!)
  poll 30 bash -c 'ls "$1"/sway-ipc.*.sock' _ "$W/srt" >/dev/null || return 1
  local sock
  sock=$(ls "$W"/srt/sway-ipc.*.sock | head -n1)
  poll 30 test -S "$W/srt/wayland-1" || return 1
  # The main window needs an X server: a helper one, beside sway.
  start_x -screen 0 1024x768x24 || return 1
  app_display=$DISPLAY
  unset DISPLAY
  app_env=(XDG_CURRENT_DESKTOP=sway "SWAYSOCK=$sock" "DISPLAY=$app_display")
  shoot() { XDG_RUNTIME_DIR="$W/srt" WAYLAND_DISPLAY=wayland-1 grim "$1" 2>>"$W/grim.log"; }
}
setup_kde() {
  start_x -screen 0 1024x768x24 || return 1
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
  # The bus hands DISPLAY to the daemons it starts (kactivitymanagerd).
  start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  spawn plasmashell plasmashell
  poll 60 grep -q "org.kde.image" "$XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc" || return 1
  # The default panel would cover the bottom probes.
  poll 30 plasma_script 'var p = panels(); for (var i = 0; i < p.length; i++) p[i].remove();' || return 1
  app_env=(XDG_CURRENT_DESKTOP=KDE)
  stored_wait=15
  tile=tile@center # Plasma lays its tiles around a centred one
}
plasma_script() {
  dbus-send --session --print-reply --dest=org.kde.plasmashell /PlasmaShell \
    org.kde.PlasmaShell.evaluateScript "string:$1" >/dev/null
}

start_openbox() {
  spawn openbox openbox --sm-disable
  poll 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}
start_pcmanfm() { # profile
  # No shortcut icons over the probes: an empty desktop folder.
  mkdir -p "$HOME/Desktop"
  spawn pcmanfm pcmanfm --desktop --profile "$1"
  poll 30 has_window pcmanfm
}
setup_lxde() {
  start_x -screen 0 1024x768x24 && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  start_openbox && start_pcmanfm LXDE || return 1
  pcmanfm_profile=LXDE
  app_env=(XDG_CURRENT_DESKTOP=LXDE)
}
setup_lxde-wm() {
  # A session started by hand: a window manager and pcmanfm's desktop,
  # nothing that names the desktop to the program.
  start_x -screen 0 1024x768x24 && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  start_openbox && start_pcmanfm default || return 1
  pcmanfm_profile=default
  app_env=(-u XDG_CURRENT_DESKTOP)
}
setup_budgie() {
  start_x -screen 0 1024x768x24 +extension GLX || return 1
  start_bus sysbus DBUS_SYSTEM_BUS_ADDRESS && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  export XDG_CURRENT_DESKTOP=Budgie:GNOME XDG_SESSION_TYPE=x11
  spawn budgie-wm budgie-wm --x11 --replace
  poll 60 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || return 1
  app_env=(XDG_CURRENT_DESKTOP=Budgie:GNOME)
  # Its background is mutter's, as GNOME Shell's.
  known[5c]="budgie-wm 10.7 draws 'wallpaper' as one magnified tile, not tiles from the corner"
  known[9b]=${known[5c]}
}
setup_wayland() {
  # sway again, but the program is told nothing but the Wayland socket: it
  # must find the background layer itself. No background of sway's own.
  mkdir -p "$W/srt" "$W/shome"
  chown nobody:nogroup "$W/srt" "$W/shome"
  chmod 700 "$W/srt"
  # Two outputs side by side: the picture must be on each.
  printf '%s\n' 'output HEADLESS-1 resolution 1024x768 position 0 0' \
    'output HEADLESS-2 resolution 800x600 position 1024 0' 'swaybg_command -' >"$W/sway.conf"
  monitors=1024x768+0+0,800x600+1024+0
  tile=tile@monitor # swaybg tiles each output from its own corner
  # Its IPC socket outside any runtime folder: a compositor that cannot be
  # asked, as labwc or river.
  SB_DESK_RUN=$mark setsid env -i PATH="$PATH" HOME="$W/shome" XDG_RUNTIME_DIR="$W/srt" SB_DESK_RUN=$mark \
    SWAYSOCK="$W/shome/ipc.sock" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$W/sway.conf" >"$W/sway.log" 2>&1 </dev/null &
  pgroups+=($!)
  poll 30 test -S "$W/srt/wayland-1" || return 1
  start_x -screen 0 1024x768x24 || return 1
  app_display=$DISPLAY
  unset DISPLAY
  # The main window on a helper X server, as under XWayland.
  app_env=(-u XDG_CURRENT_DESKTOP -u SWAYSOCK "WAYLAND_DISPLAY=$W/srt/wayland-1" "DISPLAY=$app_display")
  stored_as=sway
  shoot() { XDG_RUNTIME_DIR="$W/srt" WAYLAND_DISPLAY=wayland-1 grim "$1" 2>>"$W/grim.log"; }
}
marked_swaybg() { # a swaybg of this run is up
  local f p
  for f in $(grep -lszx "SB_DESK_RUN=$mark" /proc/[0-9]*/environ); do
    p=${f#/proc/}
    p=${p%/environ}
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = swaybg ] && return 0
  done
  return 1
}
setup_wayland-bg() {
  # sway runs its own swaybg (its `bg`), as real sessions start a background
  # client of their own; a second one of ours would be drawn under it. The
  # program shares sway's runtime folder, as in a real session, where sway's
  # IPC socket lies, but is not told about it.
  mkdir -p "$W/srt" "$W/shome"
  chown nobody:nogroup "$W/srt" "$W/shome"
  chmod 700 "$W/srt"
  echo 'output HEADLESS-1 resolution 1024x768 bg #333333 solid_color' >"$W/sway.conf"
  local hidden=()
  [ "${1:-}" = covered ] && hidden=(SWAYSOCK="$W/shome/ipc.sock")
  SB_DESK_RUN=$mark setsid env -i PATH="$PATH" HOME="$W/shome" XDG_RUNTIME_DIR="$W/srt" SB_DESK_RUN=$mark "${hidden[@]}" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$W/sway.conf" >"$W/sway.log" 2>&1 </dev/null &
  pgroups+=($!)
  [ "${1:-}" = covered ] || poll 30 bash -c 'ls "$1"/sway-ipc.*.sock' _ "$W/srt" >/dev/null || return 1
  poll 30 test -S "$W/srt/wayland-1" || return 1
  # sway's own background is up before the program comes.
  poll 30 marked_swaybg || return 1
  start_x -screen 0 1024x768x24 || return 1
  app_display=$DISPLAY
  unset DISPLAY
  app_env=(-u XDG_CURRENT_DESKTOP -u SWAYSOCK "XDG_RUNTIME_DIR=$W/srt" WAYLAND_DISPLAY=wayland-1 "DISPLAY=$app_display")
  stored_as=sway
  shoot() { XDG_RUNTIME_DIR="$W/srt" WAYLAND_DISPLAY=wayland-1 grim "$1" 2>>"$W/grim.log"; }
}
setup_wayland-covered() {
  setup_wayland-bg covered || return 1
  stored_as=""
  box=1
}
setup_unknown() {
  start_x -screen 0 1024x768x24 || return 1
  start_openbox || return 1
  spawn fond "$py" "$root/tests/desktops/desktopwindow.py" '#305070'
  poll 20 has_window Fond-inconnu || return 1
  app_env=(-u XDG_CURRENT_DESKTOP)
  box=1
}
setup_enlightenment() {
  start_x -screen 0 1024x768x24 && start_bus bus DBUS_SESSION_BUS_ADDRESS || return 1
  # Its first start opens a set-up wizard drawn over every window; the
  # profile the wizard leaves behind ("standard") starts without it.
  mkdir -p "$HOME/.e/e/config"
  cp -r /usr/share/enlightenment/data/config/standard "$HOME/.e/e/config/" || return 1
  export E_CONF_PROFILE=standard
  spawn enlightenment enlightenment_start
  poll 60 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || return 1
  # Without acpid, where /proc/acpi exists, it opens a dialog in the middle
  # of the screen once its modules are loaded (late on a busy machine),
  # which would hide the program's box; its shelf is left out of the probes.
  if [ -e /proc/acpi ] && poll 90 bash -c 'xdotool search --onlyvisible --name "^ACPI Error$" | grep .'; then
    xdotool windowclose "$(head -n1 <<<"$polled")" 2>/dev/null
    poll 20 bash -c '! xdotool search --onlyvisible --name "^ACPI Error$" | grep -q .' || return 1
  fi
  excluded=(--exclude 0,720,1024,48)
  app_env=(-u XDG_CURRENT_DESKTOP)
  box=1
}

# ---- the program -------------------------------------------------------------------
write_ini() { # folder, theme folder, OptionAffich, logon start (1/0)
  local general
  general=$(printf '[General]\nnom=Essai\nWinStartupActivate=%s\nAutoClose=1\nAntiRepetitionActivate=0\nOptionAffich=%s\nPPDefaut=%s\n' \
    "$4" "$3" "$pics/defaut/defaut.jpg")
  # Windows-1252 with CR LF, as the program itself writes it.
  printf '%s\n\n[Essai]\nRep0=%s\n' "$general" "$2" | iconv -f UTF-8 -t WINDOWS-1252 | sed 's/$/\r/' >"$1/ShuffleBackdrop.ini"
}
winrun() { # folder: a logon start that changes once and ends
  (cd "$1" && exec env "${app_env[@]}" SB_DESK_RUN="$mark" timeout -k 5 30 ./ShuffleBackdrop /WinRun) >>"$W/program.log" 2>&1 </dev/null
  local rc=$?
  [ $rc = 0 ] || { echo "the logon start ended with status $rc"; return 1; }
}

# The main window: widgets sit at fixed places in its 751x539 client area,
# at the bottom of the window, under the menu bar.
ui_pid="" ox=0 oy=0
on_app_display() { DISPLAY=${app_display:-$DISPLAY} "$@"; }
window_ready() {
  local win geo
  win=$(on_app_display xdotool search --onlyvisible --name "^${caption//./\\.}\$" 2>/dev/null | head -n1)
  [ -n "$win" ] || return 1
  geo=$(on_app_display xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y + h - 539 }')
  # Painted: the promotion panel's own green at 272,72 in the client area.
  set -- $geo
  on_app_display import -window root -crop "1x1+$(($1 + 280))+$(($2 + 80))" -depth 8 txt:- 2>/dev/null | grep -qi '#C0DCC0' || return 1
  echo "$geo"
}
# These two set $act to what went wrong.
ui_open() { # folder
  (cd "$1" && exec env "${app_env[@]}" SB_DESK_RUN="$mark" ./ShuffleBackdrop) >>"$W/program.log" 2>&1 </dev/null &
  ui_pid=$!
  # A compositing window manager on a busy machine may take a while.
  if ! poll 60 window_ready; then
    act="the main window did not appear"
    kill "$ui_pid" 2>/dev/null
    return 1
  fi
  read -r ox oy <<<"$polled"
}
ui_click() { # x y in the client area
  on_app_display xdotool mousemove --sync $((ox + $1)) $((oy + $2)) click 1
  sleep 0.3
}
ui_quit() {
  ui_click 212 520 # "&Quitter"
  if ! poll 20 bash -c '! kill -0 "$1" 2>/dev/null' _ "$ui_pid"; then
    kill "$ui_pid" 2>/dev/null
    act="\"Quitter\" did not end the program"
    return 1
  fi
  wait "$ui_pid" 2>/dev/null
  return 0
}

# Where the program cannot make the picture visible it says so in a box
# (once per run) and hands nothing to anyone. Its text is not readable from
# outside: the first box of each desktop is kept as a picture.
box_window() { on_app_display xdotool search --onlyvisible --name '^ShuffleBackdrop$' 2>/dev/null | head -n1 | grep .; }
box_answer() { # adds to $act what went wrong
  local win
  if ! poll 30 box_window; then
    act+="${act:+; }no box was shown"
    return 1
  fi
  win=$polled
  [ -f "$out/$desk-box.png" ] || on_app_display import -window "$win" "$out/$desk-box.png" 2>>"$W/import.log"
  on_app_display timeout 10 xdotool windowactivate --sync "$win" >/dev/null 2>&1 ||
    on_app_display timeout 10 xdotool windowfocus --sync "$win" >/dev/null 2>&1
  on_app_display xdotool key --clearmodifiers Return
  poll 10 bash -c '! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable' _ "$win" ||
    act+="${act:+; }the box did not close"
}
winrun_box() { # folder: a logon start that says the desktop does not show it
  (cd "$1" && exec env "${app_env[@]}" SB_DESK_RUN="$mark" timeout -k 5 60 ./ShuffleBackdrop /WinRun) >>"$W/program.log" 2>&1 </dev/null &
  local pid=$! rc
  box_answer
  wait "$pid"
  rc=$?
  [ $rc = 0 ] || act+="${act:+; }the logon start ended with status $rc"
}
# Nothing handed: no link made for a desktop, no swaybg, the root pixmap
# left as the desktop had it.
nothing_handed() {
  local f
  f=$(ls "$XDG_DATA_HOME/ShuffleBackdrop" 2>/dev/null | tr '\n' ' ')
  [ -z "$f" ] || { echo "links were made: $f"; return 1; }
  [ "$(root_pixmap_id)" = "$root_before" ] || { echo "the root pixmap changed"; return 1; }
  echo "nothing handed to the desktop"
}
root_pixmap_id() { on_app_display xprop -root _XROOTPMAP_ID 2>/dev/null; }

# ---- checks ------------------------------------------------------------------------
check_screen() { # expectation
  shoot "$W/shot.png" || { echo "no screenshot"; return 1; }
  probe screen "$W/shot.png" --monitors "$monitors" "${excluded[@]}" "$1"
}
check_stored() { # expectation, mode, previous path
  local o rc p
  if [[ $desk == x11* ]]; then
    o=$(probe rootpixmap "$W/pixmap.ppm")
    rc=$?
    echo "path=${o#pixmap=}"
    if [ $rc = 3 ]; then
      [[ $1 == absent:* ]] && { echo "no root pixmap"; return 0; }
      echo "no _XROOTPMAP_ID"
      return 1
    fi
    [ $rc = 0 ] || { echo "$o"; return 1; }
    echo -n "root pixmap: "
    probe screen "$W/pixmap.ppm" --monitors "$monitors" "$1"
    return
  fi
  ((box)) && { nothing_handed; return; }
  # The mark tells this run's swaybg from any other.
  o=$(SB_DESK_RUN=$mark SB_PCMANFM_PROFILE=$pcmanfm_profile probe stored "${stored_as:-$desk}" "$1" --mode "$2")
  rc=$?
  p=$(sed -n '1s/^path=//p' <<<"$o")
  if [ $rc = 0 ] && [[ $1 != absent:* ]] && [ -n "$3" ] && [ "$p" = "$3" ]; then
    # A desktop may skip a path it shows already, file changed or not.
    printf 'path=%s\nthe desktop was handed the same path as before (%s)\n' "$p" "$p"
    return 1
  fi
  echo "$o"
  return $rc
}

record() { # step, PASS/FAIL/KNOWN, what, details
  printf '%s\t%s\t%s\t%s\n' "$desk" "$1" "$2" "$4" >>"$results"
  if [ "$2" = PASS ]; then
    printf 'PASS  %-9s %-3s %s\n' "$desk" "$1" "$3"
  else
    printf '%-5s %-9s %-3s %s\n       %s\n' "$2" "$desk" "$1" "$3" "$4"
  fi
}

run_desktop() {
  desk=$1
  W=$run/$desk
  mkdir -p "$W"/{home,cfg,cache,data,rt,app}
  chmod 700 "$W/rt"
  export HOME=$W/home XDG_CONFIG_HOME=$W/cfg XDG_CACHE_HOME=$W/cache XDG_DATA_HOME=$W/data XDG_RUNTIME_DIR=$W/rt
  export LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
  unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_SESSION_DESKTOP DESKTOP_SESSION SESSION_MANAGER WAYLAND_DISPLAY SWAYSOCK \
    DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS KDE_FULL_SESSION
  trap stop_desktop EXIT
  cp "$exe" "$W/app/ShuffleBackdrop"
  rm -rf "$special_app"
  mkdir -p "$special_app"
  cp "$exe" "$special_app/ShuffleBackdrop"
  rm -f "$run"/pwned-*

  local line id what how pic opt t reason prev="" first=1 wait=${SB_DESK_WAIT:-15} links="" stored_wait=3 tile=tile box=0 stored_as="" pcmanfm_profile="" root_before=""
  local -A known=() # step -> how the desktop itself draws it otherwise
  if ! "setup_$desk"; then
    for line in "${steps[@]}"; do
      IFS='|' read -r id what _ <<<"$line"
      record "$id" FAIL "$what" "the desktop did not start (logs in $out/$desk)"
    done
    cp -r "$W" "$out/$desk" 2>/dev/null
    rm -rf "$out/$desk/app" "$out/$desk/home"
    return
  fi
  local used=$pattern_colours
  root_before=$(root_pixmap_id)
  local every=$pattern_colours c
  for c in "${colour[@]}"; do every+=",$c"; done
  for line in "${steps[@]}"; do
    IFS='|' read -r id what how pic opt <<<"$line"
    t=$(date +%s%N)
    local app=$W/app folder=$pics/$pic expect mode=${mode_names[$opt]} act=""
    case $how in
      winrun | default | ui) ;;
      special) app=$special_app folder=$special_jpg && [ "$pic" = bmp ] && folder=$special_bmp ;;
    esac
    case $pic in
      motif | motif-bmp) expect=pattern:$mode && [ "$mode" = tile ] && expect=pattern:$tile ;;
      jpg) expect=uniform:${colour[marron]} ;;
      bmp) expect=uniform:${colour[lavande]} ;;
      -) expect=absent:$used ;;
      *) expect=uniform:${colour[$pic]} ;;
    esac
    [[ $expect == uniform:* ]] && used+=",${expect#uniform:}"
    ((box)) && expect=absent:$every

    case $how in
      winrun | special)
        write_ini "$app" "$folder" "$opt" 1
        if ((box)); then winrun_box "$app"; else act=$(winrun "$app"); fi ;;
      default | remove)
        write_ini "$app" "$pics/rouge" "$opt" 0
        if ui_open "$app"; then
          if [ $how = default ]; then ui_click 680 88; else ui_click 632 88; fi
          ((box)) && box_answer
          ui_quit
        fi ;;
      ui)
        write_ini "$app" "$folder" 1 0
        if ui_open "$app"; then
          ui_click 60 154 # the list's only line
          if [ "$opt" = 0 ]; then ui_click 30 88; else ui_click 150 88; fi # Centrer, Mosaïque
          ui_click 92 476 # "Mettre l'image en fond d'écran"
          if ((box)); then
            box_answer
            # Said once per run: a second change shows no box, which
            # would keep "Quitter" from ending the program. (Elsewhere on
            # the button: xdotool waits for a move to where the pointer is.)
            ui_click 100 478
          fi
          ui_quit
        fi ;;
    esac
    if ((first)) && [ -n "$late_start" ]; then
      "$late_start" || act+="${act:+; }the desktop's drawing process did not start"
    fi

    local limit=$wait
    ((first)) && limit=$((wait * 3)) # the desktop may still be settling
    first=0
    reason=""
    [ -n "$act" ] && reason="$act; "
    local screen_failed=0
    poll "$limit" check_screen "$expect" || { reason+="screen: $polled; "; screen_failed=1; }
    local screen_out=$polled
    cp "$W/shot.png" "$W/last-shot.png" 2>/dev/null
    # Desktops store the setting before they draw, or after the screen has
    # been wrong for long enough; Plasma writes its file a while later.
    limit=$stored_wait
    [ -z "$reason" ] || limit=2
    poll "$limit" check_stored "$expect" "$mode" "$prev" || reason+="setting: $(sed 1d <<<"$polled" | tr '\n' ' '); "
    local p
    p=$(sed -n '1s/^path=//p' <<<"$polled")
    if [[ $expect != absent:* ]]; then
      prev=$p
      # Links handed to the desktop live in one folder of the program's own.
      case $p in "$XDG_CACHE_HOME"/* | "$XDG_DATA_HOME"/*) links=$(dirname "$p") ;; esac
    fi
    if [ "$how" = special ]; then
      local pw
      pw=$(ls "$run"/pwned-* 2>/dev/null)
      [ -z "$pw" ] || reason+="a command in the folder name ran ($(basename -a $pw | tr '\n' ' ')); "
    fi
    if [ -z "$reason" ]; then
      record "$id" PASS "$what ($(elapsed "$t") s)" "$screen_out"
    elif [ -n "${known[$id]:-}" ] && [ "$screen_failed" = 1 ] && [ "$reason" = "screen: $screen_out; " ]; then
      # The program did its part (the stored setting is right); the
      # desktop itself draws it otherwise.
      cp "$W/last-shot.png" "$out/$desk-$id.png" 2>/dev/null
      record "$id" KNOWN "$what ($(elapsed "$t") s)" "${known[$id]}: ${reason%; } [screenshot: $out/$desk-$id.png]"
    else
      cp "$W/last-shot.png" "$out/$desk-$id.png" 2>/dev/null
      record "$id" FAIL "$what ($(elapsed "$t") s)" "${reason%; } [screenshot: $out/$desk-$id.png]"
    fi
  done

  # Each change hands the desktop a new link; old ones must not pile up.
  # The program's own root setter reads the picture itself.
  local n=0 where=${links:-$XDG_CACHE_HOME/ShuffleBackdrop}
  ((box)) && where=$XDG_DATA_HOME/ShuffleBackdrop
  n=$(find "$where" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  if ((box)); then
    if [ "$n" = 0 ]; then
      record C PASS "no link made for a desktop that does not show the picture" ""
    else
      record C FAIL "no link made for a desktop that does not show the picture" "$where holds $n: $(ls "$where" | tr '\n' ' ')"
    fi
  elif [[ $desk == x11* ]] && [ -z "$links" ] && [ "$n" -le 2 ]; then
    record C PASS "no links pile up (the root setter reads the picture itself)" ""
  elif [ -n "$links" ] && [ "$n" -le 2 ]; then
    record C PASS "the folder of the links handed to the desktop holds $n file(s): ${links#"$W"/}" ""
  elif [ -z "$links" ]; then
    record C FAIL "links handed to the desktop, at most 2 kept" "the desktop was never handed a link of the program's own"
  else
    record C FAIL "links handed to the desktop, at most 2 kept" "$where holds $n: $(ls "$where" | tr '\n' ' ')"
  fi
  if awk -F'\t' -v d="$desk" '$1 == d && $3 == "FAIL"' "$results" | grep -q .; then
    mkdir -p "$out/$desk"
    cp "$W"/*.log "$out/$desk/" 2>/dev/null
    cp -r "$W/cfg" "$out/$desk/config" 2>/dev/null
  fi
}

# ---- all chosen desktops -------------------------------------------------------------
declare -A took
for d in "${chosen[@]}"; do
  echo "---- $d"
  t=$(date +%s%N)
  (run_desktop "$d")
  took[$d]=$(elapsed "$t")
  echo "---- $d took ${took[$d]} s"
  sweep
done

# ---- the summary -------------------------------------------------------------------
echo
printf '%-4s' step
for d in "${chosen[@]}"; do printf ' %-9s' "$d"; done
echo
for line in "${steps[@]}" "C|"; do
  id=${line%%|*}
  printf '%-4s' "$id"
  for d in "${chosen[@]}"; do
    r=$(awk -F'\t' -v d="$d" -v s="$id" '$1 == d && $2 == s { print $3 }' "$results")
    printf ' %-9s' "${r:-?}"
  done
  echo
done
printf '%-4s' time
for d in "${chosen[@]}"; do printf ' %-9s' "${took[$d]}s"; done
echo
failures=$(awk -F'\t' '$3 == "FAIL"' "$results" | wc -l)
known_count=$(awk -F'\t' '$3 == "KNOWN"' "$results" | wc -l)
((known_count)) && echo "KNOWN: $known_count step(s) the desktop itself draws otherwise, with a right stored setting"
echo "total $(elapsed "$started") s; $failures failure(s); screenshots of failures and logs: $out"
[ "$failures" = 0 ]

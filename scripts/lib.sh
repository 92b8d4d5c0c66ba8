# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts: the few steps several of them take.

# apt-get, waiting while another installation (an update running in the
# background, another script) holds apt's or dpkg's lock instead of failing
# at once. SB_APT_LOCK_WAIT bounds the wait in seconds (default 20 minutes);
# SB_APT_LOCK_POLL is the pause between two tries.
sb_apt_get() {
  local sudo="" limit=${SB_APT_LOCK_WAIT:-1200} pause=${SB_APT_LOCK_POLL:-5} err rc said=-1
  local start=$SECONDS
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  err=$(mktemp)
  while :; do
    rc=0
    # Its messages in English whatever the locale: the lock is told by them.
    LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@" 2>"$err" || rc=$?
    if [ "$rc" -ne 0 ] && grep -Eq 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock (the administration )?directory' "$err"; then
      local waited=$((SECONDS - start))
      if [ "$waited" -ge "$limit" ]; then
        cat "$err" >&2
        echo "apt-get: another installation still holds the package lock after ${waited} s; giving up (SB_APT_LOCK_WAIT=$limit)." >&2
        rm -f "$err"
        return "$rc"
      fi
      # A word at the start and every half minute.
      if [ $((waited / 30)) -ne "$said" ]; then
        said=$((waited / 30))
        echo "apt-get: another installation holds the package lock ($(grep -m1 -o 'held by process [0-9]* ([^)]*)' "$err" || echo 'busy')); waiting (${waited} s of at most ${limit} s)..." >&2
      fi
      sleep "$pause"
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$rc"
  done
}

# Starts Xvfb on a free display number and exports DISPLAY.
#   sb_start_xvfb NUMBER_FILE LOG_FILE [Xvfb options...]
# Sets SB_XVFB_PID. SB_XVFB_WRAP, if set, is put before Xvfb (setsid, say).
sb_start_xvfb() {
  local file=$1 log=$2
  shift 2
  rm -f "$file"
  ${SB_XVFB_WRAP:-} Xvfb -displayfd 3 -nolisten tcp -noreset "$@" 3>"$file" >"$log" 2>&1 </dev/null &
  SB_XVFB_PID=$!
  local _
  for _ in $(seq 200); do
    [ -s "$file" ] && break
    kill -0 "$SB_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$file" ]; then
    echo "Xvfb did not start; its log ($log):" >&2
    cat "$log" >&2 || true
    return 1
  fi
  export DISPLAY=":$(head -n1 "$file")"
}

# The main window's controls, read from its form at build time (no script
# holds a coordinate of its own).
#   sb_form_points FILE      loads a build folder's forms/form-points.sh
#   sb_control NAME          its click point "X Y" in the client area
#   sb_control_rect NAME     its rectangle "X Y WIDTH HEIGHT"
#   sb_client_size           the client area's "WIDTH HEIGHT"
sb_form_points() {
  [ -f "$1" ] || { echo "$1 is missing: build the program first" >&2; return 1; }
  . "$1"
}
sb_form_value() { # name, first field, count
  local v=${SB_FORM_MainWindow[$1]:-}
  [ -n "$v" ] || { echo "The main window's form has no control named $1" >&2; return 1; }
  set -- $v "$2" "$3"
  local all=("$@")
  echo "${all[@]:${all[-2]}:${all[-1]}}"
}
sb_control() { sb_form_value "$1" 0 2; }
sb_control_rect() { sb_form_value "$1" 2 4; }
sb_client_size() { sb_form_value .client 0 2; }

# ---- Screenshots -------------------------------------------------------------
# The desktop both screenshot scripts take their pictures on: a 1280 × 800
# virtual screen, openbox, and a trayer tray host at the top right, with the
# session's home, settings and runtime folders in WORK. The locale and Qt's
# own variables are the caller's, set before.
#   sb_start_shot_desktop WORK [more Xvfb options...]
# Adds the processes it starts to the caller's pids array.
sb_start_shot_desktop() {
  local work=$1
  shift
  mkdir -p "$work/config" "$work/runtime"
  chmod 700 "$work/runtime"
  sb_start_xvfb "$work/display" "$work/xvfb.log" -screen 0 1280x800x24 "$@"
  pids+=("$SB_XVFB_PID")
  unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION SESSION_MANAGER
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work QT_QPA_PLATFORM=xcb
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 1
  trayer --edge top --align right --width 6 --height 28 --transparent false --tint 0x404a5a --SetDockType true \
    >"$work/trayer.log" 2>&1 &
  pids+=($!)
  sleep 1
}

# The settings file of the screenshots' themes as the program writes it
# (Windows-1252, CR LF): "Paysages" on both folders, "Nuits claires" on the
# second.
#   sb_shot_settings FILE SEA_FOLDER HILLS_FOLDER
sb_shot_settings() {
  {
    printf '[General]\nnom=Paysages\nOptionAffich=1\nNbSecondeDefile=2\nIconeSysTray=1\n\n'
    printf '[Paysages]\nRep0=%s\nRep1=%s\n\n' "$2" "$3"
    printf '[Nuits claires]\nRep0=%s\n' "$3"
  } | iconv -f UTF-8 -t WINDOWS-1252 | sed 's/$/\r/' >"$1"
}

# A Unix path as a Windows program under Wine names it (Z:\...).
sb_wine_path() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# A quiet Wine prefix in WORK/wine (scripts/wine-prefix.sh; stop_wine ends
# it), its log WORK/wine.log, and $wine, the loader to start programs with.
#   sb_start_shot_wine WORK
sb_start_shot_wine() {
  . "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"
  start_wine_prefix "$1/wine" "$1/wine.log"
  wine=/usr/lib/wine/wine64
  [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
}

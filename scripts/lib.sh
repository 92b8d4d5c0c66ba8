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

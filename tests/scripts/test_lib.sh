#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/lib.sh: apt-get waiting for a busy package lock, and the Xvfb start.
set -uo pipefail
lib=$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib.sh
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
failures=0
ok() { echo "ok   - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }

# A stand-in apt-get that answers as apt does while another installation
# holds the lock, for the first $LOCKED calls, then succeeds (or fails on
# its own, with $OTHER_ERROR).
mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
n=$(cat "$STUB_COUNT" 2>/dev/null || echo 0)
echo $((n + 1)) >"$STUB_COUNT"
if [ "$n" -lt "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
if [ -n "${OTHER_ERROR:-}" ]; then echo "E: $OTHER_ERROR" >&2; exit 100; fi
echo "apt-get $*"
STUB
chmod +x "$work/bin/apt-get"

run_apt() { # locked-calls, wait-bound, other-error: sets rc, out, calls
  rm -f "$work/count"
  out=$(PATH="$work/bin:$PATH" STUB_COUNT="$work/count" LOCKED=$1 SB_APT_LOCK_WAIT=$2 SB_APT_LOCK_POLL=0.1 \
    OTHER_ERROR=$3 bash -c '. "$0"; sb_apt_get install -y hello' "$lib" 2>&1)
  rc=$?
  calls=$(cat "$work/count")
}

# rows: name | calls locked | bound (s) | other error | rc | calls | what the output must hold
while IFS='|' read -r name locked bound other want_rc want_calls want_text; do
  run_apt "$locked" "$bound" "$other"
  if [ "$rc" = "$want_rc" ] && { [ "$want_calls" = any ] || [ "$calls" = "$want_calls" ]; } && grep -q -- "$want_text" <<<"$out"; then
    ok "apt lock: $name"
  else
    fail "apt lock: $name (status $rc, $calls calls)"
    sed 's/^/       /' <<<"$out"
  fi
done <<'ROWS'
free at once|0|60||0|1|apt-get install -y hello
busy, then free|3|60||0|4|held by process 4242 (unattended-upgr)); waiting
busy past the bound|1000000|1||100|any|giving up
other error not retried|0|60|Unable to locate package hello|100|1|Unable to locate package hello
ROWS

# Xvfb: a free display, and a clear failure.
if command -v Xvfb >/dev/null; then
  out=$(bash -c '. "$0"; sb_start_xvfb "$1/n" "$1/log" -screen 0 320x200x24 && xdpyinfo -display "$DISPLAY" | grep -m1 dimensions; kill $SB_XVFB_PID' "$lib" "$work" 2>&1)
  grep -q '320x200 pixels' <<<"$out" && ok "Xvfb starts and DISPLAY reaches it" || { fail "Xvfb start"; echo "$out"; }
  out=$(bash -c '. "$0"; sb_start_xvfb "$1/n2" "$1/log2" -no-such-option' "$lib" "$work" 2>&1)
  rc=$?
  [ "$rc" -ne 0 ] && grep -q 'Xvfb did not start' <<<"$out" && ok "Xvfb failure reported with its log" ||
    { fail "Xvfb failure (status $rc)"; echo "$out"; }
else
  echo "skip - Xvfb is not installed"
fi

[ "$failures" -eq 0 ]

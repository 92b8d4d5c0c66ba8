# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Wine test scripts: one quiet 64-bit Wine prefix with a
# persistent server. Usage: start_wine_prefix PREFIX LOG; stop_wine at exit.
# Wine's background processes inherit our descriptors and keep them open:
# everything Wine prints goes to LOG, never into a pipe.

start_wine_prefix() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  wine_log=$2
  mkdir -p "$WINEPREFIX"
  wineserver -p >>"$wine_log" 2>&1 </dev/null || true   # 2: one already runs for this prefix
  wineboot --init >>"$wine_log" 2>&1 </dev/null || { cat "$wine_log"; exit 1; }
}

stop_wine() {
  wineserver -k >>"${wine_log:-/dev/null}" 2>&1 || true
}

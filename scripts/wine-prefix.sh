# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Wine test scripts: one quiet 64-bit Wine prefix with a
# persistent server. Usage: start_wine_prefix PREFIX LOG; stop_wine at exit.
# Wine's background processes inherit our descriptors and keep them open:
# everything Wine prints goes to LOG, never into a pipe.

start_wine_prefix() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  # winemenubuilder would copy the Start menu shortcuts an installer makes
  # into the host's own menus.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEARCH=win64
  wine_log=$2
  mkdir -p "$WINEPREFIX"
  wineserver -p >>"$wine_log" 2>&1 </dev/null || true   # 2: one already runs for this prefix
  wineboot --init >>"$wine_log" 2>&1 </dev/null || { cat "$wine_log"; exit 1; }
  # Debian's Wine does not look for its own fonts (fonts-wine) where that
  # package puts them: without them in the prefix there is no Tahoma, the
  # face behind "MS Shell Dlg", and Qt falls back to a serif family.
  local fonts=/usr/share/wine/fonts
  if compgen -G "$fonts/*.ttf" >/dev/null; then
    ln -sf "$fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

stop_wine() {
  wineserver -k >>"${wine_log:-/dev/null}" 2>&1 || true
}

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
SB_WERROR=1 bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/sb-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"

ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)"

# The windows as assistive tools and keyboard users meet them, through the
# accessibility bus on a virtual display.
bash scripts/a11y-tests.sh

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
bash scripts/asan-tests.sh

# Each fuzzer for a minute.
bash scripts/fuzz.sh 1

# The Debian package: build, unpack, validate launcher and metainfo, start it
# installed read-only.
bash scripts/package.sh

# The wallpaper on the real desktops (plain X11 on one and two monitors,
# XFCE, LXQt, MATE, GNOME, Cinnamon, sway, Plasma, LXDE with and without its
# name, Budgie, an unnamed Wayland compositor), checked on screen; and the
# box where nothing would show (Enlightenment, an unknown desktop window).
bash scripts/desktop-tests.sh

# The Win32 layer, cross-built and run under Wine.
bash scripts/wine-tests.sh

# The whole program built for Windows (Qt cross-built once into a cache),
# then driven under Wine as a user would.
bash scripts/windows-build.sh
bash scripts/windows-tests.sh

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Qt for Windows is cross-built once (30 to 55 minutes from nothing, then
# cached), then the picture libraries (cached the same way), and they need
# nothing else the tests install: their packages first, then they build one
# after the other behind everything below at the lowest priority, in the
# same scheduling group, so the tests keep the processors they need.
bash scripts/windows-image-deps.sh --prepare
deps_log=$(mktemp /tmp/sb-windows-deps.XXXXXX)
set -m
nice -n 19 ionice -c 2 -n 7 bash -c 'bash scripts/windows-deps.sh && bash scripts/windows-image-deps.sh' >"$deps_log" 2>&1 &
deps_pid=$!
set +m
trap 'kill -- -"$deps_pid" 2>/dev/null || true' EXIT

# Every other package in one apt-get call, while Qt builds.
SB_PACKAGES="scripts/packages.txt scripts/packages-a11y.txt scripts/packages-desktops.txt
  scripts/packages-windows.txt scripts/packages-windows-tests.txt" SB_NO_BUILD=1 bash scripts/setup.sh </dev/null
SB_WERROR=1 bash scripts/setup.sh

# Every C++ file laid out as .clang-format says.
bash scripts/format-check.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/sb-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"

ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)"

# The windows as assistive tools and keyboard users meet them, through the
# accessibility bus on a virtual display.
bash scripts/a11y-tests.sh

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
bash scripts/asan-tests.sh

# The tests that run work on threads of their own, with ThreadSanitizer.
bash scripts/tsan-tests.sh

# Each fuzzer for a minute.
bash scripts/fuzz.sh 1

# The Debian package: build, unpack, validate launcher and metainfo, start it
# installed read-only.
bash scripts/package.sh

# The wallpaper on the real desktops (plain X11 on one and two monitors,
# XFCE, LXQt, MATE, GNOME, Cinnamon, sway, Plasma, GNOME's and Plasma's
# Wayland sessions, LXDE with and without its name, Budgie, an unnamed
# Wayland compositor), checked on screen; and the box where nothing would
# show (Enlightenment, an unknown desktop window).
bash scripts/desktop-tests.sh

# The Win32 layer, cross-built and run under Wine.
bash scripts/wine-tests.sh

# The whole program built for Windows, once the Qt and the picture
# libraries started above are there, then driven under Wine as a user would.
echo "Waiting for the Windows Qt and picture libraries' build (log: $deps_log)..."
if ! wait "$deps_pid"; then
  cat "$deps_log" >&2
  echo "The Windows Qt or picture libraries' build failed." >&2
  exit 1
fi
trap - EXIT
tail -n 3 "$deps_log"
# The picture libraries' own tests under Wine.
SB_WINDOWS_IMAGE_LIBS=$(tail -n1 "$deps_log") bash scripts/wine-tests.sh -R imagelibs
bash scripts/windows-build.sh
bash scripts/windows-tests.sh

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures what the test command's installations cost on a machine where
# nothing was installed before: a minimal Debian made with debootstrap in a
# scratch folder, then every package list the test command installs, in its
# order and with its options, timed. The host is left as it was (the
# scratch folder is removed). Needs root.
#   bash scripts/fresh-install-time.sh [SCRATCH_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
[ "$(id -u)" -eq 0 ] || { echo "Run as root (debootstrap and chroot)." >&2; exit 1; }

command -v debootstrap >/dev/null || sb_apt_get install -y -qq --no-install-recommends debootstrap

scratch=${1:-/var/tmp/sb-fresh-machine}
mirror=http://deb.debian.org/debian
rm -rf "$scratch"
mkdir -p "$scratch"
cleanup() {
  for m in dev/pts dev proc sys; do umount -l "$scratch/$m" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

start=$SECONDS
debootstrap --variant=minbase bookworm "$scratch" "$mirror" >"$scratch.debootstrap.log" 2>&1 ||
  { tail -30 "$scratch.debootstrap.log" >&2; exit 1; }
echo "debootstrap (not part of the test command): $((SECONDS - start)) s"

mount -t proc proc "$scratch/proc"
mount --bind /dev "$scratch/dev"
mount --bind /dev/pts "$scratch/dev/pts"
mount -t sysfs sys "$scratch/sys"
cp /etc/resolv.conf "$scratch/etc/resolv.conf"
# The same sources as a stock Debian 12: main, updates and security.
cat >"$scratch/etc/apt/sources.list" <<LIST
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
LIST
mkdir -p "$scratch/sb/scripts"
cp scripts/packages*.txt "$scratch/sb/scripts/"

# One step of the test command: apt-get update then install of these lists.
step() {
  local what=$1
  shift
  local t0=$SECONDS
  chroot "$scratch" /bin/sh -c "cd /sb && cat $* | sed -e 's/#.*//' -e '/^[[:space:]]*\$/d' | sort -u |
    xargs env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends" \
    >"$scratch.$what.log" 2>&1 || { tail -30 "$scratch.$what.log" >&2; exit 1; }
  echo "$what: $((SECONDS - t0)) s"
}

total=$SECONDS
t0=$SECONDS
chroot "$scratch" apt-get update -qq >/dev/null
echo "apt-get update: $((SECONDS - t0)) s"
step windows-build scripts/packages-windows-build.txt
step everything-else scripts/packages.txt scripts/packages-a11y.txt scripts/packages-desktops.txt \
  scripts/packages-windows.txt scripts/packages-windows-tests.txt
echo "installations of the test command, from nothing: $((SECONDS - total)) s"
du -sxh "$scratch" | awk '{print "installed system: " $1}'

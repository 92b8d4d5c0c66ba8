#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with CPack, unpacks it into a scratch root and
# checks that the launcher, the icons and the metainfo are where they point
# to each other, that both validators accept them and that the unpacked
# program starts.
# Build folder: $SB_PACKAGE_BUILD (default build, the one scripts/setup.sh makes).
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD

SB_NO_BUILD=1 bash scripts/setup.sh </dev/null

build=${SB_PACKAGE_BUILD:-build}
case $build in /*) ;; *) build=$root_dir/$build ;; esac
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$jobs"

id=example.ombrelune.ShuffleBackdrop
out=$build/package
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
echo "Package: $deb"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# ---- control fields ----------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps must have found the libraries the program links, and the
# platform plugin must be there although nothing links it.
# The picture decoders' libraries come from the module the program loads.
for want in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libx11-6 libc6 qt6-qpa-plugins \
  'libpng16-16[a-z0-9]*' 'libwebp[0-9]+' 'libwebpdemux[0-9]+' 'libheif[0-9]+' 'libjxl[0-9.]+'; do
  grep -Eq "(^|, )$want( |,|$)" <<<"$depends" && ok "depends on $want" || fail "Depends lacks $want"
done
[ "$(dpkg-deb -f "$deb" Package)" = shufflebackdrop ] || fail "package name"
# A description line " .text" is reserved by dpkg (" ." alone is a blank line).
! dpkg-deb -f "$deb" Description | grep -Eq '^ \..' || fail "a description line starts with a full stop"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
# Every dependency can be met from what this machine has or knows.
apt-get install -s --no-install-recommends "$deb" >"$out/apt-sim.log" 2>&1 \
  && ok "apt can install it" || { cat "$out/apt-sim.log"; fail "apt cannot satisfy the dependencies"; }

# ---- unpacked tree -------------------------------------------------------------
scratch=$out/root
dpkg -x "$deb" "$scratch"
exe=$scratch/usr/bin/ShuffleBackdrop
desktop=$scratch/usr/share/applications/$id.desktop
metainfo=$scratch/usr/share/metainfo/$id.metainfo.xml
icons=$scratch/usr/share/icons/hicolor

[ -x "$exe" ] && ok "usr/bin/ShuffleBackdrop" || fail "no executable in usr/bin"
file -b "$exe" | grep -Eq '^ELF .*[^t] stripped$' || fail "executable is not a stripped ELF file: $(file -b "$exe")"
# WebP, HEIF/AVIF and JPEG XL are decoded by a module loaded at the first
# such picture: their libraries stay out of every start-up.
module=$(cd "$scratch" && find usr/lib -name picturedecoders.so)
[ -n "$module" ] && ok "decoders' module $module" || fail "no decoders' module under usr/lib"
linked=$(readelf -d "$exe" | grep -Eo '\[lib(heif|jxl|webp)[^]]*\]' || true)
[ -z "$linked" ] && ok "the executable links no WebP, HEIF or JPEG XL library" || fail "the executable links $linked"
[ -f "$desktop" ] && ok "launcher" || fail "no launcher $desktop"
[ -f "$metainfo" ] && ok "metainfo" || fail "no metainfo $metainfo"
grep -q '^License: GPL-3.0-or-later$' "$scratch/usr/share/doc/shufflebackdrop/copyright" && ok "copyright: GPL-3.0-or-later" ||
  fail "no copyright file naming GPL-3.0-or-later"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "metainfo's project_license is not GPL-3.0-or-later"
# Nothing else: tests and benchmarks stay out of the package.
extra=$(cd "$scratch" && find . -type f | sort | grep -Ev "^\./usr/(bin/ShuffleBackdrop|lib/([^/]+/)?shufflebackdrop/picturedecoders\.so|share/(applications/$id\.desktop|metainfo/$id\.metainfo\.xml|icons/hicolor/[^/]+/apps/$id\.(png|svg)|doc/shufflebackdrop/(changelog\.gz|copyright)))$" || true)
[ -z "$extra" ] || fail "unexpected files: $extra"

key() { sed -n "s/^$1=//p" "$desktop" | head -n1; }
[ "$(key Name)" = "Gestion de fonds d'écran" ] && ok "Name" || fail "Name is '$(key Name)'"
[ "$(key Categories)" = "Utility;DesktopSettings;" ] || fail "Categories is '$(key Categories)'"
[ -n "$(key Comment)" ] || fail "no Comment"

# The launcher's command is the installed program.
cmd=$(key Exec); cmd=${cmd%% *}
case $cmd in
  /*) [ -x "$scratch$cmd" ] ;;
  *) [ -x "$scratch/usr/bin/$cmd" ] ;;
esac && ok "Exec=$cmd is installed" || fail "Exec=$cmd is not in the package's usr/bin"

# The launcher's icon name resolves in hicolor at every size, drawn.
icon=$(key Icon)
[ "$icon" = "$id" ] || fail "Icon=$icon, expected $id"
[ -f "$icons/scalable/apps/$icon.svg" ] && ok "scalable icon" || fail "no scalable/apps/$icon.svg"
for size in 16 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$icon.png
  if [ ! -f "$png" ]; then fail "no ${size}x${size} icon"; continue; fi
  dims=$(identify -format '%wx%h' "$png")
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
  # Transparent rounded corner, opaque picture in the middle.
  corner=$(convert "$png" -format '%[fx:p{0,0}.a < 0.1]' info:)
  middle=$(convert "$png" -format '%[fx:p{w/2,h/2}.a > 0.9]' info:)
  colours=$(convert "$png" -format '%k' info:)
  [ "$corner" = 1 ] && [ "$middle" = 1 ] && [ "$colours" -gt 8 ] \
    && ok "${size}x${size} icon" || fail "${size}x${size} icon looks wrong (corner $corner, middle $middle, $colours colours)"
done

# ---- validators ----------------------------------------------------------------
desktop-file-validate "$desktop" && ok "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" && ok "appstreamcli validate" || fail "appstreamcli validate"
# The tree check ties the metainfo to the launcher and the icon.
appstreamcli validate-tree --no-net "$scratch" && ok "appstreamcli validate-tree" || fail "appstreamcli validate-tree"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"

# ---- the unpacked program starts ----------------------------------------------
# Offscreen, in a private home; still running after a few seconds means it
# got through start-up (stripped, from its installed path). timeout's SIGTERM
# then makes it store its settings on the way out.
start() { # home, user-or-empty, program, arguments...
  local home=$1 user=$2 exe=$3 status=0
  shift 3
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  [ -z "$user" ] || chown -R "$user" "$home"
  local -a as=()
  [ -z "$user" ] || as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
  (cd "$home" && "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 timeout 4 "$exe" "$@" >"$out/start.log" 2>&1) || status=$?
  return $status
}

home=$(mktemp -d)
status=0; start "$home" "" "$exe" || status=$?
[ "$status" = 124 ] && ok "the program starts" || { cat "$out/start.log"; fail "the program ended at start-up with status $status"; }
rm -rf "$home"

# Installed where the user cannot write, the settings go to the user's
# configuration folder, silently. Root writes everywhere: run as nobody then.
sys=$(mktemp -d)
chmod 755 "$sys"
mkdir -p "$sys/bin" "$sys/home"
cp "$exe" "$sys/bin/"
mkdir -p "$sys/$(dirname "${module#usr/}")"
cp "$scratch/$module" "$sys/${module#usr/}"
chmod 555 "$sys/bin"
user=""
[ "$(id -u)" != 0 ] || user=nobody
status=0; start "$sys/home" "$user" "$sys/bin/ShuffleBackdrop" || status=$?
if [ "$status" = 124 ] && [ -f "$sys/home/.config/ShuffleBackdrop/ShuffleBackdrop.ini" ] \
  && [ "$(ls "$sys/bin")" = ShuffleBackdrop ]; then
  ok "installed read-only: settings in ~/.config/ShuffleBackdrop"
else
  cat "$out/start.log"
  fail "installed read-only (status $status): $(cd "$sys" && find . -name 'ShuffleBackdrop*' -type f | tr '\n' ' ')"
fi

# A logon start with auto close: one random change, then it ends by itself.
# The JPEG's bitmap must land in the configuration folder, and the wallpaper
# value must name it there.
config=$sys/home/.config/ShuffleBackdrop
mkdir -p "$sys/pics" "$config"
convert -size 64x48 gradient:navy-orange "$sys/pics/soir.jpg"
printf '[General]\r\nnom=Essai\r\nWinStartupActivate=1\r\nAutoClose=1\r\n[Essai]\r\nRep0=%s\r\n' "$sys/pics" \
  >"$config/ShuffleBackdrop.ini"
status=0; start "$sys/home" "$user" "$sys/bin/ShuffleBackdrop" /WinRun || status=$?
wallpaper=$(sed -n 's/\r$//; s/^WallPaper=//p' "$config/HKEY_CURRENT_USER.ini" 2>/dev/null | head -n1 || true)
if [ "$status" = 0 ] && [ "$wallpaper" = "$config/ShuffleBackdrop.bmp" ] \
  && [ "$(head -c2 "$config/ShuffleBackdrop.bmp" 2>/dev/null)" = BM ] && [ "$(ls "$sys/bin")" = ShuffleBackdrop ]; then
  ok "installed read-only: logon change converts into ~/.config/ShuffleBackdrop"
else
  cat "$out/start.log"
  fail "installed read-only logon start (status $status): WallPaper=$wallpaper; $(cd "$sys" && find . -name 'ShuffleBackdrop*' -type f | tr '\n' ' ')"
fi

# A WebP goes through the decoders' module, found relative to the executable.
rm -f "$sys/pics/"* "$config/ShuffleBackdrop.bmp"
cp tests/data/pictures/quad.webp "$sys/pics/aurore.webp"
chmod 644 "$sys/pics/aurore.webp"
status=0; start "$sys/home" "$user" "$sys/bin/ShuffleBackdrop" /WinRun || status=$?
if [ "$status" = 0 ] && [ "$(identify -format '%wx%h' "$config/ShuffleBackdrop.bmp" 2>/dev/null)" = 32x16 ]; then
  ok "installed read-only: a WebP converts through the decoders' module"
else
  cat "$out/start.log"
  fail "installed read-only logon start with a WebP (status $status)"
fi
chmod 755 "$sys/bin"
rm -rf "$sys"

if ((failures)); then
  echo "$failures packaging check(s) failed" >&2
  exit 1
fi
echo "Packaging checks passed: $deb"

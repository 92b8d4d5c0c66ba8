#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the picture decoders for 64-bit Windows with mingw-w64, static
# and release, from Debian's own sources, once, into a cache outside the
# clone: zlib, libpng, libwebp, libheif with libde265 (HEIC) and dav1d
# (AVIF), libjxl with highway, brotli and lcms2. Only the libraries: no
# tools, tests or examples. The cache folder is named by a key made of
# everything that changes the result (every source version, the compiler,
# the configure lines, the toolchain and cross files); a matching folder is
# reused. Qt's own build (scripts/windows-deps.sh) is separate and untouched.
#
# libpng is built with every symbol prefixed by sb_: Qt's static QtGui
# carries its own unprefixed libpng, and both end up in one executable.
#
# Prints the prefix folder (lib/, include/) on its last line.
# With --prepare it only installs its packages and the source entries, so
# that a build started behind other work needs apt no more.
# Cache root: $SB_CACHE (default /var/cache/shufflebackdrop, or
# ~/.cache/shufflebackdrop when that cannot be written).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib.sh

# The same packages and source entries as Qt's build.
bash scripts/windows-deps.sh --prepare

[ "${1:-}" = --prepare ] && exit 0

packages=(zlib libpng1.6 libwebp libde265 dav1d libheif highway brotli lcms2 jpeg-xl)

cache_root=${SB_CACHE:-/var/cache/shufflebackdrop}
if ! mkdir -p "$cache_root" 2>/dev/null || [ ! -w "$cache_root" ]; then
  cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/shufflebackdrop
  mkdir -p "$cache_root"
fi

# The Debian source packages are kept beside the builds: a warm run then
# needs no network. The newest version that the mirrors actually serve is
# taken (a security update is sometimes listed before its files are there);
# failing all listed versions, the release's own.
sources=$cache_root/debian-sources
mkdir -p "$sources"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
declare -A version
fetch_source() {
  local pkg=$1 v dsc
  for v in $(apt-cache showsrc "$pkg" | awk -v p="$pkg" '/^Package:/{ok=($2==p)} ok&&/^Version:/{print $2}' | sort -u -r -V); do
    dsc=$sources/${pkg}_${v#*:}.dsc
    if [ -f "$dsc" ] || (cd "$sources" && apt-get source --download-only "$pkg=$v" >"$sources/$pkg.log" 2>&1); then
      version[$pkg]=$v
      return 0
    fi
    rm -f "$dsc"
  done
  if [ -n "$codename" ] && (cd "$sources" && apt-get source --download-only "$pkg/$codename" >"$sources/$pkg.log" 2>&1); then
    dsc=$(apt-get source --print-uris "$pkg/$codename" 2>/dev/null | awk '$2 ~ /\.dsc$/ {print $2; exit}')
    if [ -n "$dsc" ] && [ -f "$sources/$dsc" ]; then
      version[$pkg]=$(awk '/^Version:/{print $2; exit}' "$sources/$dsc")
      return 0
    fi
  fi
  cat "$sources/$pkg.log" >&2
  echo "No source of $pkg could be fetched" >&2
  return 1
}
for p in "${packages[@]}"; do fetch_source "$p"; done

gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
mingw_version=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
meson_version=$(meson --version)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

release=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
png_flags=(-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DPNG_PREFIX=sb_)
webp_flags=(
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF
  -DWEBP_BUILD_EXTRAS=OFF
)
de265_flags=(-DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF)
# shellcheck disable=SC2054 # meson's list of bit depths
dav1d_flags=(
  --buildtype=release --default-library=static -Dbitdepths=8,16
  -Denable_tools=false -Denable_tests=false -Denable_examples=false -Denable_docs=false
)
heif_flags=(
  -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_DAV1D=ON -DWITH_DAV1D_PLUGIN=OFF
  -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_SvtEnc=OFF
  -DWITH_RAV1E=OFF -DWITH_EXAMPLES=OFF -DENABLE_PLUGIN_LOADING=OFF
  -DWITH_DEFLATE_HEADER_COMPRESSION=OFF -DBUILD_TESTING=OFF
)
hwy_flags=(-DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_TESTS=OFF -DHWY_FORCE_STATIC_LIBS=ON)
lcms_flags=(--disable-shared --enable-static --without-jpeg --without-tiff --without-zlib)
jxl_flags=(
  -DBUILD_TESTING=OFF -DJPEGXL_ENABLE_TOOLS=OFF -DJPEGXL_ENABLE_DEVTOOLS=OFF
  -DJPEGXL_ENABLE_BENCHMARK=OFF -DJPEGXL_ENABLE_EXAMPLES=OFF -DJPEGXL_ENABLE_JNI=OFF
  -DJPEGXL_ENABLE_SJPEG=OFF -DJPEGXL_ENABLE_OPENEXR=OFF -DJPEGXL_ENABLE_SKCMS=OFF
  -DJPEGXL_BUNDLE_SKCMS=OFF -DJPEGXL_ENABLE_DOXYGEN=OFF -DJPEGXL_ENABLE_MANPAGES=OFF
  -DJPEGXL_ENABLE_PLUGINS=OFF -DJPEGXL_ENABLE_TCMALLOC=OFF -DJPEGXL_ENABLE_VIEWERS=OFF
  -DJPEGXL_ENABLE_FUZZERS=OFF -DJPEGXL_ENABLE_TRANSCODE_JPEG=OFF
  -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_HWY=ON -DJPEGXL_FORCE_SYSTEM_LCMS2=ON
  -DJPEGXL_WARNINGS_AS_ERRORS=OFF
)

# Meson's description of the same compilers as the CMake toolchain file.
meson_cross=$(cat <<'EOF'
[binaries]
c = 'x86_64-w64-mingw32-gcc-posix'
cpp = 'x86_64-w64-mingw32-g++-posix'
ar = 'x86_64-w64-mingw32-ar'
strip = 'x86_64-w64-mingw32-strip'
windres = 'x86_64-w64-mingw32-windres'
nasm = 'nasm'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
)

key=$(
  {
    echo "recipe 1"
    for p in "${packages[@]}"; do echo "$p ${version[$p]}"; done
    echo "mingw g++ $gcc_version, mingw-w64 $mingw_version, meson $meson_version"
    echo "release: ${release[*]}"
    echo "png: ${png_flags[*]}"
    echo "webp: ${webp_flags[*]}"
    echo "de265: ${de265_flags[*]}"
    echo "dav1d: ${dav1d_flags[*]}"
    echo "heif: ${heif_flags[*]}"
    echo "hwy: ${hwy_flags[*]}"
    echo "lcms: ${lcms_flags[*]}"
    echo "jxl: ${jxl_flags[*]}"
    echo "$meson_cross"
    cat "$toolchain"
  } | sha256sum | cut -c1-16
)
prefix=$cache_root/windows-image-deps-$key

if [ -f "$prefix/complete" ]; then
  echo "Windows picture libraries: cached in $prefix" >&2
  echo "$prefix"
  exit 0
fi

echo "Windows picture libraries: building into $prefix (key $key)" >&2
start=$SECONDS
work=$cache_root/work-image-$key
# Built in place; the "complete" mark written last tells a whole build.
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
trap 'rm -rf "$work"' EXIT

nice_cmd=(nice -n "${SB_NICE:-0}")
jobs=$(nproc)
export SB_MINGW_FIND_ROOTS=$prefix
# pkg-config sees this prefix only, never the host's libraries.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
printf '%s\n' "$meson_cross" >"$work/mingw.meson"

# The source tree of one package, unpacked with Debian's patches applied.
unpack() {
  local pkg=$1 v=${version[$1]}
  dpkg-source -x "$sources/${pkg}_${v#*:}.dsc" "$work/$pkg-src" >"$work/$pkg-unpack.log" 2>&1 ||
    { cat "$work/$pkg-unpack.log" >&2; exit 1; }
  echo "$work/$pkg-src"
}

# Runs a step with its output in the package's log, shown when it fails.
step() {
  local log=$1
  shift
  "${nice_cmd[@]}" "$@" >>"$log" 2>&1 || { tail -60 "$log" >&2; exit 1; }
}

cmake_package() {
  local pkg=$1 src=$2
  shift 2
  local log=$work/$pkg.log
  echo "$pkg ${version[$pkg]}..." >&2
  step "$log" cmake -S "$src" -B "$work/$pkg-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix" "${release[@]}" "$@"
  step "$log" cmake --build "$work/$pkg-build" --parallel "$jobs"
  step "$log" cmake --install "$work/$pkg-build"
}

# zlib: only its static library, under the plain name.
src=$(unpack zlib)
echo "zlib ${version[zlib]}..." >&2
step "$work/zlib.log" cmake -S "$src" -B "$work/zlib-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${release[@]}"
step "$work/zlib.log" cmake --build "$work/zlib-build" --parallel "$jobs" --target zlibstatic
mkdir -p "$prefix/include" "$prefix/lib"
cp "$src/zlib.h" "$work/zlib-build/zconf.h" "$prefix/include/"
cp "$work/zlib-build/libzlibstatic.a" "$prefix/lib/libz.a"

src=$(unpack libpng1.6)
cmake_package libpng1.6 "$src" "${png_flags[@]}"
src=$(unpack libwebp)
cmake_package libwebp "$src" "${webp_flags[@]}"
src=$(unpack libde265)
cmake_package libde265 "$src" "${de265_flags[@]}"

src=$(unpack dav1d)
echo "dav1d ${version[dav1d]}..." >&2
step "$work/dav1d.log" meson setup "$work/dav1d-build" "$src" --cross-file "$work/mingw.meson" \
  --prefix "$prefix" --libdir lib "${dav1d_flags[@]}"
step "$work/dav1d.log" ninja -C "$work/dav1d-build" -j "$jobs"
step "$work/dav1d.log" meson install -C "$work/dav1d-build"

src=$(unpack libheif)
cmake_package libheif "$src" "${heif_flags[@]}"
src=$(unpack highway)
cmake_package highway "$src" "${hwy_flags[@]}"

# brotli always builds shared libraries beside the static ones: only the
# static ones, under the plain names the users look for.
src=$(unpack brotli)
echo "brotli ${version[brotli]}..." >&2
step "$work/brotli.log" cmake -S "$src" -B "$work/brotli-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${release[@]}" -DBROTLI_DISABLE_TESTS=ON
step "$work/brotli.log" cmake --build "$work/brotli-build" --parallel "$jobs" \
  --target brotlicommon-static brotlidec-static brotlienc-static
for lib in common dec enc; do
  cp "$work/brotli-build/libbrotli$lib-static.a" "$prefix/lib/libbrotli$lib.a"
done
cp -r "$src/c/include/brotli" "$prefix/include/"

src=$(unpack lcms2)
echo "lcms2 ${version[lcms2]}..." >&2
(
  mkdir -p "$work/lcms2-build" && cd "$work/lcms2-build"
  step "$work/lcms2.log" "$src/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
    CC=x86_64-w64-mingw32-gcc-posix "${lcms_flags[@]}"
  step "$work/lcms2.log" make -C src -j"$jobs" install
  step "$work/lcms2.log" make -C include install
)

# libjxl: its decoder-only library and the thread runners; the full one
# would compile the encoder too.
src=$(unpack jpeg-xl)
echo "jpeg-xl ${version[jpeg-xl]}..." >&2
step "$work/jpeg-xl.log" cmake -S "$src" -B "$work/jpeg-xl-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" "${release[@]}" "${jxl_flags[@]}"
step "$work/jpeg-xl.log" cmake --build "$work/jpeg-xl-build" --parallel "$jobs" \
  --target jxl_dec-static jxl_threads-static
mkdir -p "$prefix/include/jxl"
cp "$src"/lib/include/jxl/*.h "$work"/jpeg-xl-build/lib/include/jxl/*.h "$prefix/include/jxl/"
cp "$work/jpeg-xl-build/lib/libjxl_dec.a" "$work/jpeg-xl-build/lib/libjxl_threads.a" "$prefix/lib/"

# What the program does not link: tools' leftovers, shared-library stubs.
rm -rf "${prefix:?}/bin" "${prefix:?}/share"
find "$prefix/lib" \( -name '*.dll.a' -o -name '*.la' -o -name 'libhwy_test.a' \) -delete

{
  echo "key $key"
  for p in "${packages[@]}"; do echo "$p ${version[$p]}"; done
  echo "mingw g++ $gcc_version"
  echo "built in $((SECONDS - start)) s on $(date -u '+%F %T') UTC"
} >"$prefix/complete"
echo "Windows picture libraries built in $((SECONDS - start)) s" >&2
echo "$prefix"

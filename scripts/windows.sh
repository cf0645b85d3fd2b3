#!/usr/bin/env bash
# Builds Tavrel for 64-bit Windows on a Debian machine with MinGW-w64, and packs the portable ZIP.
#
#   scripts/windows.sh            dependencies (once), Tavrel, ZIP
#   scripts/windows.sh deps       only the dependencies
#   scripts/windows.sh tavrel     only Tavrel and the ZIP (the dependencies must be built)
#   scripts/windows.sh prefix     prints the dependency folder (empty output: not built yet)
#
# The dependencies (Qt base, ICU, libsodium, libzip, zlib) are built from Debian's source packages
# into a cache outside the tree, ~/.cache/tavrel-windows/<versions>/ (TAVREL_WINDOWS_CACHE moves
# it); a second run only rebuilds Tavrel. Tavrel is built in build-windows/ (TAVREL_WINDOWS_BUILD).
# The dependency build runs at the lowest CPU priority; it takes about an hour and a half on two
# cores.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

QT_VERSION=6.4.2
ICU_VERSION=72.1
SODIUM_VERSION=1.0.18
LIBZIP_VERSION=1.7.3
ZLIB_VERSION=1.2.13
# Bumped when the way the dependencies are built changes, so an old cache is not reused.
RECIPE=1

CACHE=${TAVREL_WINDOWS_CACHE:-$HOME/.cache/tavrel-windows}
KEY=qt${QT_VERSION}-icu${ICU_VERSION}-sodium${SODIUM_VERSION}-zip${LIBZIP_VERSION}-z${ZLIB_VERSION}-r${RECIPE}
BASE=$CACHE/$KEY
PREFIX=$BASE/prefix
SRC=$BASE/src
WORK=$BASE/build
TOOLCHAIN=$ROOT/cmake/toolchain-mingw-w64-x86_64.cmake
# The dependency builds keep their own copy of the toolchain file, so the cache does not depend on
# where this checkout lives (CMake re-reads it whenever a build folder reconfigures itself).
DEP_TOOLCHAIN=$BASE/toolchain-mingw-w64-x86_64.cmake
HOST=x86_64-w64-mingw32
JOBS=${TAVREL_WINDOWS_JOBS:-$(nproc)}
NICE=(nice -n 19)

log() { printf '[windows.sh %s] %s\n' "$(date +%H:%M:%S)" "$*"; }

install_packages() {
  local pkgs=(cmake ninja-build pkg-config dpkg-dev patch xz-utils bzip2 autoconf automake libtool
              g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
              qt6-base-dev-tools qt6-base-dev nlohmann-json3-dev libxxhash-dev
              wine wine64 xvfb xauth openbox x11-utils xdotool unzip zip)
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # Source packages come from the same Debian mirror as the binary ones.
  local list=/etc/apt/sources.list.d/tavrel-deb-src.sources
  local need_update=0
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    local uri suites
    uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    suites=$(awk '/^Suites:/ {$1=""; print; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    : "${uri:=http://deb.debian.org/debian}"
    : "${suites:= $(. /etc/os-release; echo "$VERSION_CODENAME")}"
    log "adding Debian source packages to apt ($list)"
    printf 'Types: deb-src\nURIs: %s\nSuites:%s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$uri" "$suites" | $sudo tee "$list" >/dev/null
    need_update=1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
    $sudo apt-get update -qq
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Downloads and unpacks one Debian source package (upstream tarball only; Debian's patches are
# for Linux) into $SRC/<name>; prints the folder.
fetch_source() {
  local pkg=$1 name=$2
  mkdir -p "$SRC/download"
  if [ ! -d "$SRC/$name" ]; then
    (cd "$SRC/download" && ls ${pkg}_*.orig.tar.* >/dev/null 2>&1 ||
       apt-get source --download-only "$pkg" >/dev/null)
    local tarball
    tarball=$(ls "$SRC/download"/${pkg}_*.orig.tar.* | grep -v '\.asc$' | head -1)
    rm -rf "$SRC/.unpack" && mkdir -p "$SRC/.unpack"
    tar -xf "$tarball" -C "$SRC/.unpack"
    mv "$SRC/.unpack"/* "$SRC/$name"
    rm -rf "$SRC/.unpack"
  fi
}

stamp() { echo "$PREFIX/.built-$1"; }

build_zlib() {
  [ -f "$(stamp zlib)" ] && return
  log "zlib $ZLIB_VERSION"
  fetch_source zlib zlib
  # Debian's source leaves out the Windows folder; the DLL's version resource is not needed.
  if [ ! -f "$SRC/zlib/win32/zlib1.rc" ]; then
    mkdir -p "$SRC/zlib/win32"
    printf 'STRINGTABLE\nBEGIN\n  1 "zlib %s"\nEND\n' "$ZLIB_VERSION" >"$SRC/zlib/win32/zlib1.rc"
  fi
  rm -rf "$WORK/zlib"
  "${NICE[@]}" cmake -S "$SRC/zlib" -B "$WORK/zlib" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$DEP_TOOLCHAIN" -DTAVREL_WINDOWS_PREFIX="$PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX"
  "${NICE[@]}" cmake --build "$WORK/zlib" -j "$JOBS"
  cmake --install "$WORK/zlib"
  touch "$(stamp zlib)"
}

build_sodium() {
  [ -f "$(stamp sodium)" ] && return
  log "libsodium $SODIUM_VERSION"
  fetch_source libsodium libsodium
  # Debian's tarball is the release tag without the generated configure script.
  if [ ! -x "$SRC/libsodium/configure" ]; then
    (cd "$SRC/libsodium" && "${NICE[@]}" autoreconf -fi >"$SRC/libsodium-autoreconf.log" 2>&1)
  fi
  rm -rf "$WORK/sodium" && mkdir -p "$WORK/sodium"
  (cd "$WORK/sodium" &&
     "${NICE[@]}" "$SRC/libsodium/configure" --host=$HOST --prefix="$PREFIX" \
       CC=$HOST-gcc-posix --enable-shared --disable-static --disable-dependency-tracking \
       >configure.log &&
     "${NICE[@]}" make -j "$JOBS" >make.log &&
     make install >install.log)
  touch "$(stamp sodium)"
}

build_libzip() {
  [ -f "$(stamp libzip)" ] && return
  log "libzip $LIBZIP_VERSION"
  fetch_source libzip libzip
  rm -rf "$WORK/libzip"
  "${NICE[@]}" cmake -S "$SRC/libzip" -B "$WORK/libzip" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$DEP_TOOLCHAIN" -DTAVREL_WINDOWS_PREFIX="$PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=ON \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  "${NICE[@]}" cmake --build "$WORK/libzip" -j "$JOBS"
  cmake --install "$WORK/libzip"
  touch "$(stamp libzip)"
}

# ICU: only the common library is needed (the lower-case mapping of the root locale, whose tables
# are compiled into it). ICU's data-building tools would need a second build for this machine,
# so data and tools are left out: configure only wants to know the native ICU's version, and the
# data library is ICU's stub.
build_icu() {
  [ -f "$(stamp icu)" ] && return
  log "ICU $ICU_VERSION (common library)"
  fetch_source icu icu
  local src=$SRC/icu/source
  rm -rf "$WORK/icu" "$WORK/icu-native" && mkdir -p "$WORK/icu" "$WORK/icu-native/config"
  printf 'CROSS_ICU_VERSION=%s\nTOOLEXEEXT=\nTOOLBINDIR=/bin/false\nTOOLLIBDIR=/bin/false\n' \
    "$ICU_VERSION" >"$WORK/icu-native/config/icucross.mk"
  : >"$WORK/icu-native/config/icucross.inc"
  (cd "$WORK/icu" &&
     "${NICE[@]}" "$src/configure" --host=$HOST --prefix="$PREFIX" \
       --with-cross-build="$WORK/icu-native" CC=$HOST-gcc-posix CXX=$HOST-g++-posix \
       --enable-shared --disable-static --disable-tools --disable-extras --disable-tests \
       --disable-samples --disable-icuio --disable-layoutex >configure.log 2>&1 &&
     mkdir -p lib bin &&  # made by ICU's top-level make, which we skip
     "${NICE[@]}" make -j "$JOBS" -C stubdata >make.log 2>&1 &&
     "${NICE[@]}" make -j "$JOBS" -C common >>make.log 2>&1 &&
     make -C stubdata install >install.log 2>&1 &&
     make -C common install >>install.log 2>&1) ||
    { log "ICU did not build; see $WORK/icu/*.log"; exit 1; }
  # ICU's MinGW build leaves its DLLs in lib/; they belong beside the programs' other DLLs.
  mkdir -p "$PREFIX/bin"
  local dll
  for dll in "$PREFIX"/lib/icu*.dll; do
    [ -e "$dll" ] && mv -f "$dll" "$PREFIX/bin/"
  done
  touch "$(stamp icu)"
}

# nlohmann/json is header-only: the host's copy serves the Windows build as is.
install_json() {
  [ -f "$(stamp json)" ] && return
  mkdir -p "$PREFIX/include" "$PREFIX/share/cmake"
  cp -r /usr/include/nlohmann "$PREFIX/include/"
  cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
  touch "$(stamp json)"
}

# xxHash is used header-only (XXH_INLINE_ALL): the host's header serves the Windows build too.
install_xxhash() {
  [ -f "$PREFIX/include/xxhash.h" ] && return
  mkdir -p "$PREFIX/include"
  cp /usr/include/xxhash.h "$PREFIX/include/"
}

build_qtbase() {
  local patches
  patches=$(cat "$ROOT"/scripts/windows/patches/qtbase-*.patch | sha256sum | cut -c1-16)
  if [ -f "$(stamp qtbase)" ] && [ "$(cat "$(stamp qtbase)")" = "$patches" ]; then
    return
  fi
  log "Qt base $QT_VERSION (about 1,100 steps)"
  fetch_source qt6-base qtbase
  # Our fixes for what Windows (or Wine) shows, applied once each, like a distribution's patches.
  local p
  for p in "$ROOT"/scripts/windows/patches/qtbase-*.patch; do
    if ! patch -d "$SRC/qtbase" -p1 -R --dry-run -s -f <"$p" >/dev/null 2>&1; then
      patch -d "$SRC/qtbase" -p1 -s -f <"$p"
    fi
  done
  # Network stays on: the single-instance guard talks over a local socket (a named pipe on
  # Windows). Tablet events need wintab.h, which Debian's source lacks; without OpenGL the
  # Windows platform plug-in compiles only with dynamic GL off too.
  if [ ! -f "$WORK/qtbase/build.ninja" ]; then
    "${NICE[@]}" cmake -S "$SRC/qtbase" -B "$WORK/qtbase" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$DEP_TOOLCHAIN" -DTAVREL_WINDOWS_PREFIX="$PREFIX" \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
      -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
      -DFEATURE_vulkan=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
      -DFEATURE_xml=OFF -DFEATURE_icu=OFF -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF
  fi
  "${NICE[@]}" cmake --build "$WORK/qtbase" -j "$JOBS"
  cmake --install "$WORK/qtbase" >/dev/null
  echo "$patches" >"$(stamp qtbase)"
}

build_deps() {
  mkdir -p "$PREFIX" "$SRC" "$WORK"
  [ -f "$DEP_TOOLCHAIN" ] || cp "$TOOLCHAIN" "$DEP_TOOLCHAIN"
  local start=$SECONDS
  build_qtbase
  build_zlib
  build_sodium
  build_libzip
  build_icu
  install_json
  install_xxhash
  touch "$BASE/.complete"
  log "dependencies ready in $PREFIX ($(( (SECONDS - start) / 60 )) min this run)"
}

BUILD=${TAVREL_WINDOWS_BUILD:-$ROOT/build-windows}

build_tavrel() {
  [ -f "$BASE/.complete" ] || { log "dependencies missing: run scripts/windows.sh deps"; exit 1; }
  install_xxhash  # a prefix made before the hash came in lacks it
  export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig
  unset PKG_CONFIG_PATH
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DTAVREL_WINDOWS_PREFIX="$PREFIX" \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DICU_ROOT="$PREFIX" -DTAVREL_WINDOWS_DLL_DIRS="$PREFIX/bin" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DTAVREL_BUILD_BENCH=OFF -DTAVREL_BUILD_TESTS="${TAVREL_WINDOWS_TESTS:-ON}"
  cmake --build "$BUILD" -j "$JOBS"
  (cd "$BUILD" && cpack -G ZIP >/dev/null)
  local zip
  zip=$(ls "$BUILD"/tavrel-*-windows-x64.zip)
  log "ZIP: $zip ($(du -h "$zip" | cut -f1))"
}

main() {
  case "${1:-all}" in
    deps) install_packages; build_deps ;;
    tavrel) build_tavrel ;;
    prefix) [ -f "$BASE/.complete" ] && echo "$PREFIX" || true ;;
    all) install_packages; build_deps; build_tavrel ;;
    *) echo "usage: $0 [deps|tavrel|prefix]" >&2; exit 2 ;;
  esac
}
# On one line with the call, so an edit of this file during a long run cannot change the run.
main "$@"; exit

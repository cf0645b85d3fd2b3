#!/usr/bin/env bash
# Installs the Debian packages Tavrel needs; does nothing when all are present.
# Usage: deps.sh [run|test]
#   run   what building and running the program needs (compiler, libraries, fonts)
#   test  that and the test toolchain: virtual X server, window manager, tray, clipboard and
#         screen tools, a Wayland compositor (sway, headless) with XWayland and Qt's Wayland
#         platform, clang for the fuzzers, clang-format, benchmarks, packaging tools and,
#         unless TAVREL_WINE_TESTS=0, MinGW-w64 and Wine (the default)
set -euo pipefail
SET="${1:-test}"
PKGS=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  nlohmann-json3-dev libsodium-dev libzip-dev libicu-dev libxxhash-dev
  libx11-dev libxtst-dev libwayland-dev libxkbcommon-dev
  fonts-noto-color-emoji fonts-dejavu-core
)
case "$SET" in
  run) ;;
  test)
    PKGS+=(
      libqt6test6 libbenchmark-dev dpkg-dev file
      xvfb xauth openbox xclip x11-utils imagemagick unzip python3 xdotool trayer
      sway xwayland qt6-wayland
      clang libclang-rt-14-dev clang-format
    )
    if [ "${TAVREL_WINE_TESTS:-1}" = "1" ]; then
      PKGS+=(g++-mingw-w64-x86-64 wine wine64)
    fi
    ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

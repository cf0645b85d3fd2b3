#!/usr/bin/env bash
# Installs the Debian packages Tavrel needs to build, run and test; does nothing when all are present.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ pkg-config ccache dpkg-dev file
  qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-qpa-plugins libgl-dev
  nlohmann-json3-dev libsodium-dev libzip-dev libicu-dev
  libx11-dev libxtst-dev libbenchmark-dev
  fonts-noto-color-emoji fonts-dejavu-core
  xvfb xauth openbox xclip x11-utils imagemagick unzip python3 xdotool trayer
  clang libclang-rt-14-dev
)
if [ "${TAVREL_WINE_TESTS:-1}" = "1" ]; then
  PKGS+=(g++-mingw-w64-x86-64 wine wine64)
fi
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

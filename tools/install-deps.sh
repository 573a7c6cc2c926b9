#!/bin/sh
# Installs every Debian package that building, testing and benchmarking need.
# Idempotent; run as root or with sudo available.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libgl-dev
  libagg-dev
  libopenjp2-7-dev libopenjp2-tools
  libgif-dev libstb-dev libjpeg-dev zlib1g-dev libpng-dev
  libglib2.0-dev libglib2.0-bin gvfs dbus dbus-x11
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  icnsutils icoutils pngcheck python3-pil python3-numpy imagemagick
  xvfb xauth x11-apps fonts-dejavu-core
"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi

#!/bin/sh
# Installs the Debian packages that building, testing, benchmarking and
# fuzzing use, and no others. Idempotent; run as root or with sudo available.
set -eu

# Build: compilers, CMake, Qt 6 (its CMake files need libgl-dev), AGG,
# OpenJPEG, giflib, libjpeg and libpng for the picture readers, GIO.
# Tests: GoogleTest, a session bus with gvfs's metadata service and the gio
# tool, the outside readers and writers that judge our files (icnsutils,
# icoutils, OpenJPEG's tools, pngcheck, Pillow, ImageMagick), NumPy for the
# test pictures made in Python, one font for the offscreen windows.
# Benchmarks: Google Benchmark, GNU time for peak memory; for start-up to the
# window shown, an X server without a screen and the XCB headers of the timer
# that watches it. Fuzzing: clang, its libFuzzer and sanitizer runtimes,
# llvm-symbolizer for readable reports. Installing: the validators of the
# launcher and the metainfo; for the Debian package, dpkg-shlibdeps (its
# Depends) and lintian. tools/check-deps.py checks that this list covers what
# the tests and tools use.
PACKAGES="
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libgl-dev
  libagg-dev
  libopenjp2-7-dev libopenjp2-tools
  libgif-dev libjpeg-dev libpng-dev
  libglib2.0-dev libglib2.0-bin gvfs dbus
  libgtest-dev libbenchmark-dev xvfb libxcb1-dev
  clang libclang-rt-14-dev llvm
  icnsutils icoutils pngcheck python3-pil python3-numpy imagemagick
  fonts-dejavu-core time
  desktop-file-utils appstream dpkg-dev lintian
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

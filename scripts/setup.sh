#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
# clang, with which scripts/build.sh compiles, and its sanitizer run-time
# libraries (libclang-rt-14-dev, only recommended by clang) for the builds
# with a sanitizer; g++ brings the C++ library and headers clang compiles
# against (and builds the code as well); llvm brings the
# llvm-symbolizer that turns the addresses of clang's sanitizer reports into
# names and lines (the ThreadSanitizer suppressions match those names);
# ninja-build runs the builds (scripts/build.sh); at-spi2-core,
# python3-pyatspi, dbus-daemon (dbus-run-session, the tests' private session
# bus) and dbus-bin (dbus-send) carry the window tests that read the window
# through the accessibility bus; python3-can the CAN line's socketcand test;
# xdotool types real key events into the window tests' fields and clicks
# their buttons through the X server.
packages=(cmake ninja-build g++ make pkg-config ccache lld clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libexpat1-dev libsocketcan-dev libbz2-dev 7zip libmodbus-dev libarchive-dev
  qtbase5-dev libqt5xmlpatterns5-dev qtscript5-dev libqwt-qt5-dev libqt5svg5-dev libxcb1-dev
  python3-can tzdata xvfb xauth at-spi2-core python3-pyatspi dbus-daemon dbus-bin xdotool
  fonts-liberation libfontconfig-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs everything the build, the programs and the tests need on Debian 12 (run as root).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # the window
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  # tests
  libgtest-dev libgmock-dev xvfb xauth openbox
  # benchmark and soak scripts
  bc time
  # the real-driver run (scripts/test-real-drivers.sh), installed here because scripts/test.sh runs
  # it beside other steps, where a second apt at the same time would find the lock taken
  qemu-system-x86 busybox-static cpio
  # fuzz target (scripts/fuzz.sh): clang and its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the packages and their checks (scripts/test-packages.sh)
  dpkg-dev desktop-file-utils unzip man-db groff-base binutils g++-mingw-w64-x86-64
)

"$(dirname "$0")/install-packages.sh" install-deps "${packages[@]}"

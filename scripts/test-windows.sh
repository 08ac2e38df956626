#!/usr/bin/env bash
# The Windows build and its tests: cross-compiles the engine, kerno.exe (the native Win32
# window), kerno-flash.exe and the test programs with mingw-w64 into build-win/, then builds and
# runs the wine end-to-end tests in the given native build folder (already configured), against
# the simulated device and on a virtual display of their own, and then against the emulated
# LM3S6965 board of scripts/test-device.sh.
#
#   scripts/test-windows.sh NATIVE_BUILD_DIR
#
# Installs the cross compiler, wine and Xvfb when they are missing (needs root then). Only 64-bit
# wine is used: no i386 architecture is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ]; then
  echo "usage: scripts/test-windows.sh NATIVE_BUILD_DIR" >&2
  exit 64
fi
native=$(realpath "$1")
started=$(date +%s)

scripts/install-packages.sh test-windows g++-mingw-w64-x86-64 wine wine64 xvfb

cmake --preset windows
cmake --build --preset windows -j 2

# The wine tests join the native build for this run only: afterwards its own ctest runs do not
# repeat them against whatever build-win/ then holds.
restore_native() {
  timeout 300 cmake "$native" -UKERNO_WINDOWS_FLASH_EXE -UKERNO_WINDOWS_CHANNEL_PROBE_EXE -UKERNO_WINDOWS_WINDOW_PROBE_EXE \
    -UKERNO_WINDOWS_KERNO_EXE >/dev/null || true
}
trap restore_native EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
cmake "$native" \
  -DKERNO_WINDOWS_FLASH_EXE="$PWD/build-win/cli/kerno-flash.exe" \
  -DKERNO_WINDOWS_CHANNEL_PROBE_EXE="$PWD/build-win/tests/wine/kerno-channel-probe.exe" \
  -DKERNO_WINDOWS_WINDOW_PROBE_EXE="$PWD/build-win/tests/wine/kerno-window-probe.exe" \
  -DKERNO_WINDOWS_KERNO_EXE="$PWD/build-win/src/app/win32/kerno.exe"
ninja -C "$native" -j2 kerno_wine_test
# Each wine test ends within its own bound, and the whole run within another: wine or its virtual
# display never holds the run.
(cd "$native" && timeout -k 30 1500 ctest --output-on-failure --timeout 600 -R wine)
# The Win32 window once more, against the emulated LM3S6965 board on COM7: the case of the device
# script that waits for kerno.exe and the wine session's programs built here.
timeout -k 30 600 scripts/test-device.sh "$native" 'under wine'

echo "test-windows: cross build and wine tests took $(($(date +%s) - started)) s"

#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build with a short soak and a minute of
# fuzzing, the uploader on real serial drivers in a virtual machine, the same suite once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build under wine, and the
# packages. Each build is a preset of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step says how long it took: the whole run has to stay within a CI job's budget.
timed() {
  local started=$SECONDS
  "$@"
  echo "test.sh: '$*' took $((SECONDS - started)) s"
}

timed scripts/install-deps.sh

run_suite() {
  local preset=$1
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j 2
  ctest --preset "$preset"
}

timed run_suite default
# The uploader on the kernel's real FTDI and 16550 drivers, in a small virtual machine.
timed scripts/test-real-drivers.sh build
# The receiver of device/ as firmware on two emulated microcontrollers, flashed by kerno-flash.
timed scripts/test-device.sh build
# A short soak (30 uploads with faults) and a minute of fuzzing the upload.
timed scripts/soak.sh --short build
timed scripts/fuzz.sh 60
timed run_suite asan
timed scripts/test-windows.sh build
timed scripts/test-packages.sh
echo "test.sh: everything passed in $SECONDS s"

#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build with a short soak and a minute of
# fuzzing, the same suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  ninja -C "$dir" -j2
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A short soak (30 uploads with faults) and a minute of fuzzing the upload.
scripts/soak.sh --short build
scripts/fuzz.sh 60
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DKERNO_SANITIZE=ON

if [ -x scripts/test-windows.sh ]; then
  scripts/test-windows.sh build
fi

#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build with a short soak and a minute of
# fuzzing, the uploader on real serial drivers in a virtual machine, the same suite once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build under wine, and the
# packages. Each build is a preset of CMakePresets.json.
#
# A step is one line: `timed LIMIT NAME COMMAND...` runs it, `beside LIMIT NAME COMMAND...`
# starts one that mostly waits (on QEMU, on simulated lines at a line rate) while the next steps
# build, and `await NAME...` collects those. Every step says how long it took, and one that
# outlasts its limit in seconds is ended and named.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=$(mktemp -d)
declare -A pid_of started_at limit_of
cleanup() {
  local name
  for name in "${!pid_of[@]}"; do kill "${pid_of[$name]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# ended NAME STATUS SECONDS: the step's closing line, or why the run stops here.
ended() {
  if [ "$2" -eq 124 ]; then
    echo "test.sh: step '$1' ran out of its ${limit_of[$1]} s" >&2
    exit 1
  fi
  if [ "$2" -ne 0 ]; then
    echo "test.sh: step '$1' failed ($2) after $3 s" >&2
    exit 1
  fi
  echo "test.sh: step '$1' took $3 s"
}

timed() {
  local limit=$1 name=$2 started=$SECONDS status=0
  shift 2
  limit_of[$name]=$limit
  echo "test.sh: step '$name': $*"
  # The command (a function of this script too) and all it starts end after the limit, and are
  # killed a minute later if they ignore that. It runs in the background so that a signal to this
  # script is handled at once, not when the step ends.
  timeout -k 60 "$limit" bash -c '"$@"' "$name" "$@" &
  pid_of[$name]=$!
  wait "${pid_of[$name]}" || status=$?
  unset "pid_of[$name]"
  ended "$name" "$status" $((SECONDS - started))
}

beside() {
  local limit=$1 name=$2
  shift 2
  limit_of[$name]=$limit
  started_at[$name]=$SECONDS
  echo "test.sh: step '$name' starts beside the next ones: $*"
  timeout -k 60 "$limit" bash -c '"$@"' "$name" "$@" >"$logs/$name.log" 2>&1 </dev/null &
  pid_of[$name]=$!
}

await() {
  local name status
  for name in "$@"; do
    status=0
    wait "${pid_of[$name]}" || status=$?
    unset "pid_of[$name]"
    echo "test.sh: output of step '$name':"
    sed 's/^/  /' "$logs/$name.log"
    ended "$name" "$status" $((SECONDS - started_at[$name]))
  done
}

build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j 2
}
export -f build

timed 1800 install scripts/install-deps.sh
timed 1800 "default build" build default
# The uploader on the kernel's real FTDI, 16550 and CDC-ACM drivers, in a small virtual machine:
# after its boot the guest mostly waits on simulated lines.
beside 1200 "real drivers" scripts/test-real-drivers.sh build
timed 1200 "default tests" ctest --preset default
# A short soak (30 uploads with faults), mostly waiting on the simulated device, beside the
# sanitizer build.
beside 900 soak scripts/soak.sh --short build
timed 2400 "asan build" build asan
await "real drivers"
timed 1800 "asan tests" ctest --preset asan
await soak
# The receiver of device/ as firmware on two emulated microcontrollers, flashed by kerno-flash.
timed 600 device scripts/test-device.sh build
# A minute of fuzzing the upload. The Windows step reconfigures the default build: nothing that
# runs from it may still be running by then.
timed 900 fuzz scripts/fuzz.sh 60
timed 1800 windows scripts/test-windows.sh build
timed 1200 packages scripts/test-packages.sh
echo "test.sh: everything passed in $SECONDS s"

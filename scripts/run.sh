#!/usr/bin/env bash
# Sets everything up and runs the program. With a display: the window, with a simulated device
# already in its port list. Without one: the command-line uploader sends a sample image to a
# simulated device and prints the verdict.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target kerno kerno-flash kerno-device-sim

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator prints its port on the first line, then serves uploads until it is stopped.
build/tools/kerno-device-sim --baud 115200 >"$work/port" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(head -n1 "$work/port")
echo "simulated device on $port"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/src/app/qt/kerno
else
  head -c 65536 /dev/urandom >"$work/sample.bin"
  echo "no display: uploading a 64 KiB sample image with kerno-flash instead of the window"
  build/cli/kerno-flash --port "$port" "$work/sample.bin"
fi

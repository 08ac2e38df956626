#!/usr/bin/env bash
# Boots an emulated board that runs the receiver of device/ as its firmware, and prints the
# pseudo-terminal of its UART: give that to kerno-flash --port or pick it in the window. The board
# runs until Ctrl-C, which ends QEMU with it.
#
#   scripts/run-device.sh BOARD      BOARD: lm3s6965evb (image in RAM) or microbit (image in flash)
#
# Builds the firmware (the device preset) and installs qemu-system-arm and gcc-arm-none-eabi when
# they are missing (needs root then).
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  lm3s6965evb | microbit) board=$1 ;;
  *)
    echo "usage: scripts/run-device.sh lm3s6965evb|microbit" >&2
    exit 64
    ;;
esac

scripts/install-packages.sh run-device qemu-system-arm gcc-arm-none-eabi
cmake --preset device >/dev/null
cmake --build --preset device -j 2 >/dev/null

log=$(mktemp)
qemu-system-arm -M "$board" -nographic -monitor none -serial pty \
  -kernel "build-device/device/boards/firmware-$board.elf" </dev/null >"$log" 2>&1 &
qemu=$!
trap 'kill "$qemu" 2>/dev/null || true; wait "$qemu" 2>/dev/null || true; rm -f "$log"' EXIT
trap 'exit 130' INT TERM

port=
for _ in $(seq 100); do
  port=$(grep -ao '/dev/pts/[0-9]*' "$log" | head -n1 || true)
  [ -n "$port" ] && break
  kill -0 "$qemu" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "run-device: $board did not boot: $(cat "$log")" >&2; exit 1; }
echo "$port"
echo "run-device: $board runs on $port; Ctrl-C ends it" >&2
wait "$qemu"

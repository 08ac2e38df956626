#!/usr/bin/env bash
# Takes docs/window-before.png and docs/window-after.png: the window as it opens, and after a
# successful upload to a simulated device, driven with the mouse and keyboard like a person would.
#   usage: docs/screenshots.sh [BUILD_DIR]        (default: build)
# Needs xvfb, xauth, openbox (a window frame with its caption), xdotool and imagemagick.
# With no display of its own, it runs itself again under a virtual one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)

if [ -z "${KERNO_SCREENSHOT_DISPLAY:-}" ]; then
  exec env KERNO_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 480x420x24 -dpi 96" "$0" "$build"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Only the simulated device is ever offered: no serial device of this machine is probed.
mkdir -m 700 "$work/sim" "$work/no-serial-devices"
export KERNO_SIM_DIR="$work/sim" KERNO_TTY_CLASS_DIR="$work/no-serial-devices"
head -c 48000 /dev/urandom > "$work/firmware.bin"

openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
"$build/tools/kerno-device-sim" >"$work/sim.out" 2>"$work/sim.log" & pids+=($!)
"$build/src/app/qt/kerno" & pids+=($!)
window=$(xdotool search --sync --onlyvisible --name "Vorda Update")
sleep 1

shoot() {  # the window with its frame
  xdotool mousemove "$2" "$3"
  sleep 0.5
  import -window "$(xdotool search --onlyvisible --name 'Vorda Update' | head -1)" -frame "$here/$1"
}
source "$here/upload_by_hand.sh"

shoot window-before.png 470 410
upload_by_hand "$work/firmware.bin" 1

shoot window-after.png "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^X=//p' | awk '{print $1 + 60}')" \
  "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^Y=//p' | awk '{print $1 + 215}')"
cat "$work/sim.log"

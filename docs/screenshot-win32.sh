#!/usr/bin/env bash
# Takes docs/window-win32.png: kerno.exe under wine after a successful upload to a simulated
# device, driven with the mouse and keyboard like a person would.
#   usage: docs/screenshot-win32.sh [BUILD_DIR] [WINDOWS_BUILD_DIR]     (default: build, build-win)
# Needs wine, xvfb, xauth, openbox, xdotool and imagemagick. With no display of its own, it runs
# itself again under a virtual one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
windows=$(cd "${2:-$here/../build-win}" && pwd)

if [ -z "${KERNO_SCREENSHOT_DISPLAY:-}" ]; then
  exec env KERNO_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 480x420x24 -dpi 96" "$0" "$build" "$windows"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$work/home"
mkdir -p "$HOME" "$work/no-port" "$WINEPREFIX"
head -c 48000 /dev/urandom > "$work/firmware.bin"

# A persistent server, so that the port links made below stay as they are for the session.
wineserver -p >/dev/null 2>&1
wineboot --init >/dev/null 2>&1
# Only the simulated device is ever offered: every other port the list probes, and COM1, which
# would otherwise reach /dev/ttyS0, point at an empty folder.
rm -f "$WINEPREFIX"/dosdevices/com*
for n in $(seq 0 24); do ln -s "$work/no-port" "$WINEPREFIX/dosdevices/com$n"; done

"$build/tools/kerno-device-sim" --baud 115200 >"$work/sim.out" 2>"$work/sim.log" & pids+=($!)
for _ in $(seq 50); do grep -q /dev/ "$work/sim.out" && break; sleep 0.1; done
ln -sfn "$(head -1 "$work/sim.out")" "$WINEPREFIX/dosdevices/com3"

openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
(cd "$work" && wine "$windows/src/app/win32/kerno.exe") & pids+=($!)
window=$(xdotool search --sync --onlyvisible --name "Vorda Update" | head -1)
sleep 2

source "$here/upload_by_hand.sh"
upload_by_hand 'Z:'"${work//\//\\}"'\firmware.bin' 1.5
xdotool mousemove --window "$window" 60 215
sleep 1
import -window "$(xdotool search --onlyvisible --name 'Vorda Update' | head -1)" -frame "$here/window-win32.png"
cat "$work/sim.log"

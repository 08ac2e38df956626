#!/usr/bin/env bash
# The device's side on emulated microcontrollers: builds the firmware (the device preset: the
# receiver of device/ on an LM3S6965 evaluation board, image in RAM, and on a micro:bit, image in
# flash), boots each board under qemu-system-arm with its UART on a pseudo-terminal, and uploads
# to it with the built kerno-flash. Every upload's image is read back from the emulated memory
# through QEMU's monitor (xp) and compared byte for byte with the file, and the firmware's
# own record (length, CRC-32, bytes that came after its XOFF) is read beside it. The LM3S6965
# board is flashed once more through each window: the Qt window on a virtual display with a
# window manager (tests/ui/board_upload_test.cpp), and the Win32 window under wine on COM7
# (tests/wine/wine_window_test.cpp).
#
#   scripts/test-device.sh [BUILD_DIR [PATTERN]]
#
# BUILD_DIR holds the built kerno-flash and the window's test programs (build/ when not given);
# PATTERN, an extended regular expression, picks the cases whose line matches it. The case under
# wine runs only when PATTERN picks it: scripts/test-windows.sh builds kerno.exe and the wine
# session's programs, and then runs it so. Prints one line per case, then "N passed, M failed,
# K left to the Windows step"; exits 1 when a case failed. Installs qemu-system-arm,
# gcc-arm-none-eabi and the virtual display when they are missing (needs root then). QEMU gets only pseudo-terminals: this machine's serial
# ports are never opened. KEEP_WORK=1 keeps the work folder (QEMU's log, the last upload's wire
# trace) for a look after a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 2 ]; then
  echo "usage: scripts/test-device.sh [BUILD_DIR [PATTERN]]" >&2
  exit 64
fi
build=$(realpath "${1:-build}")
pattern=${2:-}
flash=$build/cli/kerno-flash
[ -x "$flash" ] || { echo "test-device: $flash is missing: build it first" >&2; exit 2; }
started=$(date +%s)

scripts/install-packages.sh test-device qemu-system-arm gcc-arm-none-eabi xvfb xauth openbox
cmake --preset device >/dev/null
cmake --build --preset device -j 2 >/dev/null
firmware="build-device/device/boards"

work=$(mktemp -d)
qemu_pid=
client_pid=
stop_board() {
  if [ -n "$client_pid" ]; then
    kill "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    client_pid=
  fi
  if [ -n "$qemu_pid" ]; then
    exec {monitor}>&- 2>/dev/null || true
    kill "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
    qemu_pid=
  fi
}
cleanup() {
  stop_board
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# Neither the uploader nor anything it lists may touch this machine's serial devices.
export KERNO_TTY_CLASS_DIR="$work/no-serial-devices" KERNO_SIM_DIR="$work/sim"
mkdir -p "$KERNO_TTY_CLASS_DIR"

passed=0
failed=0
skipped=0
report() {  # report OK|FAIL TEXT
  if [ "$1" = OK ]; then
    passed=$((passed + 1))
    echo "ok    $2"
  else
    failed=$((failed + 1))
    echo "FAIL  $2"
  fi
}

# A process of this script's that has ended stays a zombie until it is waited for: kill -0 alone
# would call it alive.
alive() {
  local state=Z
  read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" || true
  [ "$state" != Z ]
}

# run_client LIMIT OUTPUT COMMAND...: a client of the board (the uploader, a window's test) in
# the background, its output in the file OUTPUT, ended after LIMIT seconds or as soon as QEMU is
# gone; sets code to its exit status.
run_client() {
  local limit=$1 output=$2
  shift 2
  timeout "$limit" "$@" >"$output" 2>&1 &
  client_pid=$!
  while alive "$client_pid"; do
    if ! alive "$qemu_pid"; then
      kill "$client_pid" 2>/dev/null || true
      echo "test-device: QEMU ended during the case: $(tail -n 3 "$work/qemu.log")" >>"$output"
      break
    fi
    sleep 0.1
  done
  code=0
  wait "$client_pid" || code=$?
  client_pid=
}

# boot BOARD: QEMU with the board's firmware, its UART on a pseudo-terminal ($port), its monitor
# on a pipe that the script writes to.
boot() {
  local board=$1 elf=$firmware/firmware-$1.elf
  rm -f "$work/monitor" "$work/qemu.log"
  mkfifo "$work/monitor"
  qemu-system-arm -M "$board" -nographic -serial pty -monitor stdio -kernel "$elf" \
    <"$work/monitor" >"$work/qemu.log" 2>&1 &
  qemu_pid=$!
  exec {monitor}>"$work/monitor"
  port=
  for _ in $(seq 100); do
    port=$(grep -ao '/dev/pts/[0-9]*' "$work/qemu.log" | head -n1 || true)
    [ -n "$port" ] && break
    alive "$qemu_pid" || break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "test-device: $board did not boot: $(cat "$work/qemu.log")" >&2; return 1; }
  record_address=0x$(arm-none-eabi-nm "$elf" | awk '/ kerno_last_upload$/ {print $1}')
  image_address=0x$(arm-none-eabi-nm "$elf" | awk '/ kerno_image$/ {print $1}')
}

# dump ADDRESS LENGTH FILE: the emulated memory as seen by the board's CPU, one byte a line in
# hexadecimal, through the monitor's xp (pmemsave reads the machine's bus, which on the micro:bit
# is not where the SoC's memory is).
dump() {
  local before lines=$((($2 + 7) / 8))
  before=$(stat -c %s "$work/qemu.log")
  echo "xp /$2xb $1" >&"$monitor"
  for _ in $(seq 200); do
    tail -c +$((before + 1)) "$work/qemu.log" | tr -d '\r' | grep -a '^[0-9a-f]\{16\}:' >"$3.lines" || true
    if [ "$(wc -l <"$3.lines")" -ge "$lines" ]; then
      cut -d: -f2- "$3.lines" | tr -s ' ' '\n' | sed -n 's/^0x//p' | head -n "$2" >"$3"
      return 0
    fi
    alive "$qemu_pid" || return 1
    sleep 0.05
  done
  return 1
}

# Where the board's CPU is, for a failed case: a firmware stuck in a loop shows there.
cpu_state() {
  local before
  before=$(stat -c %s "$work/qemu.log")
  echo "info registers" >&"$monitor"
  sleep 0.5
  tail -c +$((before + 1)) "$work/qemu.log" | tr -d '\r' | grep -ao 'R15=[0-9a-f]*' | head -n1 || true
}

# The firmware's record, in the order of struct kerno_device_record (device/boards/firmware_main.c):
# eight 32-bit words, least significant byte first.
read_record() {
  dump "$record_address" 32 "$work/record.hex" || return 1
  local bytes words=() i
  mapfile -t bytes <"$work/record.hex"
  for i in 0 4 8 12 16 20 24 28; do
    words+=($((16#${bytes[i + 3]}${bytes[i + 2]}${bytes[i + 1]}${bytes[i]})))
  done
  read -r _ abandoned length _ _ after_xoff pauses lost <<<"${words[*]}"
}

# upload CASE SIZE: one upload by kerno-flash that must pass, the image read back and compared.
upload() {
  head -c "$2" /dev/urandom >"$work/image.bin"
  through "$1" "$2" 60 kerno-flash "$flash" --port "$port" --json --trace "$work/trace.log" "$work/image.bin"
}

# through CASE SIZE LIMIT WHAT COMMAND...: the command (WHAT, in a failure's line) uploads
# $work/image.bin (SIZE bytes) to the board and must pass within LIMIT seconds; the image is then
# read back and compared.
through() {
  local name=$1 size=$2 limit=$3 what=$4 code t0 took seconds
  shift 4
  t0=$(date +%s%N)
  run_client "$limit" "$work/result.txt" "$@"
  took=$((($(date +%s%N) - t0) / 10000000))
  seconds=$(printf '%d.%02d' $((took / 100)) $((took % 100)))
  if ! read_record; then
    report FAIL "$name: the firmware's record could not be read"
    return
  fi
  dump "$image_address" "$size" "$work/stored.hex" || true
  od -An -v -tx1 "$work/image.bin" | tr -s ' ' '\n' | sed '/^$/d' >"$work/image.hex"
  local figures="bytes after XOFF $after_xoff, pauses $pauses, lost $lost"
  if [ "$code" -ne 0 ]; then
    report FAIL "$name: $what ended with $code in $seconds s ($figures, the board at $(cpu_state)): $(tail -n 40 "$work/result.txt")"
  elif ! cmp -s "$work/image.hex" "$work/stored.hex"; then
    report FAIL "$name: the image read back from the device differs from the file ($figures)"
  elif [ "$length" -ne "$size" ] || [ "$lost" -ne 0 ]; then
    report FAIL "$name: the firmware recorded $length bytes ($figures)"
  else
    report OK "$name: passed in $seconds s, read back equal; $figures"
  fi
}

# interrupted BOARD: SIGINT in the middle of a 50 KiB upload; the next upload passes once the
# device has given up on the half image.
interrupted() {
  local name=$1 code=0 before
  read_record || true
  before=${abandoned:-0}
  head -c 51200 /dev/urandom >"$work/image.bin"
  timeout 60 "$flash" --port "$port" "$work/image.bin" >"$work/result.txt" 2>&1 &
  client_pid=$!
  # The signal goes in once the stream has begun, which the uploader's own count of bytes written
  # shows (announce frames alone stay far below it), not after a fixed time: an unloaded machine
  # sends the whole image in under a second, a loaded one may not have had its answer yet.
  local uploader written=0 tries=0
  while [ "$written" -lt 1024 ] && [ "$tries" -lt 3000 ] && alive "$client_pid" && alive "$qemu_pid"; do
    uploader=$(cat "/proc/$client_pid/task/$client_pid/children" 2>/dev/null || true)
    written=$(awk '/^wchar:/ {print $2}' "/proc/${uploader// /}/io" 2>/dev/null || echo 0)
    written=${written:-0}
    tries=$((tries + 1))
    sleep 0.01
  done
  kill -INT "$client_pid" 2>/dev/null || true
  wait "$client_pid" || code=$?
  client_pid=
  if [ "$code" -ne 130 ]; then
    report FAIL "$name: SIGINT mid-stream ended kerno-flash with $code, not 130: $(cat "$work/result.txt")"
    return
  fi
  # The uploader announces every 100 ms, and a device still in the half image takes the frames
  # as image bytes: the next upload starts once the device has fallen silent and given up.
  local waited=0
  while read_record && [ "$abandoned" -le "$before" ] && [ "$waited" -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if [ "${abandoned:-0}" -le "$before" ]; then
    report FAIL "$name: the device did not give up on the half image within 30 s"
    return
  fi
  report OK "$name: kerno-flash ended with 130, the device gave up on the half image after $((waited / 10)).$((waited % 10)) s (bytes after XOFF $after_xoff)"
  upload "$name, then the next upload (1 KiB)" 1024
}

# the_window CASE: the Qt window on a virtual display with a window manager uploads 20 KiB.
the_window() {
  local program=$build/tests/ui/kerno_ui_board_test
  [ -x "$program" ] || { report FAIL "$1: $program is missing: build the default preset"; return; }
  head -c 20480 /dev/urandom >"$work/image.bin"
  through "$1" 20480 120 "the window's test" env KERNO_BOARD_PORT="$port" KERNO_BOARD_IMAGE="$work/image.bin" \
    tests/ui/on_a_display.sh "$program" 'UiOnABoard.*'
}

# the_window_under_wine CASE: the Win32 window under wine uploads 20 KiB on COM7; the bound
# leaves room for making the wine prefix.
the_window_under_wine() {
  local program=$build/tests/wine/kerno_wine_test
  [ -x "$program" ] || { report FAIL "$1: $program is missing: scripts/test-windows.sh builds it"; return; }
  head -c 20480 /dev/urandom >"$work/image.bin"
  through "$1" 20480 400 "the window's test under wine" env KERNO_BOARD_PORT="$port" KERNO_BOARD_IMAGE="$work/image.bin" \
    "$program" --gtest_filter='WineWindow.UploadToAnEmulatedBoardOnCom7'
}

run_board() {
  local board=$1 cases=() wanted=() name
  cases=("1 B" "64 B" "1024 B" "51200 B" "a second 1 KiB into the same running device")
  if [ "$board" = lm3s6965evb ]; then
    cases+=("the window (kerno on a display)" "the window under wine (kerno.exe on COM7)")
  fi
  cases+=("SIGINT mid-stream")
  for name in "${cases[@]}"; do
    if [ -z "$pattern" ] || [[ "$board: $name" =~ $pattern ]]; then
      wanted+=("$name")
    fi
  done
  [ ${#wanted[@]} -gt 0 ] || return 0
  boot "$board" || { report FAIL "$board: did not boot"; return; }
  for name in "${wanted[@]}"; do
    case $name in
      *" B") upload "$board: $name" "${name% B}" ;;
      "a second"*) upload "$board: $name" 1024 ;;
      *wine*)
        if [ -n "$pattern" ]; then
          the_window_under_wine "$board: $name"
        else
          skipped=$((skipped + 1))
          echo "skip  $board: $name: scripts/test-windows.sh runs it once it has built kerno.exe"
        fi
        ;;
      "the window"*) the_window "$board: $name" ;;
      SIGINT*) interrupted "$board: $name" ;;
    esac
  done
  stop_board
}

for board in lm3s6965evb microbit; do
  run_board "$board"
done

echo "test-device: $passed passed, $failed failed, $skipped left to the Windows step in $(($(date +%s) - started)) s"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# The uploader on real Linux serial drivers: a small virtual machine (QEMU, the Debian kernel,
# busybox) runs the built kerno-flash on the kernel's ftdi_sio driver (QEMU's emulated FTDI
# adapter), its 8250 driver (an emulated 16550 UART) and its cdc_acm driver. The first two are
# wired to a kerno-device-sim on a pseudo-terminal of this machine, and the QEMU monitor plugs,
# unplugs and rewires the adapter. The CDC-ACM device is a USB gadget inside the guest (dummy_hcd,
# a configfs gadget with an ACM function), served by a kerno-device-sim in the guest on the
# gadget's /dev/ttyGS0; binding it to its controller and unbinding it plug and unplug it. The
# guest's own console (ttyS0) carries the commands in and the results out.
#
#   scripts/test-real-drivers.sh [BUILD_DIR [PATTERN]]
#
# BUILD_DIR is the default preset's folder (build/ when not given); PATTERN, an extended regular
# expression, picks the cases whose line matches it (all of them when not given).
# Prints one line per case, then "N passed, M failed"; exits 1 when a case failed. A QEMU that
# dies of a signal mid-case is reported in one line, and the case runs once more on a fresh
# guest; a second such death fails it. KERNO_REAL_DRIVERS_CASE_HOOK, when set, is a shell command
# started beside each attempt of a case, with QEMU_PID, CASE and ATTEMPT in its environment (the
# script's own test, scripts/test-real-drivers-crash.sh, kills QEMU from it). The kernel is
# downloaded once into BUILD_DIR/real-drivers/. Installs QEMU, busybox and cpio when they are
# missing (needs root then). QEMU gets only pseudo-terminals and its own emulated devices: this
# machine's serial ports are never opened.

# The guest's command lines are quoted as they are: its own shell expands them.
# shellcheck disable=SC2016
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 2 ]; then
  echo "usage: scripts/test-real-drivers.sh [BUILD_DIR [PATTERN]]" >&2
  exit 64
fi
build=$(realpath "${1:-build}")
pattern=${2:-}
flash=$build/cli/kerno-flash
sim=$build/tools/kerno-device-sim
for program in "$flash" "$sim"; do
  [ -x "$program" ] || { echo "test-real-drivers: $program is missing: build it first" >&2; exit 2; }
done
started=$(date +%s)

scripts/install-packages.sh test-real-drivers qemu-system-x86 busybox-static cpio

# ---------------------------------------------------------------------------------------------
# The guest's kernel: the package Debian's linux-image-amd64 points at, unpacked once. Only the
# kernel and the modules the guest loads are kept.
modules=(xhci-pci ftdi_sio dummy_hcd usb_f_acm cdc-acm)
kernel_of_the_day() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}'; }
kernel_package=$(kernel_of_the_day)
if [ -z "$kernel_package" ] && [ "$(id -u)" -eq 0 ]; then
  apt-get update >/dev/null
  kernel_package=$(kernel_of_the_day)
fi
[ -n "$kernel_package" ] || { echo "test-real-drivers: apt knows no linux-image-amd64 (apt-get update?)" >&2; exit 1; }
cache=$build/real-drivers/$kernel_package
# A cache from before a module joined the list is unpacked again.
cached=true
[ -f "$cache/vmlinuz" ] || cached=false
for module in "${modules[@]}"; do grep -qx -- "$module" "$cache/modules/order" 2>/dev/null || cached=false; done
if ! $cached; then
  rm -rf "$cache" "$cache.unpack"
  mkdir -p "$cache.unpack" "$cache/modules"
  (cd "$cache.unpack" && { apt-get download "$kernel_package" 2>/dev/null ||
    { apt-get update >/dev/null && apt-get download "$kernel_package"; }; })
  dpkg-deb -x "$cache.unpack"/*.deb "$cache.unpack/root"
  tree=$(echo "$cache.unpack"/root/lib/modules/*)
  # Each module with the ones it depends on, in loading order (the .ko names them itself).
  load_order=()
  add_module() {
    local name=$1 file dependencies dependency
    for loaded in "${load_order[@]}"; do [ "$loaded" = "$name" ] && return; done
    file=$(find "$tree" -name "$name.ko" -print -quit)
    [ -n "$file" ] || { echo "test-real-drivers: $kernel_package has no module $name.ko" >&2; exit 1; }
    dependencies=$(grep -ao 'depends=[[:print:]]*' "$file" | head -n1 | cut -d= -f2 || true)
    for dependency in ${dependencies//,/ }; do add_module "$dependency"; done
    cp "$file" "$cache/modules/"
    load_order+=("$name")
  }
  for module in "${modules[@]}"; do add_module "$module"; done
  printf '%s\n' "${load_order[@]}" >"$cache/modules/order"
  cp "$cache.unpack"/root/boot/vmlinuz-* "$cache/vmlinuz.part"
  mv "$cache/vmlinuz.part" "$cache/vmlinuz"
  rm -rf "$cache.unpack"
fi

work=$(mktemp -d)
qemu_pid=
hook_pid=
sim_pids=()
reader_pids=()
keeper_pids=()
# Whatever ends the run (an error, Ctrl-C, a test runner's time limit), nothing it started stays.
cleanup() {
  local pid alive
  for pid in $qemu_pid "${sim_pids[@]}" "${reader_pids[@]}" "${keeper_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  [ -z "$hook_pid" ] || kill -- -"$hook_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    alive=false
    for pid in $qemu_pid "${sim_pids[@]}" "${reader_pids[@]}" "${keeper_pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=true; done
    $alive || break
    sleep 0.1
  done
  for pid in $qemu_pid "${sim_pids[@]}" "${reader_pids[@]}" "${keeper_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export KERNO_SIM_DIR=$work/registry

# ---------------------------------------------------------------------------------------------
# The guest: busybox, the modules, kerno-flash with its libraries and loader, two images, and an
# init that loads the drivers and then runs the lines it reads from the console, each answered
# by its output between markers.
root=$work/root
mkdir -p "$root"/{bin,etc,img,modules,proc,sys,dev,tmp}
cp /bin/busybox "$root/bin/"
cp "$cache"/modules/* "$root/modules/"
strip --strip-debug -o "$root/bin/kerno-flash" "$flash"
strip --strip-debug -o "$root/bin/kerno-device-sim" "$sim"
for library in $(ldd "$flash" "$sim" | grep -v ':$' | grep -o '/[^ ]*' | sort -u); do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done
head -c 8192 /dev/urandom >"$root/img/small.bin"
head -c 32768 /dev/urandom >"$root/img/large.bin"
head -c 131072 /dev/urandom >"$root/img/huge.bin"
printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\ndialout:x:20:\n' >"$root/etc/group"
: >"$root/etc/shadow"
cat >"$root/init" <<'GUEST'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
exec </dev/console >/dev/console 2>&1
dmesg -n 1
for module in $(cat /modules/order); do insmod "/modules/$module.ko"; done
stty -echo

# The CDC-ACM device: a gadget with one ACM function on dummy_hcd's controller. Bound to it, the
# gadget is plugged into the guest's own USB: cdc_acm gives /dev/ttyACM0, the gadget /dev/ttyGS0.
mount -t configfs none /sys/kernel/config
gadget=/sys/kernel/config/usb_gadget/kerno
mkdir -p $gadget/strings/0x409 $gadget/configs/c.1 $gadget/functions/acm.GS0
echo 0x1209 >$gadget/idVendor
echo 0x0001 >$gadget/idProduct
echo Kerno >$gadget/strings/0x409/manufacturer
echo "Kerno test board" >$gadget/strings/0x409/product
echo KERNO-ACM-24 >$gadget/strings/0x409/serialnumber
ln -s $gadget/functions/acm.GS0 $gadget/configs/c.1/

# A marker on the console, for the host to act on while a command runs; it carries the
# command's id, so that no later command takes it for its own.
mark() { echo "@@$* $id" >/dev/console; }
# Hundredths of a second since boot.
now() { read -r up _ </proc/uptime; echo "${up%.*}${up#*.}"; }
# wait_port PATH [gone]: until the port is there (or gone), at most 15 s.
wait_port() {
  for _ in $(seq 300); do
    if [ "$2" = gone ]; then [ -e "$1" ] || return 0; else [ -e "$1" ] && return 0; fi
    sleep 0.05
  done
  echo "wait_port: $1 never ${2:-came}" >&2
  return 1
}
# stop_after SECONDS SIGNAL COMMAND...: runs the command, and if it still runs after SECONDS,
# sends SIGNAL; prints how long it took to end after the signal (in hundredths).
stop_after() {
  local seconds=$1 signal=$2 pid code sent
  shift 2
  "$@" &
  pid=$!
  sleep "$seconds"
  if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; echo "ended before the signal" >&2; return 99; fi
  sent=$(now)
  kill -"$signal" "$pid"
  wait "$pid"
  code=$?
  echo "ended=$(($(now) - sent))" >&2
  return $code
}
# holds PID PATH: until the process has PATH open, at most 15 s.
holds() {
  for _ in $(seq 300); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -q " $2\$" && return 0
    sleep 0.05
  done
  return 1
}
# mid_stream ACTION PORT COMMAND...: runs the command and, a second after it opened the port
# (however long a loaded machine took to get there), asks for ACTION on the line: `unplug` (the
# port goes; the time counts from its going) or `stall` (the device stops reading). Prints how
# long the command ran on after that (in hundredths).
mid_stream() {
  local action=$1 port=$2 pid code since
  shift 2
  "$@" &
  pid=$!
  holds "$pid" "$port"
  sleep 1
  case $action:$port in
    unplug:/dev/ttyACM0) acm_unplug ;;
    stall:/dev/ttyACM0) kill -STOP "$(cat /tmp/sim.pid)" ;;
    *) mark "$action" ;;
  esac
  if [ "$action" = unplug ]; then wait_port "$port" gone; fi
  since=$(now)
  wait "$pid"
  code=$?
  echo "ended=$(($(now) - since))" >&2
  return $code
}
# gone PID: the process has ended (a zombie too: its parent, this shell, may not have reaped it).
gone() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)
  [ -z "$state" ] || [ "$state" = Z ]
}
# acm_plug, acm_unplug: the gadget bound to its controller (until /dev/ttyACM0 is there) or not.
acm_plug() {
  [ -n "$(cat $gadget/UDC)" ] || ls /sys/class/udc >$gadget/UDC
  wait_port /dev/ttyACM0
}
acm_unplug() {
  echo >$gadget/UDC
  wait_port /dev/ttyACM0 gone
}
# acm_device OPTIONS...: a new simulated device on the gadget's side, the last one stopped, and
# the gadget plugged in.
acm_device() {
  local pid
  if [ -s /tmp/sim.pid ]; then
    pid=$(cat /tmp/sim.pid)
    kill -CONT "$pid" 2>/dev/null; kill "$pid" 2>/dev/null
    for _ in $(seq 100); do gone "$pid" && break; sleep 0.05; done
  fi
  : >/tmp/sim.port
  kerno-device-sim --tty /dev/ttyGS0 "$@" >/tmp/sim.port 2>/tmp/sim.log &
  echo $! >/tmp/sim.pid
  for _ in $(seq 300); do [ -s /tmp/sim.port ] && break; gone "$(cat /tmp/sim.pid)" && break; sleep 0.05; done
  [ -s /tmp/sim.port ] || { echo "acm_device: the simulated device did not start: $(cat /tmp/sim.log)" >&2; return 1; }
  acm_plug
}
# acm_log: what the device logged of its upload, once it has (at most 2 s), after a heading line.
acm_log() {
  for _ in $(seq 40); do grep -q "upload\|hung up" /tmp/sim.log && break; sleep 0.05; done
  echo "device log:"
  cat /tmp/sim.log
}
# lines FILE N: waits until FILE has N lines, at most 20 s.
lines() {
  for _ in $(seq 400); do [ "$(wc -l <"$1")" -ge "$2" ] && return 0; sleep 0.05; done
  return 1
}

echo "@@ready"
while IFS= read -r line; do
  id=${line%% *}
  ( eval "${line#* }" ) >/tmp/out 2>/tmp/err
  code=$?
  echo "@@out $id"; cat /tmp/out; echo "@@err $id"; cat /tmp/err; echo "@@end $id $code"
done
GUEST
chmod +x "$root/init"
# The guest's own user (the group case) must reach its shell, kerno-flash and the images, whatever
# this machine's umask made of the tree: a umask of 027 or 077 would close the guest's / to it.
chmod -R go+rX,go-w "$root"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initrd"

# ---------------------------------------------------------------------------------------------
# Simulated devices, one per case and port; a new one replaces the last on its port.
sim_count=0
# start_sim OPTIONS...: leaves the device's pseudo-terminal in `pty` and its log in `sim_log`.
start_sim() {
  sim_count=$((sim_count + 1))
  sim_log=$work/sim$sim_count.log
  : >"$work/sim$sim_count.port"
  "$sim" "$@" >"$work/sim$sim_count.port" 2>"$sim_log" &
  sim_pids+=($!)
  for _ in $(seq 500); do [ -s "$work/sim$sim_count.port" ] && break; sleep 0.01; done
  pty=$(head -n1 "$work/sim$sim_count.port")
  [ -n "$pty" ] || { echo "test-real-drivers: the simulated device did not start" >&2; exit 1; }
}

# The monitor speaks QMP: one JSON command a line, one answer a line, events between them.
# Every wait below also ends once QEMU has gone, and the case then runs on to its end at once.
qmp() {
  local answers
  answers=$(grep -c '^{"return"\|^{"error"' "$monitor_log" || true)
  echo "$1" >&"$monitor_fd"
  for _ in $(seq 500); do
    [ "$(grep -c '^{"return"\|^{"error"' "$monitor_log" || true)" -gt "$answers" ] && break
    qemu_running || return 0
    sleep 0.02
  done
  if grep '^{"return"\|^{"error"' "$monitor_log" | tail -n1 | grep -q '^{"error"'; then
    echo "test-real-drivers: QEMU refused $1: $(tail -n1 "$monitor_log")" >&2
    exit 1
  fi
}

chardev_count=0
adapter_plugged=false
# unplug_adapter: takes the adapter off the bus (the guest sees it go a moment later).
unplug_adapter() {
  if $adapter_plugged; then
    local deleted
    deleted=$(grep -c '"DEVICE_DELETED".*"adapter"' "$monitor_log" || true)
    qmp '{"execute":"device_del","arguments":{"id":"adapter"}}'
    for _ in $(seq 500); do
      [ "$(grep -c '"DEVICE_DELETED".*"adapter"' "$monitor_log" || true)" -gt "$deleted" ] && break
      qemu_running || break
      sleep 0.02
    done
    qmp "{\"execute\":\"chardev-remove\",\"arguments\":{\"id\":\"ftdi$chardev_count\"}}"
    adapter_plugged=false
  fi
}
# plug_adapter OPTIONS...: a new FTDI adapter with a new simulated device behind it.
plug_adapter() {
  start_sim "$@"
  chardev_count=$((chardev_count + 1))
  qmp "{\"execute\":\"chardev-add\",\"arguments\":{\"id\":\"ftdi$chardev_count\",\"backend\":{\"type\":\"serial\",\"data\":{\"device\":\"$pty\"}}}}"
  qmp "{\"execute\":\"device_add\",\"arguments\":{\"driver\":\"usb-serial\",\"id\":\"adapter\",\"bus\":\"xhci.0\",\"chardev\":\"ftdi$chardev_count\",\"serial\":\"$adapter_serial\"}}"
  adapter_plugged=true
}
# replug_adapter OPTIONS...: the same while the guest is idle, waiting until it sees the swap.
replug_adapter() {
  if $adapter_plugged; then
    unplug_adapter
    guest 'wait_port /dev/ttyUSB0 gone'
  fi
  plug_adapter "$@"
  guest 'wait_port /dev/ttyUSB0'
}
# rewire_uart OPTIONS...: a new simulated device on the 16550's line.
rewire_uart() {
  start_sim "$@"
  qmp "{\"execute\":\"chardev-change\",\"arguments\":{\"id\":\"uart\",\"backend\":{\"type\":\"serial\",\"data\":{\"device\":\"$pty\"}}}}"
}

# ---------------------------------------------------------------------------------------------
# Talking to the guest over its console.
command_count=0
console_text() { tr -d '\r' <"$console_log"; }
# guest_start COMMAND: sends a command line; `command_id` names its answer.
guest_start() {
  command_count=$((command_count + 1))
  command_id=c$command_count
  echo "$command_id ${1//$'\n'/ }" >&"$console_fd"
}
# wait_console TEXT SECONDS: until the console shows the line TEXT.
wait_console() {
  local deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    console_text | grep -qx -- "$1" && return 0
    qemu_running || return 1
    sleep 0.05
  done
  return 1
}
# guest_finish: waits for the running command's answer (at most 60 s), leaving `out`, `err`, `code`;
# a guest that does not answer is lost for the rest of the run.
guest_finish() {
  out='' err='' code=none
  local ended
  for _ in $(seq 1200); do
    ended=$(console_text | grep -m1 "^@@end $command_id " || true)
    [ -n "$ended" ] && break
    qemu_running || return 0
    sleep 0.05
  done
  if [ -z "$ended" ]; then
    guest_lost=true
    problems+=" the guest stopped answering;"
    return 0
  fi
  code=${ended##* }
  out=$(console_text | sed -n "/^@@out $command_id\$/,/^@@err $command_id\$/p" | sed '1d;$d')
  err=$(console_text | sed -n "/^@@err $command_id\$/,/^@@end $command_id /p" | sed '1d;$d')
}
guest() { guest_start "$1"; guest_finish; }

# ---------------------------------------------------------------------------------------------
# Checks: each failed one adds its reason to `problems`.
expect_code() { [ "$code" = "$1" ] || problems+=" exit code $code, not $1;"; }
expect_out() { grep -q -- "$1" <<<"$out" || problems+=" no '$1' in the output;"; }
expect_err() { grep -q -- "$1" <<<"$err" || problems+=" no '$1' on stderr;"; }
# expect_fields 'KEY=VALUE ...': members of the JSON result ("exit" is the exit code).
expect_fields() {
  local field
  for field in $1; do
    if [ "${field%%=*}" = exit ]; then
      expect_code "${field#*=}"
    else
      grep -qF "\"${field%%=*}\":${field#*=}" <<<"$out" || problems+=" no ${field%%=*}=${field#*=} in $out;"
    fi
  done
}
# expect_received BYTES|all: what the device logged of the image; "all" is the whole file intact.
expect_received() {
  local file_crc size logged
  for _ in $(seq 40); do grep -q "upload\|hung up" "$sim_log" && break; qemu_running || break; sleep 0.05; done
  logged=$(cat "$sim_log")
  if [ "$1" = all ]; then
    size=$(grep -o '"sent":[0-9]*' <<<"$out" | cut -d: -f2 || true)
    file_crc=$(grep -o '"file_crc":"[^"]*"' <<<"$out" | cut -d'"' -f4 || true)
    grep -qF "received $size, CRC-32 $file_crc" <<<"$logged" ||
      problems+=" the device did not log the whole image intact ($logged);"
  else
    grep -qF "hung up after $1 image bytes" <<<"$logged" || problems+=" the device logged: $logged;"
  fi
}
# expect_within HUNDREDTHS: the time the guest measured ("ended=N" on stderr).
expect_within() {
  local took
  took=$(grep -o 'ended=[0-9]*' <<<"$err" | cut -d= -f2 || true)
  { [ -n "$took" ] && [ "$took" -le "$1" ]; } || problems+=" ended after ${took:-?} hundredths of a second, not within $1;"
}

port_of() {
  case $1 in
    usb) echo /dev/ttyUSB0 ;;
    acm) echo /dev/ttyACM0 ;;
    *) echo /dev/ttyS1 ;;
  esac
}
wire() {
  case $1 in
    usb) replug_adapter "${@:2}" ;;
    acm) wire_gadget "${@:2}" ;;
    *) rewire_uart "${@:2}" ;;
  esac
}
# wire_gadget OPTIONS...: the case's device in the guest, on the gadget's side; it is started by
# the case's own command (`on_gadget`), which saves a round trip to the guest.
wire_gadget() {
  sim_count=$((sim_count + 1))
  sim_log=$work/sim$sim_count.log
  : >"$sim_log"
  gadget_setup="acm_device $*"
}
on_gadget() { echo "$gadget_setup || exit 99; $1"; }
# logged_on PORT COMMAND: the command, and for the gadget its device started before it and the
# device's log after it on stderr, which take_device_log then keeps as the case's `sim_log`.
logged_on() {
  if [ "$1" = acm ]; then on_gadget "$2; code=\$?; acm_log >&2; exit \$code"; else echo "$2"; fi
}
take_device_log() {
  [ "$1" = acm ] || return 0
  sed -n '/^device log:$/,$p' <<<"$err" >"$sim_log"
  err=$(sed '/^device log:$/,$d' <<<"$err")
}

# ---------------------------------------------------------------------------------------------
# The cases. Each runner gets the port's kind (usb: the FTDI adapter, uart: the 16550, acm: the
# CDC-ACM gadget), the device's options and the expectation of its table row.

# An upload to a device with a fault: the JSON verdict, the exit code, and what the device got.
# A device paced at a line rate gets the large image, which outgrows the drivers' buffers.
run_upload() {
  local port image=small
  port=$(port_of "$1")
  [[ $2 == *--baud* ]] && image=large
  # shellcheck disable=SC2086
  wire "$1" $2
  guest "$(logged_on "$1" "kerno-flash --json --port $port /img/$image.bin")"
  take_device_log "$1"
  expect_fields "${3% received=*}"
  expect_received "${3##*received=}"
}

# A device that hangs up after an XOFF on a UART: the line carries no hang-up, so the upload
# waits in the pause as it would for any paused device, until the operator stops it.
run_upload_stopped() {
  local port
  port=$(port_of "$1")
  # shellcheck disable=SC2086
  wire "$1" $2
  guest "$(logged_on "$1" "stop_after 3 INT kerno-flash --json --port $port /img/small.bin")"
  take_device_log "$1"
  expect_fields "${3% received=*}"
  expect_received "${3##*received=}"
  expect_within 100
}

# The port list over the guest's sysfs: the adapter with its identity, the UART, never the console.
run_list() {
  replug_adapter
  guest 'kerno-flash --list --json'
  expect_code 0
  expect_out "{\"name\":\"/dev/ttyUSB0\",\"description\":\"QEMU USB SERIAL, serial $adapter_serial, USB 0403:6001, latency timer [0-9]* ms\",\"driver\":\"ftdi_sio\",\"manufacturer\":\"QEMU\",\"product\":\"QEMU USB SERIAL\",\"serial_number\":\"$adapter_serial\",\"vid\":\"0403\",\"pid\":\"6001\""
  expect_out '{"name":"/dev/ttyS1","description":"[a-z0-9]* UART","driver":"[a-z0-9]*"'
  expect_out '"latency_timer_ms":[0-9]'
  if grep -q '"/dev/ttyS0"' <<<"$out"; then problems+=" the console is listed;"; fi
  # The 8250 driver also registers the legacy ports with no UART behind them.
  if grep -q '"/dev/ttyS[23]"' <<<"$out"; then problems+=" a port without a UART is listed;"; fi
}

# The gadget in the port list: the identity it was given, with cdc_acm as its driver.
run_list_acm() {
  wire_gadget
  guest "$(on_gadget 'kerno-flash --list --json')"
  expect_code 0
  expect_out '{"name":"/dev/ttyACM0","description":"Kerno test board, serial KERNO-ACM-24, USB 1209:0001","driver":"cdc_acm","manufacturer":"Kerno","product":"Kerno test board","serial_number":"KERNO-ACM-24","vid":"1209","pid":"0001","by_id":null,"latency_timer_ms":null'
}

# The console refused before a byte reaches it: the announce frame's 0xAA never shows on it.
run_console() {
  local before
  before=$(stat -c %s "$console_log")
  guest 'kerno-flash --json --port /dev/ttyS0 /img/small.bin'
  expect_code 2
  expect_err 'system console'
  if tail -c +$((before + 1)) "$console_log" | LC_ALL=C grep -aq $'\xaa'; then
    problems+=" bytes of the upload reached the console;"
  fi
}

# The adapter unplugged mid-stream: a link failure that names it, at most 2 s after. The device
# takes the image without pausing, so that it sends nothing while the adapter goes: a byte from
# the device that reaches the adapter after its device_del crashes Debian's QEMU 7.2 (the removed
# adapter, off its bus by then, is woken up for it: a NULL bus in usb_wakeup). The guest's bytes
# still stream towards the device when the cable is pulled.
run_unplug() {
  # shellcheck disable=SC2086
  replug_adapter $2
  guest_start 'mid_stream unplug /dev/ttyUSB0 kerno-flash --json --port /dev/ttyUSB0 /img/large.bin'
  if wait_console "@@unplug $command_id" 20; then unplug_adapter; fi
  guest_finish
  expect_fields 'exit=2'
  expect_out 'disconnected'
  expect_within 200
}

# --repeat over an adapter unplugged after the first device and plugged in again with the next.
# The first device serves one upload only: an announce frame that reaches it before the unplug
# finds it hanging up, which takes the adapter off the bus as well.
run_repeat() {
  # shellcheck disable=SC2086
  replug_adapter $2
  guest_start 'kerno-flash --repeat --json --port /dev/ttyUSB0 /img/small.bin >/tmp/repeat &
    lines /tmp/repeat 1 && mark unplug && wait_port /dev/ttyUSB0 gone && sleep 1 && mark replug &&
    lines /tmp/repeat 2; kill -INT $!; wait $!; code=$?; cat /tmp/repeat; exit $code'
  if wait_console "@@unplug $command_id" 30; then unplug_adapter; fi
  if wait_console "@@replug $command_id" 30; then plug_adapter; fi
  guest_finish
  expect_code 130
  expect_err 'waiting for the port to come back'
  expect_out '"device":2,.*"passed":true'
  expect_out '"tally":{"passed":2,"failed":0,"link_failures":0}'
}

# The gadget unplugged mid-stream (unbound from its controller by the guest itself, a second
# into an upload that takes three): a link failure that names it, at most 2 s after.
run_unplug_acm() {
  # shellcheck disable=SC2086
  wire_gadget $2
  guest "$(on_gadget 'mid_stream unplug /dev/ttyACM0 kerno-flash --json --port /dev/ttyACM0 /img/large.bin')"
  expect_fields 'exit=2'
  expect_out 'disconnected'
  expect_within 200
}

# --repeat over the gadget unplugged after its first device and plugged in again with the next.
run_repeat_acm() {
  # shellcheck disable=SC2086
  wire_gadget $2
  guest "$(on_gadget 'kerno-flash --repeat --json --port /dev/ttyACM0 /img/small.bin >/tmp/repeat & flash=$!;
    lines /tmp/repeat 1 && acm_unplug && sleep 1 && acm_device && lines /tmp/repeat 2;
    kill -INT $flash; wait $flash; code=$?; cat /tmp/repeat; exit $code')"
  expect_code 130
  expect_err 'waiting for the port to come back'
  expect_out '"device":2,.*"passed":true'
  expect_out '"tally":{"passed":2,"failed":0,"link_failures":0}'
}

# --pace leaves a CDC-ACM port alone: its 128 KiB go at USB speed, where the pace (97% of
# 115200 baud) would take at least 11.7 s.
run_pace() {
  wire_gadget
  guest "$(on_gadget 'started=$(now); kerno-flash --pace --json --port /dev/ttyACM0 /img/huge.bin; code=$?;
    echo "ended=$(($(now) - started))" >&2; exit $code')"
  expect_fields 'exit=0 passed=true'
  expect_within 585
  echo "      the paced upload of 128 KiB took $(grep -o 'ended=[0-9]*' <<<"$err" | cut -d= -f2) hundredths of a second"
}

# Another program holds the port (a second uploader, waiting for a device that never answers):
# the error names it, the list leaves the port out, and once the holder has gone the port is free.
run_held() {
  rewire_uart --never-answer
  guest 'kerno-flash --port /dev/ttyS1 /img/small.bin 2>/dev/null & sleep 1; kerno-flash --port /dev/ttyS1 /img/small.bin;
    code=$?; kerno-flash --list; kill $!; wait; echo after; kerno-flash --list; exit $code'
  expect_code 2
  expect_err "kerno-flash (pid [0-9]*)"
  if sed '/^after$/,$d' <<<"$out" | grep -q '^/dev/ttyS1 '; then problems+=" the held port is listed;"; fi
  if ! sed '1,/^after$/d' <<<"$out" | grep -q '^/dev/ttyS1 '; then problems+=" the released port is not listed;"; fi
}

# A user outside the port's group: the error names the group and the command that adds the user;
# once the user is a member (this busybox has no adduser: /etc/group is edited), the upload passes.
run_group() {
  replug_adapter
  guest 'echo operator:x:1000:1000::/tmp:/bin/sh >>/etc/passwd && echo operator:x:1000: >>/etc/group &&
    chgrp dialout /dev/ttyUSB0 && chmod 660 /dev/ttyUSB0 &&
    su operator -c "kerno-flash --port /dev/ttyUSB0 /img/small.bin"; code=$?;
    sed -i "s/^dialout:x:20:\$/&operator/" /etc/group; su operator -c "kerno-flash --json --port /dev/ttyUSB0 /img/small.bin"; exit $code'
  expect_code 2
  expect_err "group 'dialout'"
  expect_err 'usermod -aG dialout'
  expect_out '"passed":true'
}

# A signal mid-stream: exit 130 within a second, and the port can be opened again at once.
run_signal() {
  local port
  port=$(port_of "$1")
  # shellcheck disable=SC2086
  wire "$1" $2
  guest "stop_after 1 $3 kerno-flash --json --port $port /img/large.bin; code=\$?; kerno-flash --list; exit \$code"
  expect_code 130
  expect_out '"error":"interrupted'
  expect_out "^$port "
  expect_within 100
}

# A device that stops reading mid-stream (its simulator stopped): the line backs up, the held-up
# write ends the run after its 1 s bound, and the close drops what is still queued instead of
# waiting up to the driver's 30 s for it to drain. On the 16550 only: QEMU's FTDI adapter writes
# to its far end in a call that holds the whole machine until it is read, so a stopped device
# freezes the guest there.
run_stall() {
  local port
  port=$(port_of "$1")
  # shellcheck disable=SC2086
  wire "$1" $2
  local command="mid_stream stall $port kerno-flash --json --port $port /img/huge.bin"
  [ "$1" != acm ] || command=$(on_gadget "$command")
  guest_start "$command"
  # The gadget's device is in the guest, which stops it itself.
  if [ "$1" != acm ] && wait_console "@@stall $command_id" 30; then kill -STOP "${sim_pids[-1]}"; fi
  guest_finish
  [ "$1" = acm ] || kill -CONT "${sim_pids[-1]}"
  expect_fields 'exit=2 port_error="errWrite"'
  expect_within 500
  echo "      the run ended $(grep -o 'ended=[0-9]*' <<<"$err" | cut -d= -f2) hundredths of a second after the device stopped"
}

# The FTDI adapter's latency timer: 1 ms while an upload holds the port, its own again after
# (QEMU's adapter starts at 0 ms, a real one at 16 ms).
run_latency() {
  local before during after
  # shellcheck disable=SC2086
  replug_adapter $2
  guest 'timer=/sys/bus/usb-serial/devices/ttyUSB0/latency_timer; before=$(cat $timer);
    kerno-flash --json --port /dev/ttyUSB0 /img/large.bin >/dev/null & holds $! /dev/ttyUSB0; sleep 0.5;
    during=$(cat $timer); wait $!; code=$?; echo "$before $during $(cat $timer)"; exit $code'
  expect_code 0
  read -r before during after <<<"$out"
  [ "$during" = 1 ] || problems+=" the latency timer was ${during:-?} ms during the run, not 1;"
  [ "$after" = "$before" ] || problems+=" the latency timer was ${before:-?} ms before the run, ${after:-?} ms after;"
}

# name | port | runner | device options | expected
cases=(
  "upload passes|usb|upload||exit=0 passed=true received=all"
  "upload at 115200 baud passes|usb|upload|--baud 115200|exit=0 passed=true received=all"
  "wrong CRC|usb|upload|--crc-error 1|exit=1 failed_check=\"crc\" received=all"
  "wrong length|usb|upload|--length-error -1|exit=1 failed_check=\"length\" received=all"
  "never pauses|usb|upload|--never-pause|exit=1 failed_check=\"pause\" received=all"
  "surplus before the report|usb|upload|--surplus 5|exit=0 passed=true received=all"
  "hangs up mid-stream|usb|upload|--hang-up-after 2048|exit=2 port_error=\"errStatus\" received=2048"
  "upload passes|uart|upload||exit=0 passed=true received=all"
  "upload at 115200 baud passes|uart|upload|--baud 115200|exit=0 passed=true received=all"
  "wrong CRC|uart|upload|--crc-error 1|exit=1 failed_check=\"crc\" received=all"
  "wrong length|uart|upload|--length-error -1|exit=1 failed_check=\"length\" received=all"
  "never pauses|uart|upload|--never-pause|exit=1 failed_check=\"pause\" received=all"
  "surplus before the report|uart|upload|--surplus 5|exit=0 passed=true received=all"
  "hangs up mid-stream: waits in the pause|uart|upload_stopped|--hang-up-after 2048|exit=130 received=2048"
  "--list --json over sysfs|usb|list||"
  "--port on the system console|uart|console||"
  "unplugged mid-stream|usb|unplug|--baud 115200 --never-pause|"
  "--repeat across unplug and replug|usb|repeat|--uploads 1|"
  "held by another program|uart|held||"
  "user without the port's group|usb|group||"
  "SIGINT mid-stream|usb|signal|--baud 115200|INT"
  "SIGTERM mid-stream|uart|signal|--baud 115200|TERM"
  "device stops reading mid-stream: the close does not wait|uart|stall|--baud 115200 --never-pause|"
  "latency timer 1 ms during a run, restored after|usb|latency|--baud 115200|"
  "upload passes|acm|upload||exit=0 passed=true received=all"
  "wrong CRC|acm|upload|--crc-error 1|exit=1 failed_check=\"crc\" received=all"
  "never pauses|acm|upload|--never-pause|exit=1 failed_check=\"pause\" received=all"
  "hangs up mid-stream: waits in the pause|acm|upload_stopped|--hang-up-after 2048|exit=130 received=2048"
  "--list --json: the gadget's identity|acm|list_acm||"
  "unplugged mid-stream|acm|unplug_acm|--baud 115200 --never-pause|"
  "--repeat across unplug and replug|acm|repeat_acm|--uploads 1|"
  "--pace leaves it unpaced|acm|pace||"
  "device stops reading mid-stream: the close does not wait|acm|stall|--baud 115200 --never-pause|"
)

# ---------------------------------------------------------------------------------------------
# Boot: the console and the monitor on pipes of their own, the adapter on an xHCI controller,
# the 16550 as the second ISA serial port (the first is the console). Each guest gets new pipes
# and logs, so that nothing an earlier one left behind reaches it or passes for its answer.
adapter_serial=KERNO-15
boots=0
console_fd=
monitor_fd=
boot() {
  boots=$((boots + 1))
  local pipes=$work/boot$boots
  mkdir "$pipes"
  mkfifo "$pipes"/con.in "$pipes"/con.out "$pipes"/mon.in "$pipes"/mon.out
  console_log=$pipes/console.log monitor_log=$pipes/monitor.log
  : >"$console_log"
  : >"$monitor_log"
  # The pipes to QEMU are held open here as well: a line written to a QEMU that has died lands
  # in the pipe instead of waiting for ever for a reader.
  [ -z "$console_fd" ] || exec {console_fd}>&- {monitor_fd}>&-
  exec {console_fd}<>"$pipes/con.in" {monitor_fd}<>"$pipes/mon.in"
  adapter_plugged=false
  start_sim
  # QEMU is waited for by a keeper of its own, which notes how it ended: the run's own line says
  # so, not the shell's job report.
  qemu_files=$pipes/qemu
  (
    qemu-system-x86_64 -nodefaults -no-user-config -display none -nic none -m 256 -smp 1 \
      -kernel "$cache/vmlinuz" -initrd "$work/initrd" -append "console=ttyS0 quiet loglevel=3 no_timer_check rdinit=/init" \
      -chardev pipe,id=console,path="$pipes/con" -serial chardev:console \
      -chardev pipe,id=monitor,path="$pipes/mon" -mon chardev=monitor,mode=control \
      -device qemu-xhci,id=xhci \
      -chardev serial,id=uart,path="$pty" -device isa-serial,chardev=uart &
    echo $! >"$qemu_files.pid"
    status=0
    wait $! || status=$?
    echo "$status" >"$qemu_files.status"
  ) >"$qemu_files.log" 2>&1 &
  keeper_pids+=($!)
  for _ in $(seq 200); do [ -s "$qemu_files.pid" ] && break; sleep 0.05; done
  qemu_pid=$(cat "$qemu_files.pid")
  cat "$pipes/con.out" >"$console_log" &
  reader_pids+=($!)
  cat "$pipes/mon.out" >"$monitor_log" &
  reader_pids+=($!)
  qmp '{"execute":"qmp_capabilities"}'
  # A loaded machine has been seen to take over two minutes.
  if ! wait_console "@@ready" 300; then
    echo "test-real-drivers: the guest did not boot:" >&2
    console_text >&2
    cat "$qemu_files.log" >&2
    exit 1
  fi
}
# qemu_running: false once QEMU has ended (its zombie too).
qemu_running() {
  local state
  state=$(cut -d' ' -f3 "/proc/$qemu_pid/stat" 2>/dev/null || true)
  [ -n "$state" ] && [ "$state" != Z ]
}
# qemu_ended: `qemu_end` says how the QEMU that has gone ended ("SIGSEGV", "exit code 1").
qemu_ended() {
  local status=
  for _ in $(seq 100); do [ -s "$qemu_files.status" ] && break; sleep 0.05; done
  status=$(cat "$qemu_files.status" 2>/dev/null || true)
  if [ -z "$status" ]; then
    qemu_end="an unknown cause"
  elif [ "$status" -gt 128 ]; then
    qemu_end=SIG$(kill -l $((status - 128)))
  else
    qemu_end="exit code $status"
  fi
}
# start_hook CASE ATTEMPT, stop_hook: the hook of the environment beside one attempt of a case,
# in a process group of its own so that all it started ends with the attempt.
start_hook() {
  [ -n "${KERNO_REAL_DRIVERS_CASE_HOOK:-}" ] || return 0
  QEMU_PID=$qemu_pid CASE=$1 ATTEMPT=$2 setsid bash -c "$KERNO_REAL_DRIVERS_CASE_HOOK" &
  hook_pid=$!
}
stop_hook() {
  [ -n "$hook_pid" ] || return 0
  kill -- -"$hook_pid" 2>/dev/null || true
  wait "$hook_pid" 2>/dev/null || true
  hook_pid=
}

boot
booted=$(($(date +%s) - started))

passed=0 failed=0 guest_lost=false
for row in "${cases[@]}"; do
  IFS='|' read -r name port runner options expected <<<"$row"
  case $port in
    usb) label="FTDI adapter" ;;
    acm) label="CDC-ACM device" ;;
    *) label="16550 UART" ;;
  esac
  grep -qE -- "$pattern" <<<"$label: $name" || continue
  if $guest_lost; then
    failed=$((failed + 1))
    echo "FAIL  $label: $name: not run, the guest stopped answering"
    continue
  fi
  # A QEMU that dies of a signal takes the case's verdict with it: a fresh guest runs it once more.
  for attempt in 1 2; do
    qemu_running || boot
    problems=
    case_started=$(date +%s.%N)
    start_hook "$label: $name" "$attempt"
    "run_$runner" "$port" "$options" "$expected"
    stop_hook
    took=$(printf '%.1f' "$(echo "$(date +%s.%N) - $case_started" | bc)")
    qemu_running && break
    qemu_ended
    if [[ $qemu_end != SIG* ]]; then problems=" QEMU ended with $qemu_end;" && break; fi
    if [ "$attempt" -eq 2 ]; then problems=" QEMU died of $qemu_end again, on a fresh guest;" && break; fi
    echo "test-real-drivers: QEMU died of $qemu_end in '$label: $name' after ${took} s; trying it once more on a fresh guest"
  done
  if [ -z "$problems" ]; then
    passed=$((passed + 1))
    echo "ok    $label: $name (${took} s)"
  else
    failed=$((failed + 1))
    echo "FAIL  $label: $name (${took} s):$problems"
    if [ -n "$err" ]; then while IFS= read -r line; do echo "        $line"; done <<<"$err"; fi
  fi
done
if $guest_lost; then
  echo "test-real-drivers: the guest's console at the end:" >&2
  console_text | tail -n 20 >&2
fi
echo "test-real-drivers: booted in $booted s, $boots guest(s), whole run $(($(date +%s) - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

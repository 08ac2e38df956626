#!/usr/bin/env bash
# Drives many uploads through kerno-flash against kerno-device-sim, each with a fault drawn from a
# seeded random mix, and checks every one: the exit code and the JSON verdict match the fault, no
# run outlasts its bound, and the port is free again afterwards. Then a long-lived window (Qt's
# offscreen platform) uploads again and again: its open descriptors must stay flat.
# Usage: scripts/soak.sh [--runs N] [--presses P] [--seed S] [--short] [build-dir]
#   --runs N     uploads to drive (default 1000)
#   --presses P  Start presses in the window (default 200; none without the window tests)
#   --short      30 uploads and 20 presses, for the test run
#   --seed S     seed of the mix (default 1); the same seed draws the same faults and sizes
# Prints one line per failed run, then "N passed, M failed" and the slowest run. Exit 1 when a
# run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1000 presses=200 seed=1 build=build
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --presses) presses=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --short) runs=30 presses=20; shift ;;
    *) build=$1; shift ;;
  esac
done
flash=$build/cli/kerno-flash
sim=$build/tools/kerno-device-sim
for program in "$flash" "$sim"; do
  [ -x "$program" ] || { echo "soak: $program is missing: build it first" >&2; exit 2; }
done

work=$(mktemp -d)
sim_pid=
# end_sim: the device ends on SIGTERM; one that does not within 5 s is killed.
end_sim() {
  kill "$sim_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
cleanup() {
  if [ -n "$sim_pid" ]; then end_sim; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export KERNO_SIM_DIR=$work/registry
export KERNO_TTY_CLASS_DIR=$work/no-serial-devices
mkdir -p "$KERNO_TTY_CLASS_DIR"
RANDOM=$seed

# A number in [low, high] from the seeded stream, left in `drawn`. Not through $(...): a subshell
# draws from a stream of its own, which the seed does not decide.
draw() { drawn=$(($1 + (RANDOM * 32768 + RANDOM) % ($2 - $1 + 1))); }

image() {
  head -c "$1" /dev/urandom >"$work/image.bin"
}

start_sim() {
  stop_sim
  # Emptied here, not by the redirection below, which the background process may make only after
  # the first look for the new port name.
  : >"$work/port"
  "$sim" "$@" >>"$work/port" 2>"$work/sim.log" &
  sim_pid=$!
  for _ in $(seq 1000); do [ -s "$work/port" ] && break; sleep 0.01; done
  port=$(head -n1 "$work/port")
  [ -n "$port" ] || problems+=" the simulated device did not start;"
}

stop_sim() {
  if [ -n "$sim_pid" ]; then end_sim; fi
  sim_pid=
}

# upload BOUND [STOP_AFTER_SECONDS]: one kerno-flash run, killed at the bound plus a margin so that
# a run that hangs is reported, not waited for; the stop is a SIGTERM, which timeout passes on to
# the uploader alone (--foreground: not a second time through the process group).
# Leaves exit_code, json and seconds.
upload() {
  local bound=$1 stop=${2:-}
  local started ended
  started=$(date +%s.%N)
  timeout --foreground -s KILL $((bound + 5)) "$flash" --json --port "$port" "$work/image.bin" >"$work/json" 2>"$work/err" &
  local pid=$!
  if [ -n "$stop" ]; then
    sleep "$stop"
    kill -TERM "$pid" 2>/dev/null || true
  fi
  set +e
  wait "$pid"
  exit_code=$?
  set -e
  ended=$(date +%s.%N)
  seconds=$(echo "$ended - $started" | bc -l)
  json=$(cat "$work/json")
  if [ "$(echo "$seconds > $bound" | bc -l)" = 1 ]; then
    problems+=" outlasted its bound of ${bound}s"
  fi
}

field() { sed -nE "s/.*\"$1\":\"?([^,\"}]*).*/\1/p" <<<"$json"; }

# expect EXIT PORT_ERROR_PATTERN FAILED_CHECK
expect() {
  [ "$exit_code" = "$1" ] || problems+=" exit $exit_code, not $1 ($(head -c 200 "$work/err"));"
  [[ "$(field port_error)" =~ ^($2)$ ]] || problems+=" port_error $(field port_error), not $2;"
  [ "$(field failed_check)" = "$3" ] || problems+=" failed_check $(field failed_check), not $3;"
  if [ "$3" = null ] && [ "$2" = errNone ]; then
    [ "$(field passed)" = true ] || problems+=" not passed;"
  else
    [ "$(field passed)" = false ] || problems+=" passed;"
  fi
}

# A port that nobody holds is listed as one that can be opened now.
port_free() {
  # Each line of the list is a port's name, then its description.
  timeout 30 "$flash" --list 2>/dev/null | cut -d' ' -f1 | grep -qxF "$port" || problems+=" the port stayed held;"
}

# The mix, by weight: the faults that take ten seconds by design are drawn less often.
faults=(none none none no-pause no-pause wrong-length wrong-length wrong-crc wrong-crc surplus surplus surplus
        slow-report slow-report hang-up hang-up stop stop missing-report interrupted-then-new)

passed=0 failed=0 slowest=0 slowest_run=
declare -A tally
for run in $(seq "$runs"); do
  fault=${faults[$((RANDOM % ${#faults[@]}))]}
  problems=
  tally[$fault]=$((${tally[$fault]:-0} + 1))
  draw 1 65536; size=$drawn
  case $fault in
    none)
      image "$size"; start_sim; upload 15; expect 0 errNone null; port_free ;;
    no-pause)
      image "$size"; start_sim --never-pause; upload 15; expect 1 errNone pause; port_free ;;
    wrong-length)
      draw 1 1000; image "$size"; start_sim --length-error "$drawn"; upload 15; expect 1 errNone length; port_free ;;
    wrong-crc)
      draw 1 2147483647; image "$size"; start_sim --crc-error "$(printf '%X' "$drawn")"; upload 15
      expect 1 errNone crc; port_free ;;
    surplus)
      draw 1 10240; image "$size"; start_sim --surplus "$drawn"; upload 15; expect 0 errNone null; port_free ;;
    slow-report)
      draw 500 2500; image "$size"; start_sim --report-delay-ms "$drawn"; upload 20; expect 0 errNone null; port_free ;;
    missing-report)
      # The closing XON bytes, then silence: ten seconds later the run gives up, and with no
      # report no check is blamed.
      image "$size"; start_sim --no-report; upload 25; expect 2 errNoData null; port_free ;;
    hang-up)
      # The device is gone afterwards, and its port with it.
      draw 0 $((size - 1)); image "$size"; start_sim --hang-up-after "$drawn"; upload 15
      expect 2 'errStatus|errWrite|errRead' "$(field failed_check)" ;;
    stop)
      # A line as slow as the real one, so that the stop falls into the handshake or the stream.
      draw 2 9; size=16384; image "$size"; start_sim --baud 115200; upload 10 "0.$drawn"
      expect 130 errClosing "$(field failed_check)"; port_free ;;
    interrupted-then-new)
      # The device is still inside the first image when the second run starts, and far enough in
      # that the rest of it comes long before the second image is out: its closing XON bytes and
      # report fall into the second stream, after which the line stays silent. The stop comes before
      # the host has handed the whole image to the port, which holds some 20 KiB. This device never
      # gives up on a half image, however long the host is silent between the runs. The second run
      # streams for some 6 s at the line rate and then waits out its 10 s of silence (16 s on an
      # idle machine): its bound leaves a loaded machine room to stretch both (26.5 s beside two
      # CPU hogs, over 45 s beside the asan build, two builds and the fuzzer).
      size=65536; image "$size"; start_sim --baud 115200 --abandon-after 0; upload 10 3.0; expect 130 errClosing "$(field failed_check)"
      port_free
      upload 90; expect 2 errNoData "$(field failed_check)"; port_free ;;
  esac
  stop_sim
  if [ "$(echo "$seconds > $slowest" | bc -l)" = 1 ]; then
    slowest=$seconds slowest_run="run $run ($fault)"
  fi
  if [ -z "$problems" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "run $run ($fault, $size bytes):$problems" >&2
  fi
done
stop_sim

window_test=$build/tests/ui/kerno_ui_test
if [ "$presses" -gt 0 ] && [ -x "$window_test" ]; then
  if QT_QPA_PLATFORM=offscreen KERNO_WINDOW_PRESSES=$presses timeout -k 30 $((presses * 10 + 120)) \
    "$window_test" --gtest_filter='UiLongLived.*' >"$work/window.log" 2>&1; then
    passed=$((passed + 1))
    echo "window: $presses Start presses, open descriptors flat"
  else
    failed=$((failed + 1))
    echo "window: $presses Start presses:" >&2
    grep -E 'Failure|Expected|Which is|after' "$work/window.log" >&2 || true
  fi
fi
for fault in "${!tally[@]}"; do echo "$fault ${tally[$fault]}"; done | sort | paste -sd, | sed 's/,/, /g; s/^/faults: /'
printf '%d passed, %d failed; slowest: %s, %.2f s\n' "$passed" "$failed" "$slowest_run" "$slowest"
[ "$failed" = 0 ]

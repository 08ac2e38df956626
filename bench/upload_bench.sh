#!/usr/bin/env bash
# Measures uploads through kerno-flash against the simulated device (a measurement, not a test):
#   1. 64 KiB with the device paced at 115200 baud, against the line-rate floor;
#   2. 4 MiB unpaced, the streaming phase against plain 64-byte writes to the same simulator
#      program, which then only drains;
#   3. eight devices paced at 115200 baud, 64 KiB each, flashed by one run with eight ports,
#      against the single paced upload of 1;
#   4. what waiting costs: the uploader's CPU while it announces to a device that never answers
#      (one port and eight, 5 s each, ended with SIGINT), and through an upload of 1 KiB that
#      spends nearly all its time waiting in a 3 s pause and for a report delayed 3 s.
# Usage: bench/upload_bench.sh [build-dir] [--trace]   (default: build; --trace: every upload
#        also writes its wire trace, to compare with a run without)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ninja -C "$build" -j2 kerno-flash kerno-device-sim kerno-pty-write-rate >/dev/null

work=$(mktemp -d)
sim_pid=
line_pids=()
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  for pid in "${line_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export KERNO_SIM_DIR=$work/registry
trace_args=()
if [ "${2:-}" = "--trace" ]; then
  trace_args=(--trace "$work/trace.log")
fi

start_sim() {
  [ -n "$sim_pid" ] && kill "$sim_pid" && wait "$sim_pid" 2>/dev/null || true
  # Emptied here: the redirection of a background process may come after the first look below.
  : >"$work/port"
  "$build/tools/kerno-device-sim" "$@" >>"$work/port" 2>"$work/sim.log" &
  sim_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
  port=$(head -n1 "$work/port")
}

# upload FILE: runs kerno-flash, leaves wall and CPU seconds and its JSON in globals.
upload() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$build/cli/kerno-flash" --json "${trace_args[@]}" --port "$port" "$1" >"$work/json"
  read -r wall user sys <"$work/time"
  cpu=$(echo "$user + $sys" | bc -l)
  json=$(cat "$work/json")
  field() { sed -E "s/.*\"$1\":\"?([^,\"}]*).*/\1/" <<<"$json"; }
}

head -c 65536 /dev/urandom >"$work/64k.bin"
head -c $((4 << 20)) /dev/urandom >"$work/4m.bin"

start_sim --baud 115200
upload "$work/64k.bin"
single_wall=$wall
floor=$(echo "65536 * 10 / 115200" | bc -l)
pauses=$(field pauses)
echo "64 KiB at 115200 baud (device pauses every 4096 bytes for 2 ms):"
printf '  wall %.2f s   line-rate floor %.2f s   ratio %.3f\n' "$wall" "$floor" "$(echo "$wall / $floor" | bc -l)"
printf '  protocol waits: first announce tick 0.10 s, quiet period 0.40 s, %s pauses of 2 ms\n' "$pauses"
printf '  floor + waits %.2f s   wall / (floor + waits) %.3f\n' "$(echo "$floor + 0.5 + $pauses * 0.002" | bc -l)" \
  "$(echo "$wall / ($floor + 0.5 + $pauses * 0.002)" | bc -l)"
printf '  uploader CPU %.2f s = %.1f%% of wall   passed %s\n' "$cpu" "$(echo "100 * $cpu / $wall" | bc -l)" "$(field passed)"

# Both rates swing with how the scheduler places writer and reader on the two cores: the best of
# three runs each is compared.
start_sim --pause-every 1048576
best_stream=
for _ in 1 2 3; do
  upload "$work/4m.bin"
  stream=$(field stream_seconds)
  if [ -z "$best_stream" ] || [ "$(echo "$stream < $best_stream" | bc -l)" = 1 ]; then
    best_stream=$stream best_wall=$wall best_cpu=$cpu passed=$(field passed)
  fi
done
start_sim --never-answer
plain=0
for _ in 1 2 3; do
  rate=$("$build/bench/kerno-pty-write-rate" "$port" $((4 << 20)))
  [ "$(echo "$rate > $plain" | bc -l)" = 1 ] && plain=$rate
done
rate=$(echo "4194304 / $best_stream" | bc -l)
echo "4 MiB unpaced on a pseudo-terminal (device pauses every MiB), best of 3:"
printf '  wall %.2f s   uploader CPU %.2f s   streaming phase %.3f s = %.0f bytes/s\n' "$best_wall" "$best_cpu" \
  "$best_stream" "$rate"
printf '  plain 64-byte writes %.0f bytes/s   streaming / plain %.1f%%   passed %s\n' "$plain" \
  "$(echo "100 * $rate / $plain" | bc -l)" "$passed"

# start_eight ARGS...: stops the eight simulators of before, if any, and starts eight with ARGS;
# leaves their ports as --port arguments in line_ports.
start_eight() {
  for pid in "${line_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  line_ports=()
  line_pids=()
  for i in $(seq 8); do
    : >"$work/port$i"
    "$build/tools/kerno-device-sim" "$@" >>"$work/port$i" 2>/dev/null &
    line_pids+=($!)
  done
  for i in $(seq 8); do
    for _ in $(seq 100); do [ -s "$work/port$i" ] && break; sleep 0.05; done
    line_ports+=(--port "$(head -n1 "$work/port$i")")
  done
}

start_sim --never-answer
start_eight --baud 115200
/usr/bin/time -f '%e %U %S' -o "$work/time" "$build/cli/kerno-flash" --json "${line_ports[@]}" "$work/64k.bin" \
  >"$work/json8" 2>"$work/err8"
read -r wall user sys <"$work/time"
cpu=$(echo "$user + $sys" | bc -l)
echo "8 x 64 KiB at 115200 baud, eight simulated devices in one run:"
printf '  wall %.2f s   single paced upload above %.2f s   ratio %.3f (target 1.15 at most)\n' "$wall" "$single_wall" \
  "$(echo "$wall / $single_wall" | bc -l)"
printf '  uploader CPU %.2f s = %.1f%% of one core over the run, %.2f%% per port   passed %s of 8\n' "$cpu" \
  "$(echo "100 * $cpu / $wall" | bc -l)" "$(echo "100 * $cpu / $wall / 8" | bc -l)" "$(grep -c '"passed":true' "$work/json8")"

# waiting ARGS...: runs kerno-flash with ARGS for 5 s under SIGINT; leaves wall and CPU seconds.
waiting() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" timeout -s INT 5 "$build/cli/kerno-flash" "$@" >/dev/null 2>&1 || true
  # time(1) puts a line about the exit status (130) before its figures.
  read -r wall user sys < <(tail -n1 "$work/time")
  cpu=$(echo "$user + $sys" | bc -l)
}
echo "waiting (CPU of one core over the wall time):"
start_sim --never-answer
waiting --port "$port" "$work/64k.bin"
printf '  announcing to a silent device, 1 port: %.2f s wall, CPU %.3f s = %.2f%% per port\n' "$wall" "$cpu" \
  "$(echo "100 * $cpu / $wall" | bc -l)"
start_eight --never-answer
waiting "${line_ports[@]}" "$work/64k.bin"
printf '  announcing to 8 silent devices: %.2f s wall, CPU %.3f s = %.2f%% of one core, %.2f%% per port\n' "$wall" \
  "$cpu" "$(echo "100 * $cpu / $wall" | bc -l)" "$(echo "100 * $cpu / $wall / 8" | bc -l)"
head -c 1024 /dev/urandom >"$work/1k.bin"
start_sim --pause-us 3000000 --report-delay-ms 3000
upload "$work/1k.bin"
printf '  1 KiB through a 3 s pause and a 3 s report delay: %.2f s wall, CPU %.3f s = %.2f%%   passed %s\n' "$wall" \
  "$cpu" "$(echo "100 * $cpu / $wall" | bc -l)" "$(field passed)"

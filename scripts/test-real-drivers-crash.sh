#!/usr/bin/env bash
# The real-driver run's own test: QEMU killed with SIGSEGV in the middle of a case. Three cases
# run; QEMU is killed a second into the first attempt of the first (which then passes on a fresh
# guest), and into both attempts of the second (which fails); the third passes on yet another
# guest. Each killed attempt has to end within 10 s, and no QEMU may outlive the run.
#
#   scripts/test-real-drivers-crash.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first='FTDI adapter: upload at 115200 baud passes'
second='16550 UART: upload at 115200 baud passes'
third='16550 UART: wrong CRC'

# The hook notes when it killed QEMU and which one, in the order of the kills.
export KILLS=$work/kills FIRST=$first SECOND=$second
# shellcheck disable=SC2016
export KERNO_REAL_DRIVERS_CASE_HOOK='
  if [ "$CASE" = "$FIRST" ] && [ "$ATTEMPT" = 1 ] || [ "$CASE" = "$SECOND" ]; then
    sleep 1
    echo "$(date +%s.%N) $QEMU_PID" >>"$KILLS"
    kill -SEGV "$QEMU_PID"
  fi'

# Each line of the run with the moment it came.
status=0
timeout 900 scripts/test-real-drivers.sh "$build" "^($first|$second|$third)\$" 2>&1 |
  while IFS= read -r line; do echo "$(date +%s.%N) $line"; done >"$work/run" || status=$?
cut -d' ' -f2- "$work/run"

problems=()
[ "$status" -eq 1 ] || problems+=("the run ended with $status, not 1")
grep -q "^[0-9.]* test-real-drivers: QEMU died of SIGSEGV in '$first' after [0-9.]* s; trying it once more on a fresh guest\$" "$work/run" ||
  problems+=("no line for QEMU's death in the first case")
grep -q "^[0-9.]* test-real-drivers: QEMU died of SIGSEGV in '$second' after" "$work/run" ||
  problems+=("no line for QEMU's first death in the second case")
grep -q "^[0-9.]* ok    $first (" "$work/run" || problems+=("the first case did not pass on its fresh guest")
grep -q "^[0-9.]* FAIL  $second (.*QEMU died of SIGSEGV again" "$work/run" || problems+=("the second case did not fail of the second death")
grep -q "^[0-9.]* ok    $third (" "$work/run" || problems+=("the run did not go on to the third case")
grep -q "^[0-9.]* 2 passed, 1 failed\$" "$work/run" || problems+=("the tally is not 2 passed, 1 failed")

# Each kill, and the line that ended its attempt: the death lines and the second case's verdict.
mapfile -t kills <"$work/kills"
mapfile -t endings < <(grep "QEMU died of SIGSEGV in '\|FAIL  $second" "$work/run" | cut -d' ' -f1)
[ "${#kills[@]}" -eq 3 ] || problems+=("QEMU was killed ${#kills[@]} times, not 3")
for i in "${!kills[@]}"; do
  killed=${kills[$i]%% *}
  ended=${endings[$i]:-}
  if [ -z "$ended" ] || [ "$(echo "$ended - $killed > 10" | bc)" -eq 1 ]; then
    problems+=("kill $((i + 1)): its attempt did not end within 10 s")
  else
    echo "test-real-drivers-crash: kill $((i + 1)) ended its attempt after $(printf '%.1f' "$(echo "$ended - $killed" | bc)") s"
  fi
  pid=${kills[$i]##* }
  [ ! -e "/proc/$pid" ] || problems+=("QEMU $pid outlived the run")
done

if [ ${#problems[@]} -gt 0 ]; then
  printf 'test-real-drivers-crash: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "test-real-drivers-crash: passed"

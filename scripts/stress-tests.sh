#!/usr/bin/env bash
# Runs a suite again and again beside two CPU hogs: the tests have to pass on a loaded two-core
# machine, not only on an idle one.
#
#   scripts/stress-tests.sh [--runs N] [--limit SECONDS] PRESET [CTEST_OPTION...]
#   scripts/stress-tests.sh [--runs N] [--limit SECONDS] -- COMMAND...
#
# PRESET is a test preset of CMakePresets.json (default, asan), already built; ctest's options
# follow it (e.g. -R Ui). After `--`, any command is the suite (e.g. scripts/test-real-drivers.sh
# build). N runs (3 when not given), each ended after SECONDS (1800 when not given). Prints each
# run's verdict and time and, for a failed run, the tests that failed; exits 1 when a run failed.
# Installs stress-ng when it is missing (needs root then).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3 limit=1800
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "stress-tests: unknown option $1" >&2; exit 64 ;;
    *) preset=$1; shift; set -- ctest --preset "$preset" "$@"; break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: scripts/stress-tests.sh [--runs N] [--limit SECONDS] PRESET [CTEST_OPTION...] | -- COMMAND..." >&2
  exit 64
fi

scripts/install-packages.sh stress-tests stress-ng

work=$(mktemp -d)
hogs_pid=
cleanup() {
  if [ -n "$hogs_pid" ]; then
    kill "$hogs_pid" 2>/dev/null || true
    wait "$hogs_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The hogs outlive no run: they end with the script, and on their own after the longest it may take.
stress-ng --cpu 2 --timeout $((runs * (limit + 60)))s --quiet &
hogs_pid=$!

failed=0
for run in $(seq "$runs"); do
  started=$SECONDS
  status=0
  timeout -k 30 "$limit" "$@" >"$work/run.log" 2>&1 || status=$?
  took=$((SECONDS - started))
  if [ "$status" -eq 0 ]; then
    echo "stress-tests: run $run of $runs passed in $took s: $*"
    continue
  fi
  failed=$((failed + 1))
  if [ "$status" -eq 124 ]; then
    echo "stress-tests: run $run of $runs ran out of its $limit s: $*"
  else
    echo "stress-tests: run $run of $runs failed ($status) in $took s: $*"
  fi
  # ctest's list of failed tests, or the command's last lines.
  if grep -q 'The following tests FAILED' "$work/run.log"; then
    sed -n '/The following tests FAILED/,$p' "$work/run.log" | grep -E '^\s+[0-9]+ - ' | sed 's/^/  /'
  else
    tail -n 20 "$work/run.log" | sed 's/^/  /'
  fi
  kept=$(mktemp "/tmp/stress-tests-run$run.XXXXXX.log")
  cp "$work/run.log" "$kept"
  echo "  (the whole output: $kept)"
done
echo "stress-tests: $((runs - failed)) of $runs runs passed beside two CPU hogs"
[ "$failed" -eq 0 ]

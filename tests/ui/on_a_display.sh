#!/usr/bin/env bash
# Runs the window's tests that FILTER names on a virtual X display of their own, under a window
# manager, where the focus, the activation and the keys go as they do for a person.
#   usage: on_a_display.sh TEST_PROGRAM FILTER
set -euo pipefail
program=$1
filter=$2

exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  openbox >/dev/null 2>&1 &
  manager=$!
  sleep 0.5
  status=0
  KERNO_UI_TEST_PLATFORM=xcb "$0" --gtest_filter="$1" || status=$?
  kill "$manager" 2>/dev/null || true
  exit "$status"' "$program" "$filter"

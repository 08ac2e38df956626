#!/usr/bin/env bash
# Builds the upload fuzz target with clang (the fuzz preset, in build-fuzz/) and runs it on the
# seed corpus.
# Usage: scripts/fuzz.sh [SECONDS] [extra libFuzzer options]   (default: 60 seconds)
# New inputs go to build-fuzz/corpus; the seeds in fuzz/corpus stay as they are. A crash leaves
# its input in build-fuzz/ and fails the script: copy it to fuzz/findings/ once it is fixed, so
# the tests replay it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2

mkdir -p build-fuzz/corpus
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-fuzz/fuzz/kerno-upload-fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/ "$@" build-fuzz/corpus fuzz/corpus fuzz/findings

#!/usr/bin/env bash
# The windowed program in demo mode on a virtual display: the time from starting the process to
# its window being exposed, and its resident memory once the demo mice are listed and read (2 s
# after start). Usage: bench/startup.sh [RUNS (5)] [BUILD-FOLDER (build/default, built here)];
# each run prints one line. An optimised build measures the program as shipped.
set -euo pipefail
runs=${1:-5}
cd "$(dirname "$0")/.."
build=${2:-build/default}
if [ "$build" = build/default ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j3 --target clikora_window_probe >/dev/null
fi
probe="$build/clikora_window_probe"
source scripts/with-xvfb.sh

measure() {
  local started output exposed resident
  started=$(date +%s.%N)
  output=$("$probe" --measure)
  exposed=$(awk '/^exposed/ {print $2}' <<<"$output")
  resident=$(awk '/^resident/ {print $2, $3}' <<<"$output")
  awk -v s="$started" -v e="$exposed" -v r="$resident" \
    'BEGIN { printf "start to exposed window: %.0f ms, resident after start: %s\n", (e - s) * 1000, r }'
}
for _ in $(seq "$runs"); do
  with_xvfb measure
done

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while (seconds, default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
CLIKORA_WITH_CLANG=1 bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in build/fuzz/tests/fuzz/Fuzz*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="tests/fuzz/corpus/$name"
  work=$(mktemp -d)
  echo "== $name (${seconds}s)"
  # A copy of the seeds, so that a run never writes into the source tree.
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    "$work" 2>&1 | tail -n 1
  rm -rf "$work"
done

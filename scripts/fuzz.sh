#!/usr/bin/env bash
# Runs each libFuzzer target for a short while (seconds, default 10). The targets are part of the
# asan preset's build (clang), so after `scripts/test.sh asan` nothing is compiled again.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
CLIKORA_WITH_CLANG=1 bash scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
artifacts=build/asan/fuzz-artifacts
mkdir -p "$artifacts"
for target in build/asan/tests/fuzz/Fuzz*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="tests/fuzz/corpus/$name"
  work=$(mktemp -d)
  echo "== $name (${seconds}s)"
  # A copy of the seeds, so that a run never writes into the source tree.
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  status=0
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$artifacts/$name-" "$work" >"$work.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    grep -v '^INFO\|^#' "$work.log" | tail -n 40
    echo "$name failed; the input is kept in $artifacts"
  else
    tail -n 1 "$work.log"
  fi
  rm -rf "$work" "$work.log"
  [ "$status" -eq 0 ] || exit "$status"
done

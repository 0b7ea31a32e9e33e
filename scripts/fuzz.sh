#!/usr/bin/env bash
# Runs each libFuzzer target for a short while (seconds, default 10), as many at once as there are
# cores. The targets are part of the asan preset's build (clang), so after `scripts/test.sh asan`
# nothing is compiled again.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
CLIKORA_WITH_CLANG=1 bash scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
artifacts=build/asan/fuzz-artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One target on a copy of its seeds (a run never writes into the source tree); its output and
# exit status are kept for the report below.
fuzz_one() {
  local target=$1 name seeds
  name=$(basename "$target")
  seeds="tests/fuzz/corpus/$name"
  mkdir -p "$work/$name"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name"/
  local status=0
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$artifacts/$name-" "$work/$name" >"$work/$name.log" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

for target in build/asan/tests/fuzz/Fuzz*; do
  [ -x "$target" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

failed=0
for log in "$work"/*.log; do
  name=$(basename "$log" .log)
  echo "== $name (${seconds}s)"
  if [ "$(cat "$work/$name.status")" -ne 0 ]; then
    grep -v '^INFO\|^#' "$log" | tail -n 40
    echo "$name failed; the input is kept in $artifacts"
    failed=1
  else
    tail -n 1 "$log"
  fi
done
exit "$failed"

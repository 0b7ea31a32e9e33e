#!/usr/bin/env bash
# Start-up times. Usage: bench/startup.sh [RUNS (5)] [BUILD-FOLDER (build/default, built here)];
# an optimised build (build/release) measures the program as shipped.
#
# 1. Headless: the time from starting `clikora --headless` to its summary line, beside the time a
#    plain program (coreutils' echo) takes to start and print a line, measured the same way. Each
#    is started from a bash loop and timed with bash's $EPOCHREALTIME (no clock process of its
#    own in the measurement); the program runs in a scratch session (settings, lock) and is
#    stopped with SIGTERM after its line. Prints the median and the fastest of RUNS starts.
# 2. Windowed, in demo mode on a virtual display: the time from starting the process to its
#    window being exposed, and its resident memory once the demo mice are listed and read (2 s
#    after start); one line per run.
set -euo pipefail
runs=${1:-5}
cd "$(dirname "$0")/.."
build=${2:-build/default}
if [ "$build" = build/default ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j3 --target clikora clikora_window_probe >/dev/null
fi

microseconds() { # EPOCHREALTIME ("seconds.micros") as whole microseconds
  local seconds=${1%.*} fraction=${1#*.}
  echo $((seconds * 1000000 + 10#$fraction))
}

# Starts the command, waits for its first line of output, stops it; prints microseconds taken.
first_line_time() {
  local started finished line
  local fd pid
  started=$EPOCHREALTIME
  # A process substitution rather than a coproc: bash drops a coproc's variables as soon as it
  # ends, which a program as quick as echo does before they can be read.
  exec {fd}< <(exec "$@" 2>/dev/null)
  pid=$!
  IFS= read -r line <&"$fd" || true
  finished=$EPOCHREALTIME
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exec {fd}<&-
  echo $(($(microseconds "$finished") - $(microseconds "$started")))
}

report() { # NAME then times in microseconds
  local name=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '
    { t[NR] = $1 }
    END { printf "%-34s median %6.1f ms, fastest %6.1f ms (%d starts)\n", name,
          t[int((NR + 1) / 2)] / 1000, t[1] / 1000, NR }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime" "$scratch/config"
plain=()
headless=()
for _ in $(seq "$runs"); do
  plain+=("$(first_line_time /bin/echo ready)")
  headless+=("$(XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime \
    first_line_time "$build/clikora" --headless)")
done
report "plain program (/bin/echo)" "${plain[@]}"
report "clikora --headless to summary" "${headless[@]}"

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

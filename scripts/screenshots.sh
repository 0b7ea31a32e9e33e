#!/usr/bin/env bash
# Renders the windowed program in demo mode (the simulated mice) to PNG files in the folder given,
# on a virtual display, for a look by eye.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTPUT-FOLDER" >&2
  exit 2
fi
out=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j3 --target clikora_window_probe >/dev/null
source scripts/with-xvfb.sh
with_xvfb ./build/default/clikora_window_probe --screenshots "$out"
ls -1 "$out"/*.png

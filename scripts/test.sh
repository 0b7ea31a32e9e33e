#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Optional argument: a preset (default, asan, tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
# The sanitizer builds are clang's: it compiles them in a quarter less time than gcc, and the
# address sanitizer's build holds the fuzz targets too.
if [ "$preset" != default ]; then export CLIKORA_WITH_CLANG=1; fi
bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"

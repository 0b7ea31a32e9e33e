#!/usr/bin/env bash
# Installs what is missing, builds and runs the application. Arguments go to clikora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target clikora
exec ./build/default/clikora "$@"

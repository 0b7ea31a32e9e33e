#!/usr/bin/env bash
# Builds the optimised program and installs it under a prefix (default /usr/local): the program,
# its resources, the udev rules, the desktop entry, the icon and the AppStream metadata. For the
# prefixes udev reads (/usr, /usr/local) it then applies the rules to the devices present.
# Usage: scripts/install.sh [PREFIX]; uses sudo where it must.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "${1:-/usr/local}")
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target clikora clikora_icons

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
existing=$prefix
while [ ! -e "$existing" ]; do existing=$(dirname "$existing"); done
if [ -w "$existing" ] && { [ ! -e "$prefix/bin" ] || [ -w "$prefix/bin" ]; }; then
  cmake --install build/release --prefix "$prefix"
else
  "${as_root[@]}" cmake --install build/release --prefix "$prefix"
fi

case "$prefix" in
  /usr | /usr/local) "${as_root[@]}" bash scripts/apply-udev-rules.sh ;;
  *) printf 'udev reads no rules under %s: sudo %q gives access to the mice.\n' "$prefix" \
    "$prefix/libexec/clikora/install-udev-rules.sh" ;;
esac
echo "Installed $prefix/bin/clikora."

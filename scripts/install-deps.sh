#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; installs nothing that is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libudev-dev libevdev-dev
  libsdbus-c++-dev dbus
  # The real backends against emulated kernel devices and a stand-in BlueZ (tests/integration/);
  # udev's own input_id builtin and hardware database classify the emulated input devices.
  umockdev libumockdev-dev python3-dbusmock udev
  qt6-base-dev qt6-svg-dev
  # The window rendered without a display (scripts/screenshots.sh, bench/).
  xvfb xauth
  # The installed desktop entry and AppStream metadata are validated by the tests.
  desktop-file-utils appstream
)
# The fuzz targets and the format check need clang, its libFuzzer runtime and clang-format.
if [ "${CLIKORA_WITH_CLANG:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev clang-format)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "Missing packages (${missing[*]}) and no sudo to install them; run this as root." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

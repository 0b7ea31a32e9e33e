#!/usr/bin/env bash
# Installs the udev rule that lets the logged-in user read mice and write /dev/uinput, then
# applies it to the devices present. Run with sudo: sudo scripts/install-udev-rules.sh
set -euo pipefail

if [[ ${EUID} -ne 0 ]]; then
  echo "This installs a system udev rule: run it with sudo: sudo $0" >&2
  exit 1
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rule="${here}/resources/udev/70-clikora.rules"
target=/etc/udev/rules.d/70-clikora.rules

install -m 0644 "${rule}" "${target}"
echo "Installed ${target}"

modprobe uinput 2>/dev/null || echo "Could not load the uinput module now; it loads on first use." >&2
udevadm control --reload-rules
udevadm trigger --action=change --subsystem-match=misc --sysname-match=uinput
udevadm trigger --action=change --subsystem-match=input
echo "Applied to the devices present. If clikora still reports missing access, log out and in again."

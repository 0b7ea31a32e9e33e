#!/usr/bin/env bash
# Installs the udev rules that let the logged-in user read mice and write /dev/uinput, and talk to
# the catalog's mice through hidraw, then applies them to the devices present. Run with sudo: sudo scripts/install-udev-rules.sh
set -euo pipefail

if [[ ${EUID} -ne 0 ]]; then
  echo "This installs a system udev rule: run it with sudo: sudo $0" >&2
  exit 1
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for name in 70-clikora.rules 70-clikora-hidraw.rules; do
  install -m 0644 "${here}/resources/udev/${name}" "/etc/udev/rules.d/${name}"
  echo "Installed /etc/udev/rules.d/${name}"
done

bash "${here}/scripts/apply-udev-rules.sh"

#!/usr/bin/env bash
# Applies installed udev rules to the devices present (mice, /dev/uinput, hidraw). As root.
set -euo pipefail
modprobe uinput 2>/dev/null || echo "Could not load the uinput module now; it loads on first use." >&2
# Without a running udev daemon (a container, a chroot) there is nothing to apply the rules to now;
# udev reads them from where they are installed when it starts.
if ! udevadm control --ping --timeout=5 2>/dev/null; then
  echo "udev is not running here, so the rules were not applied to the devices present now;" \
    "udev applies them when it starts." >&2
  exit 0
fi
udevadm control --reload-rules
udevadm trigger --action=change --subsystem-match=misc --sysname-match=uinput
udevadm trigger --action=change --subsystem-match=input
udevadm trigger --action=change --subsystem-match=hidraw
echo "Applied to the devices present. If clikora still reports missing access, log out and in again."

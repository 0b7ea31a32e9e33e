#!/usr/bin/env bash
# Applies installed udev rules to the devices present (mice, /dev/uinput, hidraw). As root.
set -euo pipefail
modprobe uinput 2>/dev/null || echo "Could not load the uinput module now; it loads on first use." >&2
udevadm control --reload-rules
udevadm trigger --action=change --subsystem-match=misc --sysname-match=uinput
udevadm trigger --action=change --subsystem-match=input
udevadm trigger --action=change --subsystem-match=hidraw
echo "Applied to the devices present. If clikora still reports missing access, log out and in again."

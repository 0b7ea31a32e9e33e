#!/usr/bin/env bash
# Installs the build under a fresh prefix and uses it as a desktop would: the files in their
# places, the desktop entry and the AppStream metadata valid, the udev rules' installer refusing to
# run without root, and the installed program started from the prefix (--version, headless naming
# the installed script when access is missing, and windowed through the launcher).
# Usage: installed.sh BUILD-FOLDER VERSION
set -uo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
prefix=$scratch/prefix
running=()
cleanup() {
  for pid in "${running[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
id=com.quenlow.Tarrowby

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || {
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
}

for file in bin/clikora libexec/clikora/clikora-window libexec/clikora/install-udev-rules.sh \
  libexec/clikora/apply-udev-rules.sh; do
  [ -x "$prefix/$file" ] || fail "$file is not installed as a program"
done
for file in libexec/clikora/clikora-bluez.so share/clikora/Info.json share/clikora/DeviceCatalog.json \
  share/clikora/DeviceSupportLevels.json share/clikora/icons/AppIcon.svg \
  share/clikora/icons/symbols/computermouse.svg \
  lib/udev/rules.d/70-clikora.rules lib/udev/rules.d/70-clikora-hidraw.rules \
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
  "share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ ! -e "$prefix/share/clikora/udev" ] || fail "the udev rules are among the resources too"

# The programs are installed without their debug information.
for file in bin/clikora libexec/clikora/clikora-window libexec/clikora/clikora-bluez.so; do
  sections=$(readelf --section-headers --wide "$prefix/$file" 2>&1) || fail "readelf $file: $sections"
  ! grep -qE '[.]debug_|[.]zdebug_' <<<"$sections" || fail "$file carries debug information"
done

# Applying the rules where udev is not running (a container) warns and succeeds: here udevadm and
# modprobe fail as they do there, so no device is touched.
stubs=$scratch/stubs
mkdir -p "$stubs"
printf '#!/bin/sh\necho "Failed to send a ping message: No such file or directory" >&2\nexit 1\n' \
  >"$stubs/udevadm"
printf '#!/bin/sh\nexit 1\n' >"$stubs/modprobe"
chmod +x "$stubs/udevadm" "$stubs/modprobe"
applied=$(PATH=$stubs:$PATH bash "$prefix/libexec/clikora/apply-udev-rules.sh" 2>&1)
status=$?
[ "$status" = 0 ] || fail "applying the rules without udev ended with status $status: $applied"
[[ "$applied" == *"udev is not running here"* ]] ||
  fail "applying the rules without udev says '$applied'"

# The rules' installer, as someone other than root (it writes /etc as root, so it never runs as
# root here): it changes nothing and says how to run it, by its absolute path.
installer=$(realpath "$prefix")/libexec/clikora/install-udev-rules.sh
if [ "$(id -u)" -eq 0 ]; then
  chmod o+x "$scratch" # for nobody to reach the prefix
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  as_user=()
fi
(cd / && "${as_user[@]}" "$installer") >"$scratch/refusal" 2>&1
status=$?
refusal=$(cat "$scratch/refusal")
[ "$status" = 1 ] || fail "the udev rules' installer without root ended with status $status"
[ "$refusal" = "This changes the system's udev rules: run it as root: sudo $installer" ] ||
  fail "the udev rules' installer without root says '$refusal'"

# Each PNG is as large as its folder says (width and height from the PNG header).
for size in 16 22 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  read -r -a header <<<"$(od -An -tu1 -j16 -N8 "$png")"
  width=$(((header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3]))
  height=$(((header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7]))
  [ "$width x $height" = "$size x $size" ] || fail "${size}x${size} icon is $width x $height"
done

entry=$prefix/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
for line in "Exec=\"$prefix/bin/clikora\"" "Icon=$id" "Categories=Settings;HardwareSettings;" \
  "StartupWMClass=Clikora" "Type=Application"; do
  grep -qxF -- "$line" "$entry" || fail "the desktop entry lacks the line $line"
done
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"

# The installed program, from elsewhere, in a session of its own.
cd "$scratch"
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset CLIKORA_RESOURCES_DIR CLIKORA_PLATFORM DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

shown=$("$prefix/bin/clikora" --version)
[ "$shown" = "Clikora $version (1)" ] || fail "--version says '$shown'"

# Starts the installed program with the given arguments and environment, waits for its first line
# (the summary, which carries the version read from the installed resources), stops it with
# SIGTERM and checks that it ends with status 0. Sets `started_as` to what the process runs and
# `later_lines` to what it printed after the summary (read to the end once it has ended, from a
# copy of the pipe, which outlives the coprocess).
run_until_summary() {
  local what=$1
  shift
  coproc program { exec env "$@" 2>"$scratch/stderr"; }
  local pid=$program_PID
  running+=("$pid")
  local summary=
  read -r -t 60 summary <&"${program[0]}"
  local output
  exec {output}<&"${program[0]}"
  started_as=$(readlink "/proc/$pid/exe")
  kill -TERM "$pid"
  wait "$pid"
  local status=$?
  later_lines=$(cat <&"$output")
  exec {output}<&-
  [[ "$summary" == "Clikora $version (1): "*"settings in "* ]] ||
    fail "$what: the first line is '$summary' ($(cat "$scratch/stderr"))"
  [ "$status" = 0 ] || fail "$what: ended with status $status ($(cat "$scratch/stderr"))"
}

run_until_summary headless "$prefix/bin/clikora" --headless
[ "$started_as" = "$prefix/bin/clikora" ] || fail "headless runs $started_as"
# Where access is missing (no /dev/uinput here), the start says to run the installed script.
if [[ "$later_lines" == *"Grant it with: "* ]]; then
  [[ "$later_lines" == *"Grant it with: sudo $installer, then "* ]] ||
    fail "headless tells to grant access with: $later_lines"
fi
# A windowed start hands on to the window program, which finds the same resources.
run_until_summary windowed QT_QPA_PLATFORM=offscreen CLIKORA_PLATFORM=sim "$prefix/bin/clikora"
[ "$started_as" = "$prefix/libexec/clikora/clikora-window" ] || fail "windowed runs $started_as"

[ "$failures" -eq 0 ] && echo "the installed program works from $prefix"
exit $((failures > 0))

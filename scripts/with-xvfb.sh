#!/usr/bin/env bash
# Runs a command on a virtual display of its own (Xvfb, 1440x900), with a private runtime folder,
# and takes both down afterwards. Sourced by the window scripts: with_xvfb COMMAND ARGS...
with_xvfb() {
  local scratch display_file xvfb_pid display status
  scratch=$(mktemp -d)
  display_file="$scratch/display"
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
  done
  if [ ! -s "$display_file" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
    echo "Xvfb did not start" >&2
    return 1
  fi
  display=":$(cat "$display_file")"
  mkdir -m 700 "$scratch/runtime"
  status=0
  DISPLAY="$display" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb "$@" || status=$?
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
  return $status
}

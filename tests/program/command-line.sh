#!/usr/bin/env bash
# The built program's command line, end to end: --help and --version answer and exit 0, anything
# else is a usage error (status 2, the usage on stderr), and none of them starts the program: no
# lock, no settings, no window. Usage: command-line.sh CLIKORA VERSION
set -uo pipefail
program=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A session of its own, empty, and no display: the program would otherwise lock, write or fail.
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM CLIKORA_PLATFORM

# arguments | status | what stdout holds | what stderr holds (empty: nothing)
cases=(
  "--help|0|Usage: clikora|"
  "-h|0|CLIKORA_PLATFORM=sim|"
  "--headless --help|0|Settings: ~/.config/com.quenlow.Tarrowby.json|"
  "--version|0|Clikora ${version}|"
  "--bogus|2||unknown option \"--bogus\""
  "--headless --verbose|2||Usage: clikora"
  "stray|2||unknown option \"stray\""
  "--version --bogus|0|Clikora ${version}|"
)
for line in "${cases[@]}"; do
  IFS='|' read -r arguments status out err <<<"$line"
  # Word splitting of the arguments is meant.
  # shellcheck disable=SC2086
  "$program" $arguments >"$scratch/out" 2>"$scratch/err"
  got=$?
  [ "$got" = "$status" ] || fail "clikora $arguments: status $got, expected $status"
  if [ -n "$out" ]; then
    grep -qF -- "$out" "$scratch/out" || fail "clikora $arguments: stdout lacks '$out'"
  else
    [ ! -s "$scratch/out" ] || fail "clikora $arguments: wrote to stdout"
  fi
  if [ -n "$err" ]; then
    grep -qF -- "$err" "$scratch/err" || fail "clikora $arguments: stderr lacks '$err'"
  else
    [ ! -s "$scratch/err" ] || fail "clikora $arguments: wrote to stderr: $(cat "$scratch/err")"
  fi
done

# Nothing was started: the session's folders are as empty as they were.
leftovers=$(find "$HOME" "$XDG_RUNTIME_DIR" -mindepth 1)
[ -z "$leftovers" ] || fail "files were made: $leftovers"

[ "$failures" -eq 0 ] && echo "all command-line cases pass"
exit $((failures > 0))

#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, screen 1280x800x24) and ends the server after
# it. The server picks its display number itself (-displayfd): it takes the first one that no
# other X server on the machine holds, so that tests running side by side, also from other build
# folders, never end up on the same display, as two "xvfb-run -a" started at once can.
# usage: with_xvfb.sh COMMAND [ARGUMENTS...]   (exits with the command's status)
set -euo pipefail
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server_pid=$!
# The number arrives once the server takes connections; a server that fails closes the pipe.
display=""
read -r -t 60 display <"$work/display" || true
if [[ -z "$display" ]]; then
  echo "with_xvfb.sh: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
fi
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"

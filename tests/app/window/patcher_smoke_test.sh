#!/usr/bin/env bash
# The real Patcher under an X server: against a demo release on a local web server it brings a
# game folder from 1.0.0 to 1.0.2, shows the skin (checked by pixel samples of a screenshot) and
# ends with exit code 0 when its close button is clicked. Run inside xvfb-run.
# usage: patcher_smoke_test.sh BIN_DIR OUT_DIR
#   BIN_DIR: the build folder (src/Patcher, tools/*, tests/support/grab-screen)
#   OUT_DIR: where the screenshot patcher-smoke.png is left for people to look at
set -euo pipefail
bin=$1
out=$2
work=$(mktemp -d)
server_pid=""
patcher_pid=""
cleanup() {
  [[ -n "$patcher_pid" ]] && kill "$patcher_pid" 2>/dev/null || true
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

game="$work/game"
mkdir -p "$game" "$out"
cp "$bin/src/Patcher" "$game/Patcher"
"$bin/tools/make-demo-release" "$work/server" --patcher "$game/Patcher" --builds 2 --files 4 \
  --file-size 20000 >/dev/null
"$bin/tools/demo-server" "$work/server" 0 --port-file "$work/port" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 200); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")

printf '1.0.0' >"$game/patch.id"
cat >"$game/PatcherConfig.ini" <<INI
[CONFIG_VER]
MINIMUM_MAJOR = 1
MINIMUM_MINOR = 2
MINIMUM_TINY = 3
[SERVER_INFO]
ADDRESS = 127.0.0.1
PORT = $port
SUB_ADDRESS = patch
[CHECK_INFO]
ADDRESS = 127.0.0.1
PORT = $port
SUB_ADDRESS = kv
NAME = Demo
INI
printf '[CONFIG]\r\nNATION=5\r\nLANGUAGE=15\r\nSERVER=0\r\n' >"$game/Config.ini"
printf '[USER_INFO]\r\nNAME=demo\r\nREMEMBER_ME=1\r\n' >"$game/UserInfo.ini"
mkdir -m 700 "$work/runtime"

XDG_RUNTIME_DIR="$work/runtime" "$game/Patcher" >"$work/patcher.log" 2>&1 &
patcher_pid=$!

# Waits for a window whose title is exactly $1, gives it the keyboard and presses Enter.
answer_box() {
  # Searched again and again rather than with --sync: a window that goes away while xdotool
  # looks at the list (another box closing) makes one search fail with BadWindow.
  local id="" deadline=$((SECONDS + 30))
  until id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [[ -n "$id" ]]; do
    ((SECONDS < deadline)) || fail "no \"$1\" box"
    sleep 0.1
  done
  xdotool windowfocus "$id"
  sleep 0.2
  xdotool key Return
}
answer_box "Notice"      # "New version has been arrived! ..." : Yes
answer_box "Korvantis"   # "... updating is completed"
[[ "$(cat "$game/patch.id")" == "1.0.2" ]] || fail "patch.id says $(cat "$game/patch.id")"

main=$(xdotool search --name "^Korvantis Patcher" | head -1)
eval "$(xdotool getwindowgeometry --shell "$main")"
[[ "$WIDTH" == 1024 && "$HEIGHT" == 700 ]] || fail "window is ${WIDTH}x$HEIGHT"
sleep 0.5  # a few repaints after the box
# Samples (window coordinates): the rounded corner cut out by the colour key, the green bar at
# its end, the start button's orange, the dark status panel (the news frames hold web pages).
mapfile -t colours < <("$bin/tests/support/grab-screen" "$out/patcher-smoke.png" \
  "$((X + 1)),$((Y + 1))" "$((X + 880)),$((Y + 589))" "$((X + 797)),$((Y + 300))" \
  "$((X + 800)),$((Y + 600))")
rgb() { echo $((16#${1:1:2})) $((16#${1:3:2})) $((16#${1:5:2})); }
read -r r g b < <(rgb "${colours[0]}")
((r != 255 || g != 0 || b != 255)) || fail "the colour key shows: ${colours[0]}"
read -r r g b < <(rgb "${colours[1]}")
((g > 120 && g > r + 40 && g > b + 40)) || fail "no full green bar: ${colours[1]}"
read -r r g b < <(rgb "${colours[2]}")
((r > 180 && g > 60 && g < 200 && b < 90)) || fail "no orange start button: ${colours[2]}"
read -r r g b < <(rgb "${colours[3]}")
((r < 60 && g < 60 && b < 80)) || fail "no dark status panel: ${colours[3]}"

# The close button, at the layout's (983, 24) with a 30-pixel frame.
xdotool mousemove "$((X + 998))" "$((Y + 39))" click 1
status=0
timeout 30 tail --pid="$patcher_pid" -f /dev/null || fail "Patcher did not end"
wait "$patcher_pid" || status=$?
patcher_pid=""
((status == 0)) || fail "Patcher ended with $status: $(tail -5 "$work/patcher.log")"
echo "Patcher patched 1.0.0 to 1.0.2 and closed; screenshot in $out/patcher-smoke.png"

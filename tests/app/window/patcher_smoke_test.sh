#!/usr/bin/env bash
# The real Patcher under an X server, the demo's copy with the demo skin, on a first start (no
# Config.ini): it asks for a location, brings a game folder from 1.0.0 to 1.0.2 from a demo release
# on a local web server, shows the skin with its news frames' placeholder while the news server
# cannot be reached, then the two news pages once that server runs, opens and closes the language
# list, and ends with exit code 0 when its close button is clicked. Each step is checked by pixel
# samples of a screenshot. Run with an X server in DISPLAY (tests/support/with_xvfb.sh).
# usage: patcher_smoke_test.sh BIN_DIR OUT_DIR WINDOW_CLASS
#   BIN_DIR: the build folder (src/Patcher-unskinned, tools/*, tests/support/grab-screen)
#   OUT_DIR: where the screenshots (location.png, news-unreachable.png, patcher-smoke.png,
#            language-list.png) are left for people to look at
#   WINDOW_CLASS: the class the main window must carry, which the desktop entry names
set -euo pipefail
bin=$1
out=$2
window_class=$3
work=$(mktemp -d)
server_pid=""
news_pid=""
patcher_pid=""
cleanup() {
  [[ -n "$patcher_pid" ]] && kill "$patcher_pid" 2>/dev/null || true
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  [[ -n "$news_pid" ]] && kill "$news_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts a demo server on folder $1 and port $2 (0: a free one) in the background, sets
# `started_pid` and `started_port`.
start_server() {
  local name
  name=$(basename "$1")
  rm -f "$work/$name.port"
  "$bin/tools/demo-server" "$1" "$2" --port-file "$work/$name.port" 2>>"$work/$name.log" &
  started_pid=$!
  for _ in $(seq 200); do [[ -s "$work/$name.port" ]] && break; sleep 0.05; done
  started_port=$(cat "$work/$name.port" 2>/dev/null || true)
}

game="$work/game"
mkdir -p "$game" "$out" "$work/server" "$work/news"
start_server "$work/server" 0
server_pid=$started_pid
port=$started_port
# The news pages have a server of their own, which is not there when the Patcher starts: a port
# that was free a moment ago, with nothing listening on it until the news server starts below.
start_server "$work/news" 0
news_port=$started_port
kill "$started_pid"
wait "$started_pid" 2>/dev/null || true
"$(dirname "$0")/../../../tools/make_demo_patcher.sh" "$bin" "$work/news" \
  "http://127.0.0.1:$news_port" "$game/Patcher"
# The patcher is one file: its web engine travels inside it.
[[ ! -e "$game/korvantis-web-engine.so" ]] || fail "a web-engine module lies beside the Patcher"
"$bin/tools/make-demo-release" "$work/server" --patcher "$game/Patcher" --builds 2 --files 4 \
  --file-size 20000 >/dev/null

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
printf '[USER_INFO]\r\nNAME=demo\r\nREMEMBER_ME=1\r\n' >"$game/UserInfo.ini"
mkdir -m 700 "$work/runtime"

# Its own folder is the game folder: no variable may name another. The news frames try again
# every half second instead of after 5 s, 15 s, 60 s ...
env -u KORVANTIS_GAME_DIR KORVANTIS_NEWS_RETRY_MS=500 XDG_RUNTIME_DIR="$work/runtime" \
  "$game/Patcher" >"$work/patcher.log" 2>&1 &
patcher_pid=$!

# Every wait below polls until what it waits for holds, with a deadline far beyond an idle
# machine's time: on a loaded one (a full test run on two cores) a window is mapped, painted and
# given the keyboard seconds apart, and the update itself takes several times as long.
wait_limit=60
# The id of the first window whose title is exactly $1, waiting for it. Searched again and again
# rather than with --sync: a window that goes away while xdotool looks at the list (another box
# closing) makes one search fail with BadWindow.
find_window() {
  local id="" deadline=$((SECONDS + wait_limit))
  until id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [[ -n "$id" ]]; do
    ((SECONDS < deadline)) || fail "no \"$1\" window"
    sleep 0.1
  done
  echo "$id"
}
# Waits for a box titled $1, gives it the keyboard, and once it has the keyboard presses Enter:
# a key pressed before the focus arrives goes to another window.
answer_box() {
  local id deadline=$((SECONDS + wait_limit))
  id=$(find_window "$1")
  until xdotool windowfocus "$id" 2>/dev/null && [[ "$(xdotool getwindowfocus)" == "$id" ]]; do
    ((SECONDS < deadline)) || fail "the \"$1\" box does not take the keyboard"
    sleep 0.1
  done
  xdotool key Return
}
# Saves the screen as $1 and sets `colours` to the colours at the given screen points.
screenshot() {
  local file=$1
  shift
  mapfile -t colours < <("$bin/tests/support/grab-screen" "$out/$file" "$@")
}
# Takes the screenshot $1 of the points after $2 until the check $2 (a command that reads
# `colours`) holds; false when it does not within the limit. A window that was just mapped may
# not have painted yet.
await_screen() {
  local file=$1 check=$2 deadline=$((SECONDS + wait_limit))
  shift 2
  until screenshot "$file" "$@" && "$check"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
rgb() { echo $((16#${1:1:2})) $((16#${1:3:2})) $((16#${1:5:2})); }
# True when the colour $1 is within 12 of the colour $2 in each channel.
near() {
  local r g b r2 g2 b2
  read -r r g b < <(rgb "$1")
  read -r r2 g2 b2 < <(rgb "$2")
  ((r - r2 < 12 && r2 - r < 12 && g - g2 < 12 && g2 - g < 12 && b - b2 < 12 && b2 - b < 12))
}
# The skin's orange of the OK, Yes and start buttons.
orange() {
  local r g b
  read -r r g b < <(rgb "$1")
  ((r > 180 && g > 60 && g < 200 && b < 90))
}

# A first start: the location window, centred over the main window, before anything is fetched.
dialog=$(find_window "ModalDialog")
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$dialog")"
[[ "$WIDTH" == 439 && "$HEIGHT" == 228 ]] || fail "location window is ${WIDTH}x$HEIGHT"
dx=$X dy=$Y
[[ ! -e "$game/Config.ini" ]] || fail "Config.ini written before a location was chosen"
# Samples: the OK button's orange; the first location's box is not yet checked (dark).
location_drawn() {
  local r g b
  read -r r g b < <(rgb "${colours[1]}")
  orange "${colours[0]}" && ((r < 90 && g < 90))
}
await_screen location.png location_drawn "$((dx + 205)),$((dy + 190))" "$((dx + 19)),$((dy + 57))" ||
  fail "no orange OK button beside an unchecked location: ${colours[*]}"
xdotool mousemove "$((dx + 19))" "$((dy + 57))" click 1
# OK only once the click has checked the box: on a loaded machine the window may take the first
# click long after it was sent, and an OK before it finds no location chosen.
location_checked() {
  local r g b
  read -r r g b < <(rgb "${colours[0]}")
  ((r >= 90 || g >= 90))
}
await_screen location-checked.png location_checked "$((dx + 19)),$((dy + 57))" ||
  fail "the first location's box does not get checked: ${colours[*]}"
xdotool mousemove "$((dx + 205))" "$((dy + 190))" click 1

# The update question in the skin's box: centred on the main window, the location window's
# dark background, and its first button (Yes, which has the keyboard) the skin's orange.
box=$(find_window "Notice")
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$box")"
bx=$X by=$Y bw=$WIDTH bh=$HEIGHT
main=$(xdotool search --name "^Korvantis Patcher" | head -1)
eval "$(xdotool getwindowgeometry --shell "$main")"
centre_gap=$(((bx + bw / 2) - (X + WIDTH / 2)))$'\n'$(((by + bh / 2) - (Y + HEIGHT / 2)))
while read -r gap; do
  ((gap >= -2 && gap <= 2)) || fail "the box is not centred on the main window: $bx,$by ${bw}x$bh"
done <<<"$centre_gap"
box_drawn() {
  local r g b
  read -r r g b < <(rgb "${colours[1]}")
  orange "${colours[0]}" && ((r < 60 && g < 60 && b < 80))
}
await_screen message-box.png box_drawn "$((bx + bw / 2 - 135 + 10)),$((by + bh - 38))" \
  "$((bx + 10)),$((by + bh / 2))" || fail "no orange Yes button on a dark box: ${colours[*]}"
answer_box "Notice"      # "New version has been arrived! ..." : Yes
answer_box "Korvantis"   # "... updating is completed"
[[ "$(cat "$game/patch.id")" == "1.0.2" ]] || fail "patch.id says $(cat "$game/patch.id")"
grep -q '^SERVER=0' "$game/Config.ini" || fail "the location was not saved: $(cat "$game/Config.ini")"

main=$(xdotool search --name "^Korvantis Patcher" | head -1)
# The class by which the desktop matches the window to its entry, whatever the program's name.
xdotool search --class "^$window_class\$" | grep -qx "$main" ||
  fail "the main window's class is not $window_class"
eval "$(xdotool getwindowgeometry --shell "$main")"
[[ "$WIDTH" == 1024 && "$HEIGHT" == 700 ]] || fail "window is ${WIDTH}x$HEIGHT"

# Without the news server both frames show the placeholder: the skin's panel with the message in
# the status line's grey (0x999999), and nothing brighter, such as a browser's white page. The
# samples are the brightest pixel of each frame (the layout's BROWSER rectangles).
frames=("$((X + 261)),$((Y + 123)),499,383" "$((X + 780)),$((Y + 370)),220,130")
deadline=$((SECONDS + wait_limit))
while :; do
  sleep 0.5
  screenshot news-unreachable.png "${frames[@]}"
  near "${colours[0]}" "#999999" && near "${colours[1]}" "#999999" && break
  ((SECONDS < deadline)) || fail "the news frames show no placeholder: ${colours[*]}"
done
start_server "$work/news" "$news_port"
news_pid=$started_pid
[[ "$started_port" == "$news_port" ]] || fail "the news server cannot take port $news_port"
# Samples (window coordinates): the rounded corner cut out by the colour key, the green bar at
# its end, the start button's orange, the dark status panel, and an empty corner of each news
# page (the news page's dark blue, the banner's amber), once the pages have been drawn.
points=("$((X + 1)),$((Y + 1))" "$((X + 880)),$((Y + 589))" "$((X + 797)),$((Y + 300))"
  "$((X + 800)),$((Y + 600))" "$((X + 751)),$((Y + 498))" "$((X + 990)),$((Y + 375))")
deadline=$((SECONDS + wait_limit))
while :; do
  sleep 0.5
  screenshot patcher-smoke.png "${points[@]}"
  near "${colours[4]}" "#101a26" && near "${colours[5]}" "#8a4f00" && break
  ((SECONDS < deadline)) || fail "the news pages are not shown: ${colours[4]} ${colours[5]}"
done
read -r r g b < <(rgb "${colours[0]}")
((r != 255 || g != 0 || b != 255)) || fail "the colour key shows: ${colours[0]}"
read -r r g b < <(rgb "${colours[1]}")
((g > 120 && g > r + 40 && g > b + 40)) || fail "no full green bar: ${colours[1]}"
orange "${colours[2]}" || fail "no orange start button: ${colours[2]}"
read -r r g b < <(rgb "${colours[3]}")
((r < 60 && g < 60 && b < 80)) || fail "no dark status panel: ${colours[3]}"

# The language list under the language button at the layout's (964, 87); a second click on the
# button closes it again without a change.
config_before=$(cat "$game/Config.ini")
xdotool mousemove "$((X + 980))" "$((Y + 97))" click 1
list=$(find_window "PopupMenuWnd")
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$list")"
lx=$X ly=$Y
eval "$(xdotool getwindowgeometry --shell "$main")"
((ly > Y + 87 && lx > X + 800)) || fail "the language list is at ($lx, $ly), not under its button"
screenshot language-list.png
xdotool mousemove "$((X + 980))" "$((Y + 97))" click 1
deadline=$((SECONDS + wait_limit))
while xdotool search --onlyvisible --name "^PopupMenuWnd\$" >/dev/null 2>&1; do
  ((SECONDS < deadline)) || fail "the language list stays open"
  sleep 0.1
done
[[ "$(cat "$game/Config.ini")" == "$config_before" ]] || fail "Config.ini changed: $(cat "$game/Config.ini")"

# The close button, at the layout's (983, 24) with a 30-pixel frame.
xdotool mousemove "$((X + 998))" "$((Y + 39))" click 1
status=0
timeout "$wait_limit" tail --pid="$patcher_pid" -f /dev/null || fail "Patcher did not end"
wait "$patcher_pid" || status=$?
patcher_pid=""
((status == 0)) || fail "Patcher ended with $status: $(tail -5 "$work/patcher.log")"
echo "Patcher chose a location, patched 1.0.0 to 1.0.2, showed the news placeholder, then the" \
  "news and the language list, and closed; screenshots in $out"

#!/usr/bin/env bash
# The window's costs under Xvfb, release build, the demo's patcher whose two news frames show
# pages of a local web server:
#  1. the time from the process start until the window is mapped with its skin drawn
#     (goal: under 150 ms), median of several starts;
#  2. the CPU time of the idle window over 10 s of its 30-times-a-second repaint
#     (goal: under 2 % of one core), counted once for the window's process alone and once with
#     the web engine's page processes it started;
#  3. the memory of the window and its page processes with the news pages loaded, as the sum of
#     their proportional set sizes (goal: under 200 MB).
# The game folder is already up to date, so no question stops the start.
#
# usage: bench/window_bench.sh [--runs N]     (runs itself under xvfb-run when no DISPLAY is set)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps --bench >/dev/null
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a "--server-args=-screen 0 1280x800x24" "$0" "$@"
fi
runs=5
[[ "${1:-}" == "--runs" ]] && runs=$2

cmake --preset release >/dev/null
cmake --build --preset release --target Patcher-unskinned make-res-zip demo-server \
  make-demo-release window-shown >/dev/null
bin=build/release
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

game="$work/game"
mkdir -p "$game" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
mkdir -p "$work/server"
"$bin/tools/demo-server" "$work/server" 0 --port-file "$work/port" 2>/dev/null >/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")
tools/make_demo_patcher.sh "$bin" "$work/server" "http://127.0.0.1:$port" "$game/Patcher"
"$bin/tools/make-demo-release" "$work/server" --patcher "$game/Patcher" --builds 1 --files 1 \
  --file-size 1000 >/dev/null
printf '1.0.1' > "$game/patch.id"
printf '[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\nMINIMUM_MINOR=2\r\nMINIMUM_TINY=3\r\n[SERVER_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=patch\r\n[CHECK_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=kv\r\n' \
  "$port" "$port" > "$game/PatcherConfig.ini"
printf '[CONFIG]\r\nSERVER=0\r\n' > "$game/Config.ini"

now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

starts=()
for ((i = 1; i <= runs; i++)); do
  # Mapped means shown; the window paints its first frame before it is shown to the screen. The
  # detector waits for the X server's event instead of asking again and again, which would take
  # the processor from the start it measures.
  coproc shown { "$bin/bench/window-shown" "Korvantis Patcher" 30000; }
  read -r ready <&"${shown[0]}"
  begin=$(now_ms)
  "$game/Patcher" >/dev/null 2>&1 &
  patcher=$!
  pids+=("$patcher")
  if ! read -r mapped <&"${shown[0]}"; then
    echo "window_bench: no window within 30 s (run $i)" >&2
    exit 1
  fi
  wait "$shown_PID" 2>/dev/null || true
  starts+=("$((mapped - begin))")
  if ((i < runs)); then
    kill "$patcher"
    wait "$patcher" 2>/dev/null || true
  fi
done

# The last window stays: let the patch thread finish its check, then measure it idle.
sleep 3
# User and system ticks of the given processes (those that still run).
ticks() {
  local pid sum=0
  for pid in "$@"; do
    [[ -r "/proc/$pid/stat" ]] && sum=$((sum + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
  done
  echo "$sum"
}
# The window's process and everything it started.
tree() {
  local pid
  for pid in "$@"; do
    echo "$pid"
    tree $(pgrep -P "$pid")
  done
}
hz=$(getconf CLK_TCK)
processes=($(tree "$patcher"))
before=$(ticks "$patcher")
before_tree=$(ticks "${processes[@]}")
sleep 10
after=$(ticks "$patcher")
after_tree=$(ticks "${processes[@]}")

# Memory, with the news pages loaded: the proportional set size (shared pages divided among the
# processes that share them) of the window's process and of everything it started.
pss_kb() {
  local pid sum=0
  for pid in "$@"; do
    [[ -r "/proc/$pid/smaps_rollup" ]] &&
      sum=$((sum + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")))
  done
  echo "$sum"
}
processes=($(tree "$patcher"))
memory_tree=$(pss_kb "${processes[@]}")
memory=$(pss_kb "$patcher")

printf 'start to shown window:  %d ms (median of %d; goal < 150 ms)\n' "$(printf '%s\n' "${starts[@]}" | median)" "$runs"
printf 'idle CPU over 10 s:     %.2f %% of one core (goal < 2 %%)\n' \
  "$(echo "($after - $before) * 100 / ($hz * 10)" | bc -l)"
printf '  with the page processes: %.2f %% of one core (%d processes)\n' \
  "$(echo "($after_tree - $before_tree) * 100 / ($hz * 10)" | bc -l)" "${#processes[@]}"
printf 'memory (proportional set size): %d MB with the page processes, the window alone %d MB (goal < 200 MB)\n' \
  "$((memory_tree / 1024))" "$((memory / 1024))"

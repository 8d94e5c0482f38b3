#!/usr/bin/env bash
# The whole update against what a user would script, in one run:
#  1. patcher-cli applying a chain of 5 archives (about 175 MB, 3,000 files, 320 MB unpacked,
#     half compressible, half random) from a local web server, against curl plus `unzip -o`
#     doing the same archives one after the other (goal: a ratio at or below 0.40), and against
#     curl plus `bsdtar -xf`, the fastest pipeline a user could script.
#  2. peak resident memory of patcher-cli over the chain. Goal: at most 32 MB.
#  3. a chain of 200 small steps probed and applied on loopback. Goal: at most 0.5 s.
#  4. the chain with --limit-rate 20M: the average download rate within 10 % of the limit.
# Medians of several runs. Uses the release build.
#
# usage: bench/pipeline_bench.sh [--runs N] [--small]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps --bench >/dev/null
runs=3
files=600
size=107000
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --small) files=120; shift ;;
    *) echo "usage: $0 [--runs N] [--small]" >&2; exit 64 ;;
  esac
done

cmake --preset release >/dev/null
cmake --build --preset release --target patcher-cli demo-server make-demo-release settings-cipher >/dev/null
bin=build/release
work=build/bench-pipeline
rm -rf "$work"
mkdir -p "$work" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$(pwd)/$work/runtime"

"$bin/tools/make-demo-release" "$work/big" --patcher "$bin/src/cli/patcher-cli" --builds 5 \
  --files "$files" --file-size "$size" >/dev/null
"$bin/tools/make-demo-release" "$work/long" --patcher "$bin/src/cli/patcher-cli" --builds 200 \
  --files 1 --file-size 2000 >/dev/null
du -sh "$work/big/patch" | sed 's/^/archives: /'

"$bin/tools/demo-server" "$work" 0 --port-file "$work/port" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")

# A game folder at 1.0.0 whose settings point at one release on the server.
make_game() {  # folder release
  rm -rf "$1"
  mkdir -p "$1"
  printf '1.0.0' > "$1/patch.id"
  printf '[CONFIG]\r\nSERVER=0\r\n' > "$1/Config.ini"
  printf '[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\nMINIMUM_MINOR=2\r\nMINIMUM_TINY=3\r\n[SERVER_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=%s/patch\r\n[CHECK_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=%s/kv\r\n' \
    "$port" "$2" "$port" "$2" > "$1/PatcherConfig.ini"
}

# Each timed run starts with nothing left to write back from the run before it: the patcher makes
# its files durable with one sync of the file system per archive, which would otherwise also write
# out what the previous run (a reference's unzip, say) left in the page cache.
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

patcher=()
reference=()
bsdtar=()
memory=()
long=()
for ((i = 1; i <= runs; i++)); do
  make_game "$work/game" big
  sync
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/rss" "$bin/src/cli/patcher-cli" --game-dir "$work/game" --yes >/dev/null
  patcher+=("$(echo "$(now) - $start" | bc)")
  memory+=("$(cat "$work/rss")")
  [[ "$(cat "$work/game/patch.id")" == "1.0.5" ]] || { echo "patcher-cli did not finish" >&2; exit 1; }

  rm -rf "$work/manual"
  mkdir -p "$work/manual"
  sync
  start=$(now)
  for build in 1 2 3 4 5; do
    curl -s -o "$work/manual.zip" "http://127.0.0.1:$port/big/patch/1.0.$build/GameData.zip"
    unzip -o -q "$work/manual.zip" -d "$work/manual"
  done
  reference+=("$(echo "$(now) - $start" | bc)")

  rm -rf "$work/manual"
  mkdir -p "$work/manual"
  sync
  start=$(now)
  for build in 1 2 3 4 5; do
    curl -s -o "$work/manual.zip" "http://127.0.0.1:$port/big/patch/1.0.$build/GameData.zip"
    bsdtar -xf "$work/manual.zip" -C "$work/manual"
  done
  bsdtar+=("$(echo "$(now) - $start" | bc)")

  make_game "$work/game" long
  sync
  start=$(now)
  "$bin/src/cli/patcher-cli" --game-dir "$work/game" --yes >/dev/null
  long+=("$(echo "$(now) - $start" | bc)")
done

# The download limit: one run of the chain at 20 MiB/s.
make_game "$work/game" big
sync
start=$(now)
"$bin/src/cli/patcher-cli" --game-dir "$work/game" --yes --limit-rate 20M >/dev/null
limited=$(echo "$(now) - $start" | bc)
archive_bytes=$(du -cb "$work"/big/patch/*/GameData.zip | tail -1 | cut -f1)

p=$(printf '%s\n' "${patcher[@]}" | median)
r=$(printf '%s\n' "${reference[@]}" | median)
b=$(printf '%s\n' "${bsdtar[@]}" | median)
m=$(printf '%s\n' "${memory[@]}" | median)
l=$(printf '%s\n' "${long[@]}" | median)
printf 'patcher-cli, 5 archives:        %.2f s (median of %d)\n' "$p" "$runs"
printf 'curl + unzip -o, same archives:  %.2f s\n' "$r"
printf 'ratio:                           %.2f (goal <= 0.40)\n' "$(echo "$p / $r" | bc -l)"
printf 'curl + bsdtar -xf, same archives: %.2f s, ratio %.2f\n' "$b" "$(echo "$p / $b" | bc -l)"
printf 'peak resident memory:            %.1f MB (goal <= 32)\n' "$(echo "$m / 1024" | bc -l)"
printf '200-step chain, whole run:       %.2f s (goal <= 0.5)\n' "$l"
printf 'with --limit-rate 20M:           %.1f MiB/s on average (goal within 10 %% of 20)\n' \
  "$(echo "$archive_bytes / $limited / 1048576" | bc -l)"

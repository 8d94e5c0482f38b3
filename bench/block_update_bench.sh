#!/usr/bin/env bash
# Updating one large pack from its chunked copy, in bytes the server sent, in time and in memory,
# each against a reference measured in the same run. The pack (1 GB; --small: 64 MB) is half
# incompressible (random bytes) and half compressible (random bytes written as hexadecimal text);
# the client holds it at 1.0.1 and updates to 1.0.2, published twice from the same trees: with
# its chunked copy (patcher-publish's default) and without (--no-block-copies).
#  changed   1.0.2 rewrites 1 % of the pack in 20 places spread over it.
#  inserted  1.0.2 inserts 10 MB (--small: 1 MB) of new bytes into the middle of the pack.
# For each:
#   1. the bytes the server sent for the update (everything: manifest, index, header, chunks),
#      against the compressed size of the pack's member in the signed index (goal: at most 0.03
#      for changed, 0.05 for inserted); the pack must then equal the new tree's byte for byte.
#   2. the wall time on loopback, against the same patcher updating the release without chunked
#      copies, which fetches and unpacks the whole archive (goal: at most 1.0).
#   3. the same two with patcher-cli --limit-rate 12800K (12.5 MB/s; goal: at most 0.1).
#   4. the patcher's peak resident memory updating from the chunked copy (goal: at most 32 MB).
# Medians of several runs. Uses the release build; everything lives under build/bench-blocks.
#
# usage: bench/block_update_bench.sh [--runs N] [--small] [changed] [inserted]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps --bench >/dev/null
runs=3
small=""
sections=()
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --small) small=yes; shift ;;
    changed | inserted) sections+=("$1"); shift ;;
    *) echo "usage: $0 [--runs N] [--small] [changed] [inserted]" >&2; exit 64 ;;
  esac
done
((${#sections[@]})) || sections=(changed inserted)

MB=1048576
if [[ -n $small ]]; then
  pack=$((64 * MB)) insert=$((1 * MB))
else
  pack=$((1024 * MB)) insert=$((10 * MB))
fi

cmake --preset release >/dev/null
cmake --build --preset release -j2 --target patcher-cli-unskinned patcher-publish demo-server \
  make-res-zip >/dev/null
bin=build/release
publish=$bin/src/publish/patcher-publish
work=$(pwd)/build/bench-blocks
rm -rf "$work"
mkdir -p "$work/runtime" "$work/state" "$work/www"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_STATE_HOME="$work/state"

"$publish" keygen "$work/keys" >/dev/null
mkdir "$work/skin"
cp src/res/* "$work/keys/release.pub" "$work/skin/"
"$bin/tools/make-res-zip" "$work/res.zip" "$work/skin" >/dev/null
cat "$bin/src/cli/patcher-cli-unskinned" "$work/res.zip" >"$work/patcher-cli"
chmod 755 "$work/patcher-cli"
patcher=$work/patcher-cli

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
"$bin/tools/demo-server" "$work/www" 0 --port-file "$work/port" --log "$work/server.log" \
  >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
log_lines() { wc -l <"$work/server.log"; }
sent_since() {
  sleep 0.2
  tail -n +$(($1 + 1)) "$work/server.log" | awk '{s += $5} END {print s + 0}'
}

make_game() {  # folder release
  mkdir -p "$1"
  printf '1.0.1' >"$1/patch.id"
  printf '[CONFIG]\r\nSERVER=0\r\n' >"$1/Config.ini"
  printf '[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\nMINIMUM_MINOR=2\r\nMINIMUM_TINY=3\r\n[SERVER_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=%s/patch\r\n[CHECK_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=%s/kv\r\n' \
    "$port" "$2" "$port" "$2" >"$1/PatcherConfig.ini"
}

# The pack of 1.0.1 and the two trees of 1.0.2, made by one script so that the changes are the
# same in every run.
trees=$work/trees
mkdir -p "$trees/1.0.0" "$trees/1.0.1/Data/Packs" "$trees/changed/Data/Packs" \
  "$trees/inserted/Data/Packs"
python3 - "$trees" "$pack" "$insert" <<'PY'
import os, sys
root, size, insert = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
name = "Data/Packs/world.pak"
half = size // 2
step = 1 << 20
def write_pack(path, edits):
    """The pack with `edits` (offset -> bytes replacing or, when `grow`, inserted there)."""
    with open(path, "wb") as out, open(os.path.join(root, "1.0.1", name), "rb") as old:
        position = 0
        for offset, data, grow in sorted(edits):
            while position < offset:
                chunk = old.read(min(step, offset - position))
                out.write(chunk)
                position += len(chunk)
            out.write(data)
            if not grow:
                old.seek(len(data), os.SEEK_CUR)
                position += len(data)
        while chunk := old.read(step):
            out.write(chunk)
with open(os.path.join(root, "1.0.1", name), "wb") as out:
    for _ in range(half // step):
        out.write(os.urandom(step))
    for _ in range((size - half) // step):
        out.write(os.urandom(step // 2).hex().encode())
piece = size // 100 // 20
write_pack(os.path.join(root, "changed", name),
           [(i * (size // 20) + size // 40, os.urandom(piece), False) for i in range(20)])
write_pack(os.path.join(root, "inserted", name), [(half, os.urandom(insert), True)])
PY

# Each scenario published twice: NAME with its chunked copy, NAME-whole without.
for scenario in "${sections[@]}"; do
  for flavour in "" -whole; do
    threshold=()
    [[ -n $flavour ]] && threshold=(--no-block-copies)
    mkdir -p "$work/www/$scenario$flavour"
    "$publish" release --server "$work/www/$scenario$flavour" --from "$trees/1.0.0" \
      --to "$trees/1.0.1" --version 1.0.1 --key "$work/keys/release.key" "${threshold[@]}" >/dev/null
    "$publish" release --server "$work/www/$scenario$flavour" --from "$trees/1.0.1" \
      --to "$trees/$scenario" --version 1.0.2 --key "$work/keys/release.key" \
      "${threshold[@]}" >/dev/null
  done
done

results=()
row() {  # figure value reference goal unit
  local ratio="-" met="-" goal="-"
  [[ $4 == "-" ]] || goal="<= $4"
  if [[ $3 != "-" ]]; then
    ratio=$(printf '%.4f' "$(echo "scale=6; $2 / $3" | bc -l)")
    if [[ $4 != "-" ]]; then
      met="not met"
      (($(echo "$ratio <= $4" | bc -l))) && met="met"
    fi
  elif [[ $4 != "-" ]]; then
    met="not met"
    (($(echo "$2 <= $4" | bc -l))) && met="met"
  fi
  local value=$2 reference=$3
  if [[ $5 == s ]]; then
    value=$(printf '%.3f' "$2")
    [[ $3 == "-" ]] || reference=$(printf '%.3f' "$3")
  fi
  results+=("$1|$value|$reference|$5|$ratio|$goal|$met")
}

# One update of a game folder at 1.0.1 from RELEASE: its time, the bytes sent, the peak memory.
game=$work/game
update() {  # release [patcher options...]
  rm -rf "$game"
  mkdir -p "$game"
  cp -a "$trees/1.0.1/Data" "$game/"
  make_game "$game" "$1"
  sync
  local before start status=0
  before=$(log_lines)
  start=$(now)
  /usr/bin/time -f %M -o "$work/rss" "$patcher" --game-dir "$game" --yes "${@:2}" \
    >"$work/update.out" 2>&1 || status=$?
  took=$(echo "$(now) - $start" | bc)
  ((status == 0)) || { echo "patcher-cli failed on $1:" >&2; cat "$work/update.out" >&2; exit 1; }
  sent=$(sent_since "$before")
  rss_kb=$(cat "$work/rss")
  cmp -s "$game/Data/Packs/world.pak" "$trees/$scenario/Data/Packs/world.pak" ||
    { echo "the updated pack differs from the tree's ($1)" >&2; exit 1; }
}

for scenario in "${sections[@]}"; do
  goal=0.03
  [[ $scenario == inserted ]] && goal=0.05
  compressed=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["members"][0]["compressedSize"])' \
    "$work/www/$scenario/patch/1.0.2/GameData.index.json")
  chunked=() whole=() slow_chunked=() slow_whole=() rss=()
  for ((i = 1; i <= runs; i++)); do
    update "$scenario"
    chunked+=("$took") rss+=("$rss_kb") bytes=$sent
    update "$scenario-whole"
    whole+=("$took")
    update "$scenario" --limit-rate 12800K
    slow_chunked+=("$took")
    update "$scenario-whole" --limit-rate 12800K
    slow_whole+=("$took")
  done
  row "$scenario: bytes sent (vs member's compressed size)" "$bytes" "$compressed" "$goal" bytes
  row "$scenario: wall time, loopback (vs whole archive)" \
    "$(printf '%s\n' "${chunked[@]}" | median)" "$(printf '%s\n' "${whole[@]}" | median)" 1.0 s
  row "$scenario: wall time, 12.5 MB/s (vs whole archive)" \
    "$(printf '%s\n' "${slow_chunked[@]}" | median)" \
    "$(printf '%s\n' "${slow_whole[@]}" | median)" 0.1 s
  row "$scenario: peak memory (MB)" \
    "$(echo "$(printf '%s\n' "${rss[@]}" | sort -g | tail -1) / 1024" | bc)" - 32 MB
done

echo
echo "Medians of $runs runs${small:+ (--small)}; a $((pack / MB)) MB pack."
{
  echo "figure|value|reference|unit|ratio|goal|met"
  printf '%s\n' "${results[@]}"
} | column -t -s '|'

#!/usr/bin/env bash
# Many small files: one archive of 70,000 small files (a game's scattered data files) applied by
# patcher-cli from a local web server, into an empty game folder and then again over the files it
# wrote, against curl plus `unzip -o` and curl plus `bsdtar -xf` doing the same in one run.
# Goal: patcher-cli at most 0.5 of the faster reference in both cases. Medians of several runs.
# Also prints the file system's floor for the same files (bench/file_system_floor.cpp): creating,
# writing and syncing them alone, which the patcher's time cannot go below.
# Uses the release build.
#
# usage: bench/small_files_bench.sh [--runs N] [--files N]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps --bench >/dev/null
runs=3
files=70000
size=1500
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--files N]" >&2; exit 64 ;;
  esac
done

cmake --preset release >/dev/null
cmake --build --preset release --target patcher-cli demo-server make-demo-release \
  file-system-floor >/dev/null
bin=build/release
work=build/bench-small-files
rm -rf "$work"
mkdir -p "$work" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$(pwd)/$work/runtime"

"$bin/tools/make-demo-release" "$work/small" --patcher "$bin/src/cli/patcher-cli" --builds 1 \
  --files "$files" --file-size "$size" >/dev/null
du -sh "$work/small/patch/1.0.1/GameData.zip" | sed 's/^/archive: /'

"$bin/tools/demo-server" "$work" 0 --port-file "$work/port" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")
url="http://127.0.0.1:$port/small/patch/1.0.1/GameData.zip"

# A game folder at 1.0.0 whose settings point at the release; `keep` leaves its files.
make_game() {  # folder [keep]
  [[ "${2:-}" == keep ]] || rm -rf "$1"
  mkdir -p "$1"
  printf '1.0.0' > "$1/patch.id"
  printf '[CONFIG]\r\nSERVER=0\r\n' > "$1/Config.ini"
  printf '[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\nMINIMUM_MINOR=2\r\nMINIMUM_TINY=3\r\n[SERVER_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=small/patch\r\n[CHECK_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=small/kv\r\n' \
    "$port" "$port" > "$1/PatcherConfig.ini"
}

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Each timed run starts with nothing left to write back from the one before it (the patcher syncs
# the file system once its files are written).
timed() { local start; sync; start=$(now); "$@" >/dev/null; echo "$(now) - $start" | bc; }

patcher() { "$bin/src/cli/patcher-cli" --game-dir "$1" --yes; }
with_unzip() { curl -s -o "$work/manual.zip" "$url" && unzip -o -q "$work/manual.zip" -d "$1"; }
with_bsdtar() { curl -s -o "$work/manual.zip" "$url" && bsdtar -xf "$work/manual.zip" -C "$1"; }

# The floor: the same number of files of the same size created, written and synced by as many
# threads as the patcher unpacks with, in the release's five folders, with no archive at all.
workers=$(($(nproc) * 2 > 8 ? 8 : $(nproc) * 2))
floor() {
  rm -rf "$work/floor" && mkdir -p "$work/floor" && sync
  "$bin/bench/file-system-floor" "$work/floor" "$files" "$size" 5 "$workers"
}

declare -A times
for ((i = 1; i <= runs; i++)); do
  times[floor]+="$(floor) "
  make_game "$work/game"
  times[patcher_empty]+="$(timed patcher "$work/game") "
  make_game "$work/game" keep
  times[patcher_over]+="$(timed patcher "$work/game") "
  [[ "$(cat "$work/game/patch.id")" == "1.0.1" ]] || { echo "patcher-cli did not finish" >&2; exit 1; }
  for tool in unzip bsdtar; do
    rm -rf "$work/manual" && mkdir -p "$work/manual"
    times[${tool}_empty]+="$(timed with_$tool "$work/manual") "
    times[${tool}_over]+="$(timed with_$tool "$work/manual") "
  done
done

rm -rf "$work/floor"
printf 'file system floor: %d files created, written and synced on %d threads, no archive: %.2f s\n' \
  "$files" "$workers" "$(printf '%s\n' ${times[floor]} | median)"
for case in empty over; do
  p=$(printf '%s\n' ${times[patcher_$case]} | median)
  u=$(printf '%s\n' ${times[unzip_$case]} | median)
  b=$(printf '%s\n' ${times[bsdtar_$case]} | median)
  best=$(printf '%s\n%s\n' "$u" "$b" | sort -g | head -1)
  label=$([[ $case == empty ]] && echo "into an empty folder" || echo "over the existing files")
  printf '%s (median of %d):\n' "$label" "$runs"
  printf '  patcher-cli %.2f s, curl + unzip -o %.2f s, curl + bsdtar -xf %.2f s\n' "$p" "$u" "$b"
  printf '  ratio to the faster: %.2f (goal <= 0.50)\n' "$(echo "$p / $best" | bc -l)"
done

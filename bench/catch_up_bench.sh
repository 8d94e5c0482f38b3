#!/usr/bin/env bash
# Repairing and catching up a game folder from a signed release, in bytes the server sent and in
# time, each against a reference measured in the same run:
#  repair    a game folder of about 1 GB (four 200 MB packs, two incompressible and two
#            compressible, and 3,000 small files; --small: about 100 MB), published as two signed
#            versions, the client at the newest with three files damaged (one truncated, one with
#            a byte flipped, one deleted).
#            1. the bytes the server sent for `patcher-cli --repair`, against the compressed size
#               of the three files' members plus the signed indexes, as the indexes give them
#               (goal: at most 1.05); the folder must then equal the newest tree byte for byte.
#            2. the wall time of `patcher-cli --verify` on the undamaged folder, against
#               `sha256sum` over the same files (goal: at most 1.0). Both read warm files: the
#               page cache cannot be dropped unprivileged, so the files are read once before.
#  catch-up  ten versions after the installed one, each replacing one of two 50 MB incompressible
#            packs and four of 200 small files (--small: 5 MB packs, 40 small files); the client
#            at the installed version updates to the newest.
#            1. the bytes the server sent, against the compressed size of each file's newest
#               member as the indexes give them (goal: at most 1.1).
#            2. the wall time, against the same patcher on the same release from a server that
#               ignores byte ranges (demo-server --no-ranges), which fetches every whole archive
#               (goal: at most 0.3). Both folders must equal the newest tree byte for byte.
#  latency   a signed chain of 20 small archives from a server that holds every answer back
#            50 ms (demo-server --delay-ms 50), against the same without the delay (goal: at
#            most 1.3); the number of requests the client made, from the server's log.
# A patcher without --repair gets "not available" for that figure. Medians of several runs.
# Uses the release build; everything lives under build/bench-catch-up.
#
# usage: bench/catch_up_bench.sh [--runs N] [--small] [repair] [catch-up] [latency]
#   (no section named: all three)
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
    repair | catch-up | latency) sections+=("$1"); shift ;;
    *) echo "usage: $0 [--runs N] [--small] [repair] [catch-up] [latency]" >&2; exit 64 ;;
  esac
done
((${#sections[@]})) || sections=(repair catch-up latency)
wanted() { [[ " ${sections[*]} " == *" $1 "* ]]; }

MB=1048576
if [[ -n $small ]]; then
  repair_pack=$((20 * MB)) repair_files=600 repair_file_size=40000
  catch_pack=$((5 * MB)) catch_files=40
else
  repair_pack=$((200 * MB)) repair_files=3000 repair_file_size=60000
  catch_pack=$((50 * MB)) catch_files=200
fi

cmake --preset release >/dev/null
cmake --build --preset release -j1 --target patcher-cli-unskinned patcher-publish demo-server \
  make-res-zip >/dev/null
bin=build/release
publish=$bin/src/publish/patcher-publish
work=$(pwd)/build/bench-catch-up
rm -rf "$work"
mkdir -p "$work/runtime" "$work/state" "$work/www"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# The accepted release serials the patcher keeps beside the game folder stay in the benchmark's.
export XDG_STATE_HOME="$work/state"

# The patcher players get: patcher-cli with the shipped skin and the release's public key.
"$publish" keygen "$work/keys" >/dev/null
mkdir "$work/skin"
cp src/res/* "$work/keys/release.pub" "$work/skin/"
"$bin/tools/make-res-zip" "$work/res.zip" "$work/skin" >/dev/null
cat "$bin/src/cli/patcher-cli-unskinned" "$work/res.zip" >"$work/patcher-cli"
chmod 755 "$work/patcher-cli"
patcher=$work/patcher-cli
repair_available=""
"$patcher" --help | grep -q -- '--repair' && repair_available=yes

# Three servers of one web root, each with its own log: byte ranges as usual, byte ranges
# ignored, and every answer held back 50 ms.
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
serve() {  # name options...
  "$bin/tools/demo-server" "$work/www" 0 --port-file "$work/$1.port" --log "$work/$1.log" \
    "${@:2}" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -s "$work/$1.port" ]] && break; sleep 0.05; done
}
serve plain
serve noranges --no-ranges
serve delayed --delay-ms 50

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
log_lines() { wc -l <"$work/$1.log"; }
# The body bytes and requests a server's log holds after line $2 (the answers of one run; the
# line of the last answer is written just after the client has it).
sent_since() {
  sleep 0.2
  tail -n +$(($2 + 1)) "$work/$1.log" | awk '{s += $5} END {print s + 0}'
}
requests_since() { tail -n +$(($2 + 1)) "$work/$1.log" | wc -l; }

# A game folder at VERSION whose settings point at release NAME on server SERVER.
make_game() {  # folder name server version
  local port
  port=$(cat "$work/$3.port")
  mkdir -p "$1"
  printf '%s' "$4" >"$1/patch.id"
  printf '[CONFIG]\r\nSERVER=0\r\n' >"$1/Config.ini"
  printf '[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\nMINIMUM_MINOR=2\r\nMINIMUM_TINY=3\r\n[SERVER_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=%s/patch\r\n[CHECK_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=%s/kv\r\n' \
    "$port" "$2" "$port" "$2" >"$1/PatcherConfig.ini"
}
# Whether every file of TREE is in FOLDER with the same bytes (the patcher's own files beside them
# do not count).
same_as_tree() {  # tree folder
  diff -rq "$1" "$2" >"$work/diff-all" || true
  grep -v "^Only in $2" "$work/diff-all" >"$work/differences" && return 1
  return 0
}

# Trees and their contents. Incompressible packs are random bytes; compressible ones and the
# small files are random bytes written as hexadecimal text (deflate keeps about half).
random_file() { head -c "$2" /dev/urandom >"$1"; }
text_file() { head -c $(($2 / 2)) /dev/urandom | basenc --base16 -w 0 >"$1"; }
small_files() {  # folder count size
  python3 - "$@" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    path = os.path.join(folder, "Data", "Misc%02d" % (i % 30), "file%05d.txt" % i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    n = size // 2 + (i * 7919) % size  # between half and one and a half times the size
    with open(path, "w") as f:
        f.write(os.urandom(n // 2).hex())
PY
}
# The next version's tree: the one before, hard-linked, where a changed file is written anew.
next_tree() { cp -al "$1" "$2"; }
replace() {  # file size maker
  rm -f "$1"
  "$3" "$1" "$2"
}
publish_chain() {  # name trees-folder last-build
  local build
  mkdir -p "$work/www/$1"
  for ((build = 1; build <= $3; build++)); do
    "$publish" release --server "$work/www/$1" --from "$2/1.0.$((build - 1))" \
      --to "$2/1.0.$build" --version "1.0.$build" --key "$work/keys/release.key" >/dev/null
  done
}
# From the signed indexes of versions 1.0.1 to 1.0.LAST of release NAME: "members" the
# compressed bytes of each named file's newest member (every file's when none is named),
# "indexes" the bytes of the index files.
from_indexes() {  # name last what [file...]
  python3 - "$work/www/$1/patch" "$2" "$3" "${@:4}" <<'PY'
import json, os, sys
root, last, what, names = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
newest, indexes = {}, 0
for build in range(1, last + 1):
    path = os.path.join(root, "1.0.%d" % build, "GameData.index.json")
    indexes += os.path.getsize(path)
    for member in json.load(open(path))["members"]:
        newest[member["name"]] = member["compressedSize"]
if what == "indexes":
    print(indexes)
else:
    print(sum(newest[n] for n in names) if names else sum(newest.values()))
PY
}

results=()
# One line of the table: figure, value, reference, goal for the ratio (or "-"), unit.
row() {  # figure value reference goal unit
  local ratio="-" met="-" goal="-"
  [[ $4 == "-" ]] || goal="<= $4"
  if [[ $2 == "not available" ]]; then
    met="not available"
  elif [[ $3 != "-" ]]; then
    ratio=$(echo "scale=3; $2 / $3" | bc -l)
    if [[ $4 != "-" ]]; then
      met="not met"
      (($(echo "$ratio <= $4" | bc -l))) && met="met"
    fi
  fi
  local value=$2 reference=$3
  if [[ $5 == s ]]; then
    value=$(printf '%.3f' "$2")
    reference=$(printf '%.3f' "$3")
  fi
  [[ $ratio == "-" ]] || ratio=$(printf '%.3f' "$ratio")
  results+=("$1|$value|$reference|$5|$ratio|$goal|$met")
}
fact() { results+=("$1|$2|-|-|-|-|$3"); }

if wanted repair; then
  trees=$work/repair-trees
  mkdir -p "$trees/1.0.0" "$trees/1.0.1/Data/Packs"
  random_file "$trees/1.0.1/Data/Packs/world0.pak" "$repair_pack"
  random_file "$trees/1.0.1/Data/Packs/world1.pak" "$repair_pack"
  text_file "$trees/1.0.1/Data/Packs/script0.pak" "$repair_pack"
  text_file "$trees/1.0.1/Data/Packs/script1.pak" "$repair_pack"
  small_files "$trees/1.0.1" "$repair_files" "$repair_file_size"
  next_tree "$trees/1.0.1" "$trees/1.0.2"
  for i in 00003 00010 00020 00030 00040; do
    replace "$trees/1.0.2/Data/Misc$(printf '%02d' $((10#$i % 30)))/file$i.txt" 5000 text_file
  done
  publish_chain repair "$trees" 2
  echo "repair: $(du -sh "$trees/1.0.2" | cut -f1) game folder," \
    "$(du -cb "$work"/www/repair/patch/*/GameData.zip | tail -1 | cut -f1) bytes of archives"
  damaged=(Data/Packs/script1.pak Data/Misc10/file00010.txt Data/Misc05/file00005.txt)
  game=$work/repair-game

  # A client at the newest version, as the installer leaves it.
  rm -rf "$game"
  cp -a "$trees/1.0.2" "$game"
  make_game "$game" repair plain 1.0.2
  list=$work/repair-files
  (cd "$trees/1.0.2" && find . -type f -print0) >"$list"
  verify=()
  hashes=()
  for ((i = 1; i <= runs; i++)); do
    (cd "$game" && xargs -0 cat <"$list" >/dev/null)
    start=$(now)
    "$patcher" --game-dir "$game" --verify >"$work/verify.out" ||
      { cat "$work/verify.out" >&2; echo "patcher-cli --verify found faults in a sound folder" >&2; exit 1; }
    verify+=("$(echo "$(now) - $start" | bc)")
    (cd "$game" && xargs -0 cat <"$list" >/dev/null)
    start=$(now)
    (cd "$game" && xargs -0 sha256sum <"$list" >/dev/null)
    hashes+=("$(echo "$(now) - $start" | bc)")
  done

  truncate -s $((repair_pack / 3)) "$game/${damaged[0]}"
  printf '\x00' | dd of="$game/${damaged[1]}" bs=1 seek=100 conv=notrunc status=none
  rm "$game/${damaged[2]}"
  ! "$patcher" --game-dir "$game" --verify >/dev/null ||
    { echo "patcher-cli --verify missed the damage" >&2; exit 1; }
  expected=$(($(from_indexes repair 2 members "${damaged[@]}") + $(from_indexes repair 2 indexes)))
  if [[ -n $repair_available ]]; then
    before=$(log_lines plain)
    # With --yes for any question; a patcher that takes no --yes beside --repair gets it alone.
    status=0
    "$patcher" --game-dir "$game" --yes --repair >"$work/repair.out" 2>&1 || status=$?
    if ((status == 64)); then
      status=0
      "$patcher" --game-dir "$game" --repair >"$work/repair.out" 2>&1 || status=$?
    fi
    ((status == 0)) || { echo "patcher-cli --repair failed:" >&2; cat "$work/repair.out" >&2; }
    repaired=$(sent_since plain "$before")
    row "repair: bytes sent" "$repaired" "$expected" 1.05 bytes
    if same_as_tree "$trees/1.0.2" "$game"; then
      fact "repair: folder equals the tree" yes met
    else
      fact "repair: folder equals the tree" no "not met"
    fi
  else
    row "repair: bytes sent" "not available" "$expected" 1.05 bytes
  fi
  row "verify: wall time (vs sha256sum, warm)" "$(printf '%s\n' "${verify[@]}" | median)" \
    "$(printf '%s\n' "${hashes[@]}" | median)" 1.0 s
fi

if wanted catch-up; then
  trees=$work/catch-up-trees
  mkdir -p "$trees/1.0.0/Data/Packs"
  random_file "$trees/1.0.0/Data/Packs/terrain.pak" "$catch_pack"
  random_file "$trees/1.0.0/Data/Packs/models.pak" "$catch_pack"
  small_files "$trees/1.0.0" "$catch_files" 16000
  packs=(terrain models)
  for ((build = 1; build <= 10; build++)); do
    next_tree "$trees/1.0.$((build - 1))" "$trees/1.0.$build"
    replace "$trees/1.0.$build/Data/Packs/${packs[build % 2]}.pak" "$catch_pack" random_file
    for ((k = 0; k < 4; k++)); do
      i=$(((build * 4 + k) % catch_files))
      replace "$trees/1.0.$build/Data/Misc$(printf '%02d' $((i % 30)))/file$(printf '%05d' $i).txt" \
        16000 text_file
    done
  done
  publish_chain catch-up "$trees" 10
  echo "catch-up: $(du -cb "$work"/www/catch-up/patch/*/GameData.zip | tail -1 | cut -f1)" \
    "bytes in 10 archives"
  newest=$(from_indexes catch-up 10 members)
  game=$work/catch-up-game
  ranged=()
  whole=()
  for ((i = 1; i <= runs; i++)); do
    for server in plain noranges; do
      rm -rf "$game"
      cp -a "$trees/1.0.0" "$game"
      make_game "$game" catch-up "$server" 1.0.0
      sync
      before=$(log_lines "$server")
      start=$(now)
      "$patcher" --game-dir "$game" --yes >/dev/null
      took=$(echo "$(now) - $start" | bc)
      [[ "$(cat "$game/patch.id")" == "1.0.10" ]] ||
        { echo "patcher-cli did not reach 1.0.10 ($server)" >&2; exit 1; }
      same_as_tree "$trees/1.0.10" "$game" ||
        { echo "the folder updated from the $server server differs from the tree:" >&2;
          cat "$work/differences" >&2; exit 1; }
      if [[ $server == plain ]]; then
        ranged+=("$took")
        ranged_bytes=$(sent_since plain "$before")
      else
        whole+=("$took")
        whole_bytes=$(sent_since noranges "$before")
      fi
    done
  done
  row "catch-up: bytes sent" "$ranged_bytes" "$newest" 1.1 bytes
  row "catch-up: bytes sent, server without ranges" "$whole_bytes" "$newest" - bytes
  row "catch-up: wall time (vs no-ranges server)" "$(printf '%s\n' "${ranged[@]}" | median)" \
    "$(printf '%s\n' "${whole[@]}" | median)" 0.3 s
  fact "catch-up: both folders equal the tree" yes met
fi

if wanted latency; then
  trees=$work/latency-trees
  mkdir -p "$trees/1.0.0"
  for ((build = 1; build <= 20; build++)); do
    next_tree "$trees/1.0.$((build - 1))" "$trees/1.0.$build"
    mkdir -p "$trees/1.0.$build/system"
    replace "$trees/1.0.$build/system/step$((build % 5)).txt" 2000 text_file
  done
  publish_chain latency "$trees" 20
  game=$work/latency-game
  delayed=()
  direct=()
  for ((i = 1; i <= runs; i++)); do
    for server in delayed plain; do
      rm -rf "$game"
      make_game "$game" latency "$server" 1.0.0
      sync
      before=$(log_lines "$server")
      start=$(now)
      "$patcher" --game-dir "$game" --yes >/dev/null
      took=$(echo "$(now) - $start" | bc)
      [[ "$(cat "$game/patch.id")" == "1.0.20" ]] ||
        { echo "patcher-cli did not reach 1.0.20 ($server)" >&2; exit 1; }
      if [[ $server == delayed ]]; then
        delayed+=("$took")
        sleep 0.2
        requests=$(requests_since delayed "$before")
      else
        direct+=("$took")
      fi
    done
  done
  row "latency: 20 steps, 50 ms server (vs none)" "$(printf '%s\n' "${delayed[@]}" | median)" \
    "$(printf '%s\n' "${direct[@]}" | median)" 1.3 s
  fact "latency: requests for 20 steps" "$requests" -
fi

echo
echo "Medians of $runs runs${small:+ (--small)}; repair and verify read warm files."
{
  echo "figure|value|reference|unit|ratio|goal|met"
  printf '%s\n' "${results[@]}"
} | column -t -s '|'

#!/usr/bin/env bash
# Unpacking alone: UnpackArchive (through unpack_driver, one 1 MiB buffer as in a patch run)
# against `bsdtar -xf`, each applying the same 5 version archives one after the other over an
# existing game folder. Prints every run, the median wall time of each and the ratio
# UnpackArchive / bsdtar (goal: at most 1.00).
#
# Usage: bench/unpack_bench.sh [--full] [--runs N]
#   --full   the full-size release (about 220 MB of archives, 3,000 files) instead of ~50 MB
#   --runs   timed runs of each program (default 5)
# Needs bsdtar (Debian package libarchive-tools); without it only UnpackArchive is timed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps --bench >/dev/null

size=default
runs=5
while (($#)); do
  case "$1" in
    --full) size=full ;;
    --runs) runs="$2"; shift ;;
    *) echo "usage: $0 [--full] [--runs N]" >&2; exit 64 ;;
  esac
  shift
done

have_bsdtar=1
if ! command -v bsdtar >/dev/null; then
  have_bsdtar=0
  echo "unpack_bench: bsdtar not found, timing UnpackArchive alone" \
    "(install Debian's libarchive-tools for the comparison)"
fi

[[ -f build/release/build.ninja ]] || cmake --preset release >/dev/null
cmake --build --preset release --target unpack_driver make_unpack_archives >/dev/null
driver="$PWD/build/release/bench/unpack_driver"

work="$PWD/build/release/unpack-bench/$size"
archives="$work/archives"
generator=build/release/bench/make_unpack_archives
# Made again whenever the generator changed.
if [[ ! "$archives/done" -nt "$generator" ]]; then
  echo "unpack_bench: generating the $size archives"
  rm -rf "$archives"
  mkdir -p "$archives"
  "$generator" "$archives" $([[ $size == full ]] && echo --full) >"$archives/summary"
  touch "$archives/done"
fi
mapfile -t zips < <(ls "$archives"/GameData-*.zip | sort -V)
echo "unpack_bench: $(cat "$archives/summary"), $(du -cb "${zips[@]}" | tail -1 | cut -f1) bytes of archives"

run_ours() { (cd "$work/ours" && "$driver" "${zips[@]}"); }
run_bsdtar() { (cd "$work/bsdtar" && for z in "${zips[@]}"; do bsdtar -xf "$z"; done); }

# "wall cpu" seconds taken by "$@" (cpu: user + system, children included), after the previous
# run's writes reached the disk. The machine may be shared: the processor time is the steadier
# of the two figures when others load it.
timed() {
  sync
  local TIMEFORMAT='%R %U %S' t
  t=$({ time "$@" >/dev/null; } 2>&1)
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Both start from a folder that already holds every file, as a game folder does.
rm -rf "$work/ours" "$work/bsdtar"
mkdir -p "$work/ours" "$work/bsdtar"
run_ours
((have_bsdtar)) && run_bsdtar

ours=()
theirs=()
for ((i = 1; i <= runs; i++)); do
  # Taking turns at going first, so that neither always meets the other's leftovers.
  if ((have_bsdtar && i % 2 == 0)); then theirs+=("$(timed run_bsdtar)"); fi
  ours+=("$(timed run_ours)")
  if ((have_bsdtar && i % 2 == 1)); then theirs+=("$(timed run_bsdtar)"); fi
  line="run $i: UnpackArchive ${ours[-1]% *} s (cpu ${ours[-1]#* } s)"
  ((have_bsdtar)) && line+="  bsdtar ${theirs[-1]% *} s (cpu ${theirs[-1]#* } s)"
  echo "$line"
done

column() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1" | median; }
echo "median: UnpackArchive $(column 1 "${ours[@]}") s, cpu $(column 2 "${ours[@]}") s"
if ((have_bsdtar)); then
  echo "median: bsdtar -xf     $(column 1 "${theirs[@]}") s, cpu $(column 2 "${theirs[@]}") s"
  awk -v a="$(column 1 "${ours[@]}")" -v b="$(column 1 "${theirs[@]}")" \
    -v c="$(column 2 "${ours[@]}")" -v d="$(column 2 "${theirs[@]}")" \
    'BEGIN { printf "ratio UnpackArchive / bsdtar: %.2f wall, %.2f cpu (goal: at most 1.00)\n", a / b, c / d }'
fi

#!/usr/bin/env bash
# Many players updating at once through a cache: a signed release published with patcher-publish
# (make-demo-release --trees), served by nginx with docs/nginx-patch-server.conf, Varnish in front
# of it, and N patcher-cli clients (each with its own game folder and runtime folder) updating
# from 1.0.0 to the newest version through Varnish at the same time.
# Prints the wall time, how many clients converged byte-exact on the newest tree, the bytes the
# origin (nginx) sent against those one client fetches alone, the peak memory per client, and the
# error lines of the clients' output.
# Goals: every client byte-exact; origin bytes at most 1.1 times one client's; no error line.
# Both servers run unprivileged on 127.0.0.1 (as nobody and vcache when started as root).
#
# usage: bench/serve_bench.sh [--clients N] [--builds N] [--files F]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps --bench >/dev/null
clients=50
builds=3
files=150
size=60000
while (($#)); do
  case "$1" in
    --clients) clients=$2; shift 2 ;;
    --builds) builds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    *) echo "usage: $0 [--clients N] [--builds N] [--files F]" >&2; exit 64 ;;
  esac
done

cmake --preset release >/dev/null
cmake --build --preset release --target patcher-cli-unskinned make-res-zip patcher-publish \
  make-demo-release >/dev/null
bin=$(pwd)/build/release
work=$(pwd)/build/bench-serve
newest=1.0.$builds
pids=()
stop_servers() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_servers EXIT
rm -rf "$work"
mkdir -p "$work/nginx/logs" "$work/varnish" "$work/clients"
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
origin_port=$(free_port)
cache_port=$(free_port)

# The release: game trees 1.0.0 to 1.0.N, each version published in turn, with settings that
# send players to the cache (the same settings version as the game folders', so not installed
# again) and the clients' patcher-cli, which carries the release key and so checks everything
# against the signed manifest, as the published patcher (it replaces nothing of itself).
settings() {  # port
  printf '[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\nMINIMUM_MINOR=2\r\nMINIMUM_TINY=3\r\n[SERVER_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=patch\r\n[CHECK_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=%s\r\nSUB_ADDRESS=kv\r\n' "$1" "$1"
}
settings "$cache_port" >"$work/PatcherConfig.ini"
"$bin/tools/make-demo-release" "$work/trees" --trees --builds "$builds" --files "$files" \
  --file-size "$size" >/dev/null
"$bin/src/publish/patcher-publish" keygen "$work/keys" >/dev/null
patcher=$work/patcher-cli
tools/make_demo_patcher.sh --program "$bin/src/cli/patcher-cli-unskinned" \
  --add "$work/keys/release.pub" "$bin" "$work/news" "http://127.0.0.1:$cache_port" "$patcher" >/dev/null
mkdir -p "$work/www"
for ((b = 1; b <= builds; b++)); do
  extra=()
  ((b > 1)) || extra=(--settings "$work/PatcherConfig.ini" --patcher "$patcher")
  "$bin/src/publish/patcher-publish" release --server "$work/www" --from "$work/trees/1.0.$((b - 1))" \
    --to "$work/trees/1.0.$b" --version "1.0.$b" --key "$work/keys/release.key" "${extra[@]}" >/dev/null
done
"$bin/src/publish/patcher-publish" verify --server "$work/www" --pub "$work/keys/release.pub" | tail -1
du -sh "$work/www/patch" | sed 's/^/archives: /'

# The servers' workers run as nobody (nginx) and vcache (Varnish) when started as root.
chmod -R a+rX "$work"
as_user=()
if ((EUID == 0)); then
  chown -R vcache "$work/varnish"
  as_user=(setpriv --reuid=vcache --regid=varnish --clear-groups)
fi

# nginx with the sample as an operator adapts it; every answer's size in the access log.
sed -e "s|root /srv/korvantis;|root $work/www;|" -e "s|listen 80;|listen 127.0.0.1:$origin_port;|" \
  docs/nginx-patch-server.conf >"$work/nginx/site.conf"
grep -qF "listen 127.0.0.1:$origin_port;" "$work/nginx/site.conf"
cat >"$work/nginx/server.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  log_format sent '\$bytes_sent \$status \$request';
  access_log $work/nginx/logs/access.log sent;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  include $work/nginx/site.conf;
}
CONF
nginx=$(command -v nginx || echo /usr/sbin/nginx)
"$nginx" -p "$work/nginx" -e "$work/nginx/logs/error.log" -c "$work/nginx/server.conf" &
pids+=($!)
# Varnish in front: its own working folder, the built-in VCL, an in-memory store.
"${as_user[@]}" varnishd -F -j none -n "$work/varnish" -a "127.0.0.1:$cache_port" \
  -b "127.0.0.1:$origin_port" -s malloc,512m >"$work/varnish.log" 2>&1 &
pids+=($!)
wait_for() {  # port
  for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  cat "$work/varnish.log" "$work/nginx/logs/error.log" >&2
  exit 1
}
wait_for "$origin_port"
wait_for "$cache_port"

# A game folder at 1.0.0 with its own runtime folder.
make_game() {  # folder port
  mkdir -p "$1/game" "$1/runtime"
  chmod 700 "$1/runtime"
  printf '1.0.0' >"$1/game/patch.id"
  printf '[CONFIG]\r\nSERVER=0\r\n' >"$1/game/Config.ini"
  settings "$2" >"$1/game/PatcherConfig.ini"
}
run_client() {  # folder
  XDG_RUNTIME_DIR="$1/runtime" /usr/bin/time -f '%M' -o "$1/rss" \
    "$patcher" --game-dir "$1/game" --yes >"$1/output" 2>&1 || echo "exit $?" >>"$1/output"
}
log_bytes() { awk '{ sum += $1 } END { print sum + 0 }' "$work/nginx/logs/access.log"; }

# One client alone, straight from nginx: the bytes one update costs the origin.
make_game "$work/alone" "$origin_port"
run_client "$work/alone"
one_client=$(log_bytes)
: >"$work/nginx/logs/access.log"

for ((i = 1; i <= clients; i++)); do make_game "$work/clients/$i" "$cache_port"; done
start=$(date +%s.%N)
running=()
for ((i = 1; i <= clients; i++)); do
  run_client "$work/clients/$i" &
  running+=($!)
done
for pid in "${running[@]}"; do wait "$pid" || true; done
wall=$(echo "$(date +%s.%N) - $start" | bc)
origin=$(log_bytes)

exact=0
for ((i = 1; i <= clients; i++)); do
  game=$work/clients/$i/game
  # Every file of the newest tree, byte for byte, and the newest version installed.
  if [[ "$(cat "$game/patch.id")" == "$newest" ]] &&
    ! diff -rq "$work/trees/$newest" "$game" | grep -v "^Only in $game" | grep -q .; then
    exact=$((exact + 1))
  fi
done
errors=$(cat "$work"/clients/*/output | grep -ciE 'error|fail|refus|exit [0-9]' || true)
peak=$(cat "$work"/clients/*/rss | sort -n | tail -1)
median_rss=$(cat "$work"/clients/*/rss | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')

echo "clients: $clients, updating 1.0.0 to $newest through Varnish"
printf 'wall time: %.2f s\n' "$wall"
echo "byte-exact: $exact of $clients (goal: all)"
echo "origin bytes: $origin; one client alone: $one_client; ratio $(echo "scale=3; $origin / $one_client" | bc) (goal: at most 1.1)"
echo "peak memory per client: median ${median_rss} KB, largest ${peak} KB"
echo "error lines in client output: $errors (goal: 0)"
grep -hiE 'error|fail|refus|exit [0-9]' "$work"/clients/*/output | sort | uniq -c | head -5

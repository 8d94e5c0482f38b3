#!/usr/bin/env bash
# A sample server configuration of docs/ serving a release that patcher-publish wrote, as
# docs/serving.md asks of every server: byte ranges and HEAD lengths of an archive, the cache
# headers (the check folder revalidated, an archive kept long, a missing archive not kept), no
# hidden file, and a copy fetched over HTTP that still verifies.
# The server runs on 127.0.0.1 with a temporary folder of its own, in the foreground of a
# background job. Exits 77 (skipped) where the server is not installed.
# usage: sample_server_test.sh nginx|apache|lighttpd PATCHER_PUBLISH SAMPLE_CONFIGURATION
set -euo pipefail
server=$1
publish=$2
sample=$3
case "$server" in
  nginx) program=nginx ;;
  apache) program=apache2 ;;
  lighttpd) program=lighttpd ;;
  *) echo "unknown server $server" >&2; exit 64 ;;
esac
binary=$(command -v "$program" || echo "/usr/sbin/$program")
if [[ ! -x "$binary" ]]; then
  echo "$program is not installed (scripts/install-deps installs it): skipped"
  exit 77
fi
fail() {
  echo "FAIL ($server): $*" >&2
  exit 1
}

# Whether the check folder's answers must carry ETag or Last-Modified. lighttpd 1.4.69 (Debian
# 12) sends neither for static files: "no-cache" still holds there, but a cache fetches the whole
# file each time instead of a 304.
validators=yes
[[ "$server" != lighttpd ]] || validators=""

root=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT
# The servers' workers run as nobody when the test runs as root: they must be able to read the
# files.
chmod 755 "$root"

# Two versions published with the samples' default folders.
"$publish" keygen "$root/keys" >/dev/null
mkdir -p "$root/empty" "$root/v1/Data" "$root/v2/Data" "$root/www" "$root/conf/logs"
head -c 200000 /dev/urandom >"$root/v1/Data/big.bin"
echo one >"$root/v1/readme.txt"
cp -r "$root/v1/." "$root/v2/"
echo two >"$root/v2/readme.txt"
"$publish" release --server "$root/www" --from "$root/empty" --to "$root/v1" --version 1.0.1 \
  --key "$root/keys/release.key" >/dev/null
"$publish" release --server "$root/www" --from "$root/v1" --to "$root/v2" --version 1.0.2 \
  --key "$root/keys/release.key" >/dev/null
echo "a hidden file" >"$root/www/kv/.release.json.publishing-abcdef"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
conf=$root/conf
site=$conf/site.conf

# The sample with its root and port replaced, as an operator would; each line it must have.
adapt() {
  local expression
  cp "$sample" "$site"
  for expression in "$@"; do
    sed -i -e "$expression" "$site"
  done
}
require() {
  grep -qF -- "$1" "$site" || fail "the sample has no '$2'"
}

start_nginx() {
  adapt "s|root /srv/korvantis;|root $root/www;|" "s|listen 80;|listen 127.0.0.1:$port;|"
  require "listen 127.0.0.1:$port;" "listen 80;"
  require "root $root/www;" "root /srv/korvantis;"
  cat >"$conf/server.conf" <<CONF
daemon off;
worker_processes 1;
pid $conf/nginx.pid;
error_log $conf/logs/error.log;
events { worker_connections 32; }
http {
  access_log $conf/logs/access.log;
  client_body_temp_path $conf/body;
  proxy_temp_path $conf/proxy;
  fastcgi_temp_path $conf/fastcgi;
  uwsgi_temp_path $conf/uwsgi;
  scgi_temp_path $conf/scgi;
  include $site;
}
CONF
  "$binary" -p "$conf" -e "$conf/logs/error.log" -c "$conf/server.conf" &
  server_pid=$!
}

start_apache() {
  adapt "s|/srv/korvantis|$root/www|g" "s|<VirtualHost \*:80>|<VirtualHost 127.0.0.1:$port>|"
  require "<VirtualHost 127.0.0.1:$port>" "<VirtualHost *:80>"
  require "DocumentRoot $root/www" "DocumentRoot /srv/korvantis"
  local modules=/usr/lib/apache2/modules user=""
  if ((EUID == 0)); then user=$'User nobody\nGroup nogroup'; fi
  cat >"$conf/server.conf" <<CONF
ServerRoot $conf
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile $conf/apache.pid
DefaultRuntimeDir $conf
Mutex file:$conf default
ErrorLog $conf/logs/error.log
$user
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule alias_module $modules/mod_alias.so
LoadModule headers_module $modules/mod_headers.so
StartServers 1
ServerLimit 1
ThreadsPerChild 8
MaxRequestWorkers 8
Include $site
CONF
  "$binary" -f "$conf/server.conf" -DFOREGROUND &
  server_pid=$!
}

start_lighttpd() {
  adapt "s|\"/srv/korvantis\"|\"$root/www\"|" "s|^server.port = 80$|server.port = $port|"
  require "server.port = $port" "server.port = 80"
  require "\"$root/www\"" "server.document-root = \"/srv/korvantis\""
  local user=""
  if ((EUID == 0)); then
    user=$'server.username = "nobody"\nserver.groupname = "nogroup"'
    chmod 777 "$conf/logs"  # lighttpd opens its log once it runs as nobody
  fi
  cat >"$conf/server.conf" <<CONF
server.bind = "127.0.0.1"
server.errorlog = "$conf/logs/error.log"
server.pid-file = "$conf/lighttpd.pid"
$user
include "$site"
CONF
  "$binary" -D -f "$conf/server.conf" &
  server_pid=$!
}

"start_$server"
url="http://127.0.0.1:$port"
for _ in $(seq 100); do
  curl -s -o /dev/null "$url/kv/patch.id" && break
  kill -0 "$server_pid" 2>/dev/null || fail "$program ended: $(cat "$conf/logs/error.log")"
  sleep 0.1
done

# The response headers of a request (lower-case names), and one of them.
headers() { curl -s -o /dev/null -D - "$@" | tr -d '\r' | sed 's/^\([^:]*\):/\L\1:/'; }
header() { sed -n "s/^$1: //p"; }

# A range of an archive: 206 with exactly those bytes, cached as long as the whole archive.
archive="$root/www/patch/1.0.1/GameData.zip"
status=$(curl -s -r 1000-1999 -o "$root/range" -w '%{http_code}' "$url/patch/1.0.1/GameData.zip")
[[ "$status" == 206 ]] || fail "a range request answered $status"
cmp -s "$root/range" <(tail -c +1001 "$archive" | head -c 1000) || fail "the range holds other bytes"

# HEAD of an archive: its length, which the patcher probes the chain with.
length=$(headers -I "$url/patch/1.0.1/GameData.zip" | header content-length)
[[ "$length" == "$(stat -c %s "$archive")" ]] || fail "HEAD of an archive gave length '$length'"

# The check folder: asked again every time (no-cache), with a validator to ask with.
for name in kv/release.json kv/release.sig kv/patch.id kv/start.id; do
  answer=$(headers "$url/$name")
  [[ "$(header cache-control <<<"$answer")" == no-cache ]] ||
    fail "$name is sent with Cache-Control '$(header cache-control <<<"$answer")'"
  [[ -z "$validators" || -n "$(header etag <<<"$answer")$(header last-modified <<<"$answer")" ]] ||
    fail "$name is sent without ETag or Last-Modified"
done

# An archive and its index: kept a year, whole or in ranges.
for file in GameData.zip GameData.index.json; do
  for range in "" "-r 0-99"; do
    # shellcheck disable=SC2086
    value=$(headers $range "$url/patch/1.0.2/$file" | header cache-control)
    [[ "$value" =~ (^|[ ,])max-age=31536000($|,) ]] ||
      fail "$file ($range) is sent with Cache-Control '$value'"
  done
done

# An archive asked for before it is published: no cache may keep that "not found" for longer
# than a minute.
answer=$(headers -w '%{http_code}' "$url/patch/1.0.3/GameData.zip")
[[ "$(tail -n 1 <<<"$answer")" == 404 ]] || fail "a missing archive answered $(tail -n 1 <<<"$answer")"
value=$(header cache-control <<<"$answer")
if [[ "$value" =~ max-age=([0-9]+) ]]; then
  ((BASH_REMATCH[1] <= 60)) || fail "a missing archive is kept for ${BASH_REMATCH[1]} s"
elif [[ -n "$value" && ! "$value" =~ no-store|no-cache ]]; then
  fail "a missing archive is sent with Cache-Control '$value'"
fi
[[ -z "$(header expires <<<"$answer")" ]] || fail "a missing archive is sent with an Expires"

status=$(curl -s -o /dev/null -w '%{http_code}' "$url/kv/.release.json.publishing-abcdef")
[[ "$status" == 404 || "$status" == 403 ]] || fail "a hidden file answered $status"

# What the server sends verifies as what was published, its check folder's caching included.
"$publish" verify --url "$url" --pub "$root/keys/release.pub" >"$root/verify.out" 2>&1 ||
  fail "the served release does not verify: $(cat "$root/verify.out")"
grep -qx "chain: 1.0.1 1.0.2" "$root/verify.out" || fail "verify did not walk the chain"
echo "$server serves the sample's ranges, lengths and cache headers, and a release that verifies"

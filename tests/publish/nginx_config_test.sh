#!/usr/bin/env bash
# The sample nginx configuration of docs/ serving a release that patcher-publish wrote: byte
# ranges of an archive, the cache headers, and a copy fetched over HTTP that still verifies.
# nginx runs on 127.0.0.1 with a temporary prefix, in the foreground of a background job.
# Exits 77 (skipped) where nginx is not installed.
# usage: nginx_config_test.sh PATCHER_PUBLISH SAMPLE_CONFIGURATION
set -euo pipefail
publish=$1
sample=$2
nginx=$(command -v nginx || echo /usr/sbin/nginx)
if [[ ! -x "$nginx" ]]; then
  echo "nginx is not installed: skipped"
  exit 77
fi
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

root=$(mktemp -d)
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT
# nginx's workers run as nobody when the test runs as root: they must be able to read the files.
chmod 755 "$root"

# Two versions published with the sample's default folders.
"$publish" keygen "$root/keys" >/dev/null
mkdir -p "$root/empty" "$root/v1/Data" "$root/v2/Data" "$root/www"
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
mkdir -p "$root/nginx/logs"
sed -e "s|root /srv/korvantis;|root $root/www;|" -e "s|listen 80;|listen 127.0.0.1:$port;|" \
  "$sample" >"$root/nginx/site.conf"
grep -q "listen 127.0.0.1:$port;" "$root/nginx/site.conf" || fail "the sample has no 'listen 80;'"
grep -q "root $root/www;" "$root/nginx/site.conf" || fail "the sample has no 'root /srv/korvantis;'"
cat >"$root/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $root/nginx/nginx.pid;
error_log $root/nginx/logs/error.log;
events { worker_connections 32; }
http {
  access_log $root/nginx/logs/access.log;
  client_body_temp_path $root/nginx/body;
  proxy_temp_path $root/nginx/proxy;
  fastcgi_temp_path $root/nginx/fastcgi;
  uwsgi_temp_path $root/nginx/uwsgi;
  scgi_temp_path $root/nginx/scgi;
  include $root/nginx/site.conf;
}
CONF
"$nginx" -p "$root/nginx" -e "$root/nginx/logs/error.log" -c "$root/nginx/nginx.conf" &
nginx_pid=$!
url="http://127.0.0.1:$port"
for _ in $(seq 100); do
  curl -s -o /dev/null "$url/kv/patch.id" && break
  kill -0 "$nginx_pid" 2>/dev/null || fail "nginx ended: $(cat "$root/nginx/logs/error.log")"
  sleep 0.1
done

# A range of an archive: 206 with exactly those bytes.
archive="$root/www/patch/1.0.1/GameData.zip"
status=$(curl -s -r 1000-1999 -o "$root/range" -w '%{http_code}' "$url/patch/1.0.1/GameData.zip")
[[ "$status" == 206 ]] || fail "a range request answered $status"
cmp -s "$root/range" <(tail -c +1001 "$archive" | head -c 1000) || fail "the range holds other bytes"

header() { curl -s -o /dev/null -D - "$url/$1" | tr -d '\r' | sed -n 's/^[Cc]ache-[Cc]ontrol: //p'; }
for name in kv/release.json kv/release.sig kv/patch.id kv/start.id; do
  [[ "$(header "$name")" == no-cache ]] || fail "$name is sent with Cache-Control '$(header "$name")'"
done
[[ "$(header patch/1.0.2/GameData.zip)" == "public, max-age=31536000, immutable" ]] ||
  fail "an archive is sent with Cache-Control '$(header patch/1.0.2/GameData.zip)'"
# An archive asked for before it is published: a cache must not keep that "not found".
[[ "$(curl -s -o /dev/null -w '%{http_code}' "$url/patch/1.0.3/GameData.zip")" == 404 ]] ||
  fail "an archive that is not there was found"
[[ "$(header patch/1.0.3/GameData.zip)" == no-store ]] ||
  fail "a missing archive is sent with Cache-Control '$(header patch/1.0.3/GameData.zip)'"
status=$(curl -s -o /dev/null -w '%{http_code}' "$url/kv/.release.json.publishing-abcdef")
[[ "$status" == 404 ]] || fail "a hidden file answered $status"

# What the server sends verifies as what was published.
mirror="$root/mirror"
for name in kv/release.json kv/release.sig kv/patch.id kv/start.id patch/1.0.1/GameData.zip \
  patch/1.0.2/GameData.zip; do
  curl -sf --create-dirs -o "$mirror/$name" "$url/$name" || fail "cannot fetch $name"
done
"$publish" verify --server "$mirror" --pub "$root/keys/release.pub" >"$root/verify.out" ||
  fail "the served release does not verify: $(cat "$root/verify.out")"
grep -qx "chain: 1.0.1 1.0.2" "$root/verify.out" || fail "verify did not walk the chain"
echo "the sample configuration serves ranges, the cache headers and a release that verifies"

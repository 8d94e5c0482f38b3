#!/usr/bin/env bash
# demo-server's answers and its request log, as the benchmarks count on them: byte ranges served
# or (with --no-ranges) ignored, a missing file, HEAD, and one log line per request with the body
# bytes that went out; --delay-ms holds every answer back at least that long.
# The servers listen on 127.0.0.1 in a temporary folder of their own.
# usage: demo_server_test.sh DEMO_SERVER
set -euo pipefail
server=$1
root=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$root"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$root/www/patch"
head -c 10000 /dev/urandom >"$root/www/patch/GameData.zip"

start() {  # name options...: starts a server logging to $root/name.log, sets $port
  local name=$1
  shift
  "$server" "$root/www" 0 --port-file "$root/$name.port" --log "$root/$name.log" "$@" \
    >/dev/null 2>"$root/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do [[ -s "$root/$name.port" ]] && break; sleep 0.05; done
  [[ -s "$root/$name.port" ]] || { echo "demo-server $name did not start" >&2; exit 1; }
  port=$(cat "$root/$name.port")
}

# Each case: server, curl options, path, expected status (a pattern), expected body (a range of
# the file as "first-last", "all", "none", or "-" where curl writes the headers there, for HEAD),
# expected log line (none for a path outside the
# folder, which the library may refuse before the folder is looked at).
cases=(
  "plain|-r 100-199|/patch/GameData.zip|206|100-199|GET /patch/GameData.zip bytes=100-199 206 100"
  "plain|-r 9990-|/patch/GameData.zip|206|9990-9999|GET /patch/GameData.zip bytes=9990- 206 10"
  "plain||/patch/GameData.zip|200|all|GET /patch/GameData.zip - 200 10000"
  "plain|-I|/patch/GameData.zip|200|-|HEAD /patch/GameData.zip - 200 0"
  "plain||/patch/missing.zip|404|none|GET /patch/missing.zip - 404 0"
  "plain||/../etc/passwd|40[04]|none|"
  "noranges|-r 100-199|/patch/GameData.zip|200|all|GET /patch/GameData.zip bytes=100-199 200 10000"
  "noranges|-r 0-0,5-9|/patch/GameData.zip|200|all|GET /patch/GameData.zip bytes=0-0,5-9 200 10000"
)
start plain
plain_port=$port
start noranges --no-ranges
noranges_port=$port

for entry in "${cases[@]}"; do
  IFS='|' read -r name options path status body line <<<"$entry"
  [[ $name == plain ]] && port=$plain_port || port=$noranges_port
  log="$root/$name.log"
  before=$(wc -l <"$log")
  # shellcheck disable=SC2086  # the options are words
  got=$(curl -s --path-as-is $options -o "$root/body" -w '%{http_code}' "http://127.0.0.1:$port$path")
  what="$name curl $options $path"
  [[ $got =~ ^($status)$ ]] || fail "$what: status $got, not $status"
  case "$body" in
    all) cmp -s "$root/body" "$root/www/patch/GameData.zip" || fail "$what: not the whole file" ;;
    none) [[ ! -s "$root/body" ]] || fail "$what: a body" ;;
    -) ;;
    *)
      first=${body%-*}
      last=${body#*-}
      dd if="$root/www/patch/GameData.zip" of="$root/expected" iflag=skip_bytes,count_bytes \
        skip="$first" count=$((last - first + 1)) status=none
      cmp -s "$root/body" "$root/expected" || fail "$what: not bytes $body"
      ;;
  esac
  # The line is written once the answer is out; a moment for the server's thread to get there.
  for _ in $(seq 100); do (($(wc -l <"$log") > before)) && break; sleep 0.02; done
  logged=$(tail -n +$((before + 1)) "$log")
  if [[ -n $line ]]; then
    [[ $logged == "$line" ]] || fail "$what: logged '$logged', not '$line'"
  fi
done

# A server that ignores ranges says so; the one that serves them says that.
curl -sI "http://127.0.0.1:$noranges_port/patch/GameData.zip" | grep -qi '^Accept-Ranges: none' ||
  fail "--no-ranges: no 'Accept-Ranges: none'"
curl -sI "http://127.0.0.1:$plain_port/patch/GameData.zip" | grep -qi '^Accept-Ranges: bytes' ||
  fail "no 'Accept-Ranges: bytes'"

# Many clients at once: every request gets a whole line of its own.
clients=()
for _ in $(seq 20); do
  curl -s -o /dev/null -r 0-999 "http://127.0.0.1:$plain_port/patch/GameData.zip" &
  clients+=($!)
done
wait "${clients[@]}"
for _ in $(seq 100); do (($(grep -c 'bytes=0-999 206 1000$' "$root/plain.log") == 20)) && break; sleep 0.02; done
[[ $(grep -c '^GET /patch/GameData.zip bytes=0-999 206 1000$' "$root/plain.log") == 20 ]] ||
  fail "20 requests at once: $(grep -c 'bytes=0-999' "$root/plain.log") whole lines"
grep -vE '^(GET|HEAD) /[^ ]* [^ ]+ [0-9]{3} [0-9]+$' "$root/plain.log" "$root/noranges.log" &&
  fail "log lines not of the form 'method path range status bytes'"

# A held-back answer arrives no sooner than the delay (a lower bound only: the server may be slower).
start delayed --delay-ms 300
took=$(curl -s -o /dev/null -w '%{time_total}' "http://127.0.0.1:$port/patch/GameData.zip")
awk -v t="$took" 'BEGIN { exit !(t >= 0.3) }' || fail "--delay-ms 300: answered after $took s"

# Options it does not know are refused with its usage, not taken for a port.
for bad in "--delay-ms x" "--delay-ms -5" "--ranges" "--log"; do
  # shellcheck disable=SC2086
  if timeout 5 "$server" "$root/www" $bad >/dev/null 2>"$root/usage"; then
    fail "demo-server $bad was accepted"
  elif ! grep -q '^usage: demo-server' "$root/usage"; then
    fail "demo-server $bad: no usage"
  fi
done

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "demo-server: all cases passed"

#!/usr/bin/env bash
# Makes the demo's copy of the patcher: a program without resources with a demo skin attached
# behind its image. The demo skin is the shipped one (src/res) with every news frame (BROWSER)
# pointing at the demo web server instead of the product's site: "https://host/launcher/news"
# becomes "BASE_URL/launcher/news.html". The pages themselves (tools/demo_news) are copied into
# the served folder. The shipped skin is left as it is.
#
# usage: make_demo_patcher.sh [--program PATH] [--add FILE]... BIN_DIR SERVER_DIR BASE_URL OUTPUT
#   BIN_DIR: the build folder (src/Patcher-unskinned, tools/make-res-zip)
#   SERVER_DIR: the folder the demo server serves
#   BASE_URL: the demo server's address, e.g. http://127.0.0.1:8080
#   --program: the program without resources to attach the skin to (default: the window's,
#     BIN_DIR/src/Patcher-unskinned; BIN_DIR/src/cli/patcher-cli-unskinned for the console)
#   --add: a further file for the resource archive, e.g. the release keys "release.pub"
set -euo pipefail
program=""
extra=()
while (($#)) && [[ $1 == --* ]]; do
  case "$1" in
    --program) program=$2; shift 2 ;;
    --add) extra+=("$2"); shift 2 ;;
    *) echo "$0: unknown option $1" >&2; exit 64 ;;
  esac
done
if (($# != 4)); then
  echo "usage: $0 [--program PATH] [--add FILE]... BIN_DIR SERVER_DIR BASE_URL OUTPUT" >&2
  exit 64
fi
bin=$1
server=$2
base=${3%/}
output=$4
program=${program:-$bin/src/Patcher-unskinned}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"

mkdir -p "$server"
cp -R "$source_dir/tools/demo_news/." "$server/"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
skin="$work/skin"
mkdir "$skin"
cp "$source_dir"/src/res/* "$skin/"
if ((${#extra[@]})); then cp "${extra[@]}" "$skin/"; fi
sed -i -E '/<BROWSER /s#LINK="https?://[^/"]*/([^"]*)"#LINK="'"$base"'/\1.html"#' \
  "$skin/environment_sg.xml"
if grep -E '<BROWSER ' "$skin/environment_sg.xml" | grep -vq "LINK=\"$base/"; then
  echo "$0: a news frame of the skin was not pointed at $base" >&2
  exit 1
fi
"$bin/tools/make-res-zip" "$work/res.zip" "$skin" >/dev/null
mkdir -p "$(dirname "$output")"
cat "$program" "$work/res.zip" >"$output.tmp"
chmod 755 "$output.tmp"
mv -f "$output.tmp" "$output"

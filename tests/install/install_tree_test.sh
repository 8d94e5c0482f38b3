#!/usr/bin/env bash
# What `cmake --install` leaves in a DESTDIR under the prefix /usr: the programs side by side with
# their links, the desktop entry, the metainfo and the icons under the names the program gives
# its window, and the manual pages; the validators' verdicts on the entry and the metainfo; and
# the installed programs running from there.
# usage: install_tree_test.sh BUILD_DIR DESKTOP_ID WINDOW_CLASS
set -euo pipefail
build=$1
id=$2
class=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"

# Every file, link and its target, and nothing else.
expected=(
  "l bin/korvantis-patcher -> ../libexec/korvantis-patcher/Patcher"
  "l bin/patcher-cli -> ../libexec/korvantis-patcher/patcher-cli"
  "l bin/patcher-publish -> ../libexec/korvantis-patcher/patcher-publish"
  "f libexec/korvantis-patcher/Patcher"
  "f libexec/korvantis-patcher/patcher-cli"
  "f libexec/korvantis-patcher/patcher-publish"
  "f libexec/korvantis-patcher/patcherpatch"
  "f share/applications/$id.desktop"
  "f share/man/man1/korvantis-patcher.1.gz"
  "f share/man/man1/patcher-cli.1.gz"
  "f share/man/man1/patcher-publish.1.gz"
  "f share/metainfo/$id.metainfo.xml"
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("f share/icons/hicolor/${size}x$size/apps/$id.png")
done
actual=$(cd "$usr" && find . \( -type f -o -type l \) -printf '%y %P -> %l\n' | sed 's/ -> $//' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[[ "$actual" == "$wanted" ]] || fail "installed files differ:"$'\n'"$(diff <(echo "$wanted") <(echo "$actual"))"
for program in Patcher patcher-cli patcherpatch patcher-publish; do
  [[ -x "$usr/libexec/korvantis-patcher/$program" ]] || fail "$program is not executable"
done

# The validators: errors and warnings fail, hints do not.
desktop_entry="$usr/share/applications/$id.desktop"
desktop-file-validate "$desktop_entry" || fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli refuses the metainfo"

# The entry names the command, the icon and the window class the program gives its window.
value() { sed -n "s/^$1=//p" "$desktop_entry"; }
[[ "$(value Exec)" == korvantis-patcher ]] || fail "Exec is $(value Exec)"
[[ "$(value Icon)" == "$id" ]] || fail "Icon is $(value Icon)"
[[ "$(value StartupWMClass)" == "$class" ]] || fail "StartupWMClass is $(value StartupWMClass)"
grep -q '^# .*KORVANTIS_GAME_DIR' "$desktop_entry" || fail "the entry does not say how to name the game folder"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not launch the entry"

# Each icon is a PNG of its folder's size.
for size in 16 22 24 32 48 64 128 256; do
  icon="$usr/share/icons/hicolor/${size}x$size/apps/$id.png"
  [[ "$(file -b "$icon")" == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
    fail "$icon is $(file -b "$icon")"
done

# The installed programs run from the tree; the versions agree with the metainfo's release.
export ASAN_OPTIONS=detect_leaks=0
version_line=$("$usr/bin/patcher-cli" --version) || fail "patcher-cli --version failed"
[[ "$version_line" =~ ^patcher-cli\ ([^ ]+)\ \(commit\ ([0-9a-f]+|unknown)\)$ ]] ||
  fail "patcher-cli --version says: $version_line"
version=${BASH_REMATCH[1]}
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
[[ "$("$usr/bin/korvantis-patcher" --version)" == "korvantis-patcher ${version_line#patcher-cli }" ]] ||
  fail "korvantis-patcher --version differs from patcher-cli's"
[[ "$("$usr/bin/patcher-publish" --version)" == "patcher-publish ${version_line#patcher-cli }" ]] ||
  fail "patcher-publish --version differs from patcher-cli's"

# The manual pages: rendered without complaint, and naming every switch of --help (and the
# patcher's own switches, which its --help names in one line).
for command in patcher-cli korvantis-patcher patcher-publish; do
  own_switches=()
  [[ $command == patcher-publish ]] || own_switches=(-at -fc -initmake=FILE)
  page="$usr/share/man/man1/$command.1.gz"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot show $page"
  [[ -z "$warnings" ]] || fail "man warns about $page: $warnings"
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
  while read -r option; do
    grep -qF -- "$option" <<<"$text" || fail "$command.1 does not document $option"
  done < <("$usr/bin/$command" --help | sed -n 's/^  \(--\?[a-z][-a-z=]*\).*/\1/p'; printf '%s\n' "${own_switches[@]}")
done
for code in 0 1 2 3 10 11 12 64 65 66 75 78 255; do
  zcat "$usr/share/man/man1/patcher-cli.1.gz" | grep -qx "$code" || fail "patcher-cli.1 has no exit code $code"
done
for code in 0 1 64 65 66 73; do
  zcat "$usr/share/man/man1/patcher-publish.1.gz" | grep -qx "$code" ||
    fail "patcher-publish.1 has no exit code $code"
done

echo "install tree under $(find "$usr" -type f | wc -l) files: complete, valid, and it runs"

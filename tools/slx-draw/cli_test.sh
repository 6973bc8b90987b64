#!/bin/sh
# slx-draw's output contract: exit statuses, the card PNG, the font listing
# (fontconfig is pointed at the test fonts, which come before the standard
# extra folders), import.
set -eu
tool=$1
data=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

status=0; "$tool" 2>/dev/null || status=$?; [ $status = 2 ] || fail "no arguments: $status"
status=0; "$tool" paint x 2>/dev/null || status=$?; [ $status = 2 ] || fail "unknown command: $status"
status=0; "$tool" card 2>/dev/null || status=$?; [ $status = 2 ] || fail "card without a path: $status"

cat >"$tmp/fonts.conf" <<CONF
<?xml version="1.0"?>
<fontconfig><dir>$data/fonts</dir><cachedir>$tmp/cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE="$tmp/fonts.conf"
unset LANG LC_ALL LC_MESSAGES

out=$("$tool" card "$tmp/card.png")
[ -z "$out" ] || fail "card printed: $out"
head -c 8 "$tmp/card.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || fail "card is not a PNG"
status=0; "$tool" card "$tmp" 2>"$tmp/err" || status=$?
[ $status = 1 ] || fail "card into a folder: $status"
grep -q "^slx-draw: could not write $tmp: Is a directory (os error 21)$" "$tmp/err" || fail "error text: $(cat "$tmp/err")"

"$tool" fonts "A Ж漢é" >"$tmp/fonts.txt"
cat >"$tmp/want.txt" <<WANT
U+0041 face=0
U+0020 face=0
U+0416 fallback=0 family="Noto Sans" source=builtin
U+6F22 fallback=1 family="Noto Sans CJK JP" source=$data/fonts/cjk.ttc index=0
U+00E9 face=0
WANT
diff "$tmp/want.txt" "$tmp/fonts.txt" || fail "fonts listing"
"$tool" fonts "$(printf '\364\217\277\275')" | grep -q "^U+10FFFD missing$" || fail "missing"

"$tool" import "$data/themes/tokens.css" >"$tmp/theme.txt" 2>"$tmp/notes.txt" || fail "import"
head -1 "$tmp/theme.txt" | grep -qx "slx-theme 1" || fail "import header"
grep -qx "ink_900=#020817" "$tmp/theme.txt" || fail "imported page colour"
grep -q "Inter" "$tmp/notes.txt" || fail "import note"
"$tool" card "$tmp/themed.png" --theme "$tmp/theme.txt" || fail "card with a theme"
cmp -s "$tmp/card.png" "$tmp/themed.png" && fail "the theme changed nothing"
status=0; "$tool" card "$tmp/x.png" --theme "$data/themes/tokens.css" 2>"$tmp/err" || status=$?
[ $status = 1 ] && grep -qx "slx-draw: not a theme file" "$tmp/err" || fail "not a theme file: $status"
status=0; "$tool" import /dev/null 2>"$tmp/err" || status=$?
[ $status = 1 ] || fail "import of nothing: $status"
grep -qx "slx-draw: That has no design tokens in it (no custom properties like --background)." "$tmp/err" || fail "no tokens"
status=0; "$tool" import 2>/dev/null || status=$?; [ $status = 2 ] || fail "import without files: $status"
echo ok

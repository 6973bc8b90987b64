#!/bin/sh
# slx-draw viz draws the same pictures every run: two runs per scene over the
# click track print the same lines, at the 960 x 540 render size of a
# 1920 x 1080 window, and write their PNGs. Usage: viz_test.sh SLX-DRAW TESTDATA
set -eu
draw=$1
clicks=$2/viz/clicks120.wav
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for scene in 0 1; do
  mkdir -p "$tmp/a$scene" "$tmp/b$scene"
  "$draw" viz "$tmp/a$scene" "$clicks" --scene "$scene" --frames 24 >"$tmp/a$scene.txt"
  "$draw" viz "$tmp/b$scene" "$clicks" --scene "$scene" --frames 24 >"$tmp/b$scene.txt"
  cmp "$tmp/a$scene.txt" "$tmp/b$scene.txt"
  [ "$(grep -c 'width=960 height=540 md5=' "$tmp/a$scene.txt")" = 24 ]
  [ -s "$tmp/a$scene/frame-23.png" ]
  # The pictures move with the sound.
  [ "$(cut -d' ' -f5 "$tmp/a$scene.txt" | sort -u | wc -l)" -gt 12 ]
done
status=0
"$draw" viz "$tmp" "$clicks" --scene 10 2>"$tmp/err" || status=$?
[ "$status" = 2 ] && grep -q '^slx-draw: ' "$tmp/err"

#!/bin/sh
# slx-draw viz draws the same pictures every run: two runs per scene, with
# and without reduced motion, over the click track print the same lines at
# the render size of the scene's factor for a 1920 x 1080 window, and write
# their PNGs. Usage: viz_test.sh SLX-DRAW TESTDATA
set -eu
draw=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The first two seconds of the click track are enough for the pictures and
# quicker to read forty times.
clicks=$tmp/clicks.wav
ffmpeg -v error -i "$2/viz/clicks120.wav" -t 2 -c copy "$clicks"
sizes="960x540 960x540 480x270 960x540 480x270 640x360 960x540 960x540 320x180 640x360"
scene=0
for size in $sizes; do
  for calm in "" --calm; do
    run=$scene$calm
    # Reduced motion only needs to show it draws the same; fewer frames do.
    frames=16
    [ -z "$calm" ] || frames=4
    mkdir -p "$tmp/a$run" "$tmp/b$run"
    "$draw" viz "$tmp/a$run" "$clicks" --scene "$scene" --frames $frames $calm >"$tmp/a$run.txt" &
    first=$!
    "$draw" viz "$tmp/b$run" "$clicks" --scene "$scene" --frames $frames $calm >"$tmp/b$run.txt"
    wait $first
    cmp "$tmp/a$run.txt" "$tmp/b$run.txt"
    [ "$(grep -c "width=${size%x*} height=${size#*x} md5=" "$tmp/a$run.txt")" = $frames ]
    [ -s "$tmp/a$run/frame-$((frames - 1)).png" ]
    # The pictures move with the sound.
    [ -n "$calm" ] || [ "$(cut -d' ' -f5 "$tmp/a$run.txt" | sort -u | wc -l)" -gt 8 ]
    rm -rf "$tmp/a$run" "$tmp/b$run"
  done
  scene=$((scene + 1))
done
status=0
"$draw" viz "$tmp" "$clicks" --scene 10 2>"$tmp/err" || status=$?
[ "$status" = 2 ] && grep -q '^slx-draw: ' "$tmp/err"

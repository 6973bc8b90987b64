#!/bin/sh
# Makes the visualizer's analysis fixtures with Debian's sox (ffmpeg for one), then their
# references with tools/viz_reference.py (Debian python3-numpy) from
# slx-probe decode-audio: ./make.sh PATH/TO/slx-probe
set -eu
cd "$(dirname "$0")"
probe=${1:?usage: make.sh SLX-PROBE}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Three sines at -6 dBFS each, summed without scaling: the peaks reach 1.5,
# which sox would clip, so ffmpeg writes this one.
a=0.501187234
ffmpeg -v error -y -f lavfi \
  -i "aevalsrc=$a*sin(2*PI*200*t)+$a*sin(2*PI*1000*t)+$a*sin(2*PI*5000*t):s=48000:d=4:c=stereo" \
  -c:a pcm_f32le tones.wav
sox -R -n -r 44100 -c 1 -b 16 noise.wav synth 2 whitenoise vol 0.5
# A 5 ms click at the start of every half second.
sox -D -n -r 48000 -c 1 -b 16 "$tmp/click.wav" synth 0.005 square 1000 vol 0.8
sox -D "$tmp/click.wav" -b 16 clicks120.wav pad 0 0.495 repeat 39
# No dither, so the silence is exact.
sox -D -n -r 48000 -c 1 -b 16 silence.wav trim 0 1

# The reference script runs under its own #! line, Debian's python3 with its numpy.
for f in tones noise; do
  ../../tools/viz_reference.py "$probe" "$f.wav" >"$f.wav.analysis.csv"
done

#!/bin/sh
# Makes the raw 4:2:0 frames of this folder with Debian's ffmpeg and their
# reference RGBA digests with tools/color_reference.py. Run from anywhere.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
reference=../../tools/color_reference.py

# Two frames each, 8-bit and 10-bit, scaled down so that the 10-bit samples
# use their two low bits: one width of whole 16-pixel groups, one odd size
# (a remainder of columns, a last row alone).
for fmt in "yuv420p:" "yuv420p10le:-10bit"; do
  pix=${fmt%%:*}
  suffix=${fmt#*:}
  for size in 64x48 61x35; do
    ff -f lavfi -i "testsrc2=size=128x96:rate=25" -vf "scale=${size%x*}:${size#*x}:flags=bicubic" -frames:v 2 \
      -pix_fmt "$pix" -f rawvideo "testsrc2-$size$suffix.yuv"
  done
done

{
  python3 "$reference" testsrc2-64x48.yuv 64 48 8
  python3 "$reference" testsrc2-61x35.yuv 61 35 8
  python3 "$reference" testsrc2-64x48-10bit.yuv 64 48 10
  python3 "$reference" testsrc2-61x35-10bit.yuv 61 35 10
} > reference.txt

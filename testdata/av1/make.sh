#!/bin/sh
# Tiny AV1 streams in IVF and the per-frame md5 of their decoded pictures.
# The monochrome references hash the decoded luma followed by both chroma
# planes filled with the neutral value (128, or 512 for 10 bits), which is
# how the player hands monochrome pictures on.
set -eu
cd "$(dirname "$0")"
q="-hide_banner -loglevel error -y"
enc() { # name size pix_fmt
  ffmpeg $q -f lavfi -i "testsrc=size=$2:rate=10" -frames:v 4 -c:v libaom-av1 -cpu-used 8 -pix_fmt "$3" "$1.ivf"
}
ref() { # name
  ffmpeg $q -i "$1.ivf" -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}' > "$1.md5"
}
mono_ref() { # name luma_bytes_per_frame chroma_samples neutral_sample
  tmp=$(mktemp -d)
  ffmpeg $q -i "$1.ivf" -f rawvideo "$tmp/luma"
  split -b "$2" -d -a 3 "$tmp/luma" "$tmp/frame"
  for f in "$tmp"/frame*; do
    { cat "$f"; printf "$4%.0s" $(seq "$3"); } | md5sum | cut -d' ' -f1
  done > "$1.md5"
  rm -rf "$tmp"
}
enc yuv420p8 64x64 yuv420p
enc yuv420p10 64x64 yuv420p10le
enc mono8 65x49 gray
enc mono10 65x49 gray10le
ref yuv420p8
ref yuv420p10
# 65x49 pictures: 3185 luma samples, 2 x 33 x 25 chroma samples.
mono_ref mono8 3185 1650 '\200'
mono_ref mono10 6370 1650 '\000\002'

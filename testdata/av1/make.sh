#!/bin/sh
# Tiny AV1 streams in WebM and, for each, NAME.webm.frames.csv: one line per
# decoded picture, pts_us,width,height,md5 (the md5 of `ffmpeg -f framemd5`).
# The monochrome references hash the decoded luma followed by both chroma
# planes filled with the neutral value (128, or 512 for 10 bits), which is how
# the player hands monochrome pictures on.
set -eu
cd "$(dirname "$0")"
q="-hide_banner -loglevel error -y"
enc() { # name size pix_fmt
  ffmpeg $q -f lavfi -i "testsrc=size=$2:rate=10" -frames:v 4 -c:v libaom-av1 -cpu-used 8 -pix_fmt "$3" "$1.webm"
}
# pts_us,width,height and the md5 column of framemd5, for each picture.
frames() { # name
  ffmpeg $q -i "$1.webm" -f framemd5 - | awk -F', *' '
    /^#tb 0:/ { split($0, t, /[: \/]+/); num = t[3]; den = t[4] }
    /^#dimensions 0:/ { split($0, d, /[: x]+/); w = d[3]; h = d[4] }
    /^[0-9]/ { printf "%d,%s,%s,%s\n", $3 * num * 1000000 / den, w, h, $6 }'
}
mono_frames() { # name luma_bytes_per_frame chroma_samples neutral_sample
  tmp=$(mktemp -d)
  frames "$1" > "$tmp/frames"
  ffmpeg $q -i "$1.webm" -f rawvideo "$tmp/luma"
  split -b "$2" -d -a 3 "$tmp/luma" "$tmp/picture"
  for f in "$tmp"/picture*; do
    { cat "$f"; printf "$4%.0s" $(seq "$3"); } | md5sum | cut -d' ' -f1
  done > "$tmp/md5"
  cut -d, -f1-3 "$tmp/frames" | paste -d, - "$tmp/md5"
  rm -rf "$tmp"
}
enc yuv420p8 64x64 yuv420p
enc yuv420p10 64x64 yuv420p10le
enc mono8 65x49 gray
enc mono10 65x49 gray10le
frames yuv420p8 > yuv420p8.webm.frames.csv
frames yuv420p10 > yuv420p10.webm.frames.csv
# 65x49 pictures: 3185 luma samples, 2 x 33 x 25 chroma samples.
mono_frames mono8 3185 1650 '\200' > mono8.webm.frames.csv
mono_frames mono10 6370 1650 '\000\002' > mono10.webm.frames.csv

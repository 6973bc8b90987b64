#!/bin/sh
# Tiny VP9 streams in WebM and, for each, NAME.webm.frames.csv: one line per
# decoded picture, pts_us,width,height,md5 (the md5 of `ffmpeg -f framemd5`):
# profile 0, profile 2 (10-bit), and a two-pass stream whose hidden alt-ref
# frames are packed into superframes.
set -eu
cd "$(dirname "$0")"
q="-hide_banner -loglevel error -y"
src="-f lavfi -i testsrc2=size=64x64:rate=10"
ffmpeg $q $src -frames:v 4 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p profile0.webm
ffmpeg $q $src -frames:v 4 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -profile:v 2 -pix_fmt yuv420p10le profile2.webm
log=$(mktemp -d)/pass
ffmpeg $q $src -frames:v 10 -c:v libvpx-vp9 -b:v 100k -auto-alt-ref 1 -lag-in-frames 25 -pass 1 -passlogfile "$log" -f null -
ffmpeg $q $src -frames:v 10 -c:v libvpx-vp9 -b:v 100k -auto-alt-ref 1 -lag-in-frames 25 -pass 2 -passlogfile "$log" superframes.webm
rm -rf "$(dirname "$log")"
for f in profile0 profile2 superframes; do
  ffmpeg $q -i "$f.webm" -f framemd5 - | awk -F', *' '
    /^#tb 0:/ { split($0, t, /[: \/]+/); num = t[3]; den = t[4] }
    /^#dimensions 0:/ { split($0, d, /[: x]+/); w = d[3]; h = d[4] }
    /^[0-9]/ { printf "%d,%s,%s,%s\n", $3 * num * 1000000 / den, w, h, $6 }' > "$f.webm.frames.csv"
done

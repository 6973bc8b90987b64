#!/bin/sh
# Tiny VP9 streams in IVF and the per-frame md5 of their decoded pictures:
# profile 0, profile 2 (10-bit), and a two-pass stream with hidden alt-ref
# frames packed into superframes.
set -eu
cd "$(dirname "$0")"
q="-hide_banner -loglevel error -y"
src="-f lavfi -i testsrc2=size=64x64:rate=10"
ffmpeg $q $src -frames:v 4 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p profile0.ivf
ffmpeg $q $src -frames:v 4 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -profile:v 2 -pix_fmt yuv420p10le profile2.ivf
log=$(mktemp -d)/pass
ffmpeg $q $src -frames:v 10 -c:v libvpx-vp9 -b:v 100k -auto-alt-ref 1 -lag-in-frames 25 -pass 1 -passlogfile "$log" -f null -
ffmpeg $q $src -frames:v 10 -c:v libvpx-vp9 -b:v 100k -auto-alt-ref 1 -lag-in-frames 25 -pass 2 -passlogfile "$log" superframes.ivf
rm -rf "$(dirname "$log")"
for f in profile0 profile2 superframes; do
  ffmpeg $q -i "$f.ivf" -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}' > "$f.md5"
done

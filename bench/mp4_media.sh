#!/bin/sh
# Makes the media of bench/mp4_bench.cpp into DIR (default /tmp/slx-mp4-bench)
# with Debian's ffmpeg, then times the benchmark beside `ffprobe -show_packets`
# and `slx-probe packets` on the same files. BUILD is a build folder made with
# -DSLX_BENCHMARKS=ON (default build/rel).
#   bench/mp4_media.sh [DIR] [BUILD]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/slx-mp4-bench}
build=${2:-$root/build/rel}
mkdir -p "$dir"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Ten minutes of stereo AAC at 44.1 kHz, index up front as most music has it.
[ -f "$dir/aac-10min.m4a" ] ||
  ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=600" -ac 2 -c:a aac -b:a 128k \
     -movflags +faststart "$dir/aac-10min.m4a"
# One minute of 1080p H.264 at 30 frames per second with stereo AAC.
[ -f "$dir/h264-1080p.mp4" ] ||
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60" \
     -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" \
     -c:v libx264 -preset ultrafast -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 "$dir/h264-1080p.mp4"

SLX_MP4_BENCH_DIR=$dir "$build/bench/mp4_bench"
for f in aac-10min.m4a h264-1080p.mp4; do
  for run in 1 2 3; do
    start=$(date +%s.%N)
    ffprobe -v error -show_packets "$dir/$f" >/dev/null
    middle=$(date +%s.%N)
    "$build/tools/slx-probe/slx-probe" packets "$dir/$f" >/dev/null
    end=$(date +%s.%N)
    awk -v f="$f" -v r="$run" -v a="$start" -v b="$middle" -v c="$end" \
      'BEGIN { printf "%s run %s: ffprobe -show_packets %.3f s, slx-probe packets %.3f s\n", f, r, b - a, c - b }'
  done
done

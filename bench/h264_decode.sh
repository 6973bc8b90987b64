#!/bin/sh
# Inline decoding speed of a 1080p intra-only Baseline H.264 file against
# ffmpeg on one thread. The media is made on first use inside the build
# directory.
set -eu
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLX_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target h264_decode_bench >/dev/null
media=$build/media
mkdir -p "$media"
q="-hide_banner -loglevel error -y"
file=$media/h264_intra_1080p.mp4
[ -f "$file" ] ||
  ffmpeg $q -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 30 -c:v libx264 -profile:v baseline \
    -x264-params keyint=1 "$file"

theirs=$(for _ in 1 2 3; do
  ffmpeg -hide_banner -benchmark -threads 1 -i "$file" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
done | sort -n | head -1)
ours=$(SLX_BENCH_MEDIA=$media "$build/bench/h264_decode_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | grep '_mean"' | cut -d, -f3)
awk -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "h264 intra 1080p, 30 frames, inline: slx %.1f ms/frame, ffmpeg -threads 1 %.1f ms/frame, ratio %.2f\n",
    o / 30, t * 1000 / 30, o / (t * 1000) }'

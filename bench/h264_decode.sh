#!/bin/sh
# Inline decoding speed of 1080p H.264 files (Baseline intra-only, Baseline
# P-only with 3 references, and High with CABAC, B pyramid and the 8x8
# transform) against ffmpeg on one thread. The media is made on first
# use inside the build directory.
set -eu
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLX_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target h264_decode_bench >/dev/null
media=$build/media
mkdir -p "$media"
q="-hide_banner -loglevel error -y"
src=testsrc2=size=1920x1080:rate=30

compare() {  # compare NAME FILE FRAMES BENCHMARK
  file=$media/$2
  theirs=$(for _ in 1 2 3; do
    ffmpeg -hide_banner -benchmark -threads 1 -i "$file" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
  done | sort -n | head -1)
  ours=$(SLX_BENCH_MEDIA=$media "$build/bench/h264_decode_bench" --benchmark_filter="^$4/" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | grep '_mean"' | cut -d, -f3)
  awk -v o="$ours" -v t="$theirs" -v n="$3" -v name="$1" 'BEGIN {
    printf "h264 %s 1080p, %d frames, inline: slx %.1f ms/frame, ffmpeg -threads 1 %.1f ms/frame, ratio %.2f\n",
      name, n, o / n, t * 1000 / n, o / (t * 1000) }'
}

[ -f "$media/h264_intra_1080p.mp4" ] ||
  ffmpeg $q -f lavfi -i "$src" -frames:v 30 -c:v libx264 -profile:v baseline -x264-params keyint=1 \
    "$media/h264_intra_1080p.mp4"
[ -f "$media/h264_p_1080p.mp4" ] ||
  ffmpeg $q -f lavfi -i "$src" -frames:v 60 -c:v libx264 -profile:v baseline -x264-params ref=3 \
    "$media/h264_p_1080p.mp4"
compare intra h264_intra_1080p.mp4 30 BM_DecodeH264Intra_1080p
compare P h264_p_1080p.mp4 60 BM_DecodeH264P_1080p
[ -f "$media/h264_1080p.mp4" ] ||
  ffmpeg $q -f lavfi -i "$src" -frames:v 100 -c:v libx264 -preset medium -crf 20 -pix_fmt yuv420p \
    "$media/h264_1080p.mp4"
compare High h264_1080p.mp4 100 BM_DecodeH264High_1080p

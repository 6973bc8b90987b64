#!/bin/sh
# Inline decoding speed of a 1080p intra-only HEVC file (no wavefronts,
# deblocking or SAO) against `ffmpeg -threads 1` in the same run, best of
# three each. The media is made on first use inside the build directory.
# usage: bench/hevc_decode.sh
set -eu
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLX_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target hevc_decode_bench >/dev/null
media=$build/media
file=$media/hevc_intra_1080p.mp4
mkdir -p "$media"
[ -f "$file" ] ||
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 30 \
    -c:v libx265 -x265-params keyint=1:no-wpp=1:no-deblock=1:no-sao=1:log-level=error "$file"

ours=$(SLX_BENCH_MEDIA=$media "$build/bench/hevc_decode_bench" \
  --benchmark_filter='^BM_DecodeHevc_Intra1080p_Inline/' --benchmark_repetitions=3 \
  --benchmark_format=csv 2>/dev/null | grep -v '_mean"\|_median"\|_stddev"\|_cv"' | grep '^"BM_' |
  cut -d, -f3 | sort -n | head -1)  # real time, ms
theirs=$(for _ in 1 2 3; do
  ffmpeg -hide_banner -benchmark -threads 1 -i "$file" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
done | sort -n | head -1)
awk -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "BM_DecodeHevc_Intra1080p_Inline: hevc intra 1080p, 30 frames: slx %.0f ms, ffmpeg %.0f ms, ratio %.2f\n",
    o, t * 1000, o / (t * 1000) }'

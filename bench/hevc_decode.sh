#!/bin/sh
# Inline decoding speed of two 1080p HEVC files (no wavefronts, deblocking or
# SAO), intra-only and with P and B pictures, against `ffmpeg -threads 1` in
# the same run, best of three each. The media is made on first use inside the
# build directory.
# usage: bench/hevc_decode.sh
set -eu
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLX_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target hevc_decode_bench >/dev/null
media=$build/media
mkdir -p "$media"
make() { # file frames options
  [ -f "$media/$1" ] ||
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v "$2" \
      -c:v libx265 -x265-params "$3:no-wpp=1:no-deblock=1:no-sao=1:log-level=error" "$media/$1"
}
make hevc_intra_1080p.mp4 30 keyint=1
make hevc_inter_1080p.mp4 60 bframes=3

run() { # benchmark file frames label
  ours=$(SLX_BENCH_MEDIA=$media "$build/bench/hevc_decode_bench" \
    --benchmark_filter="^$1/" --benchmark_repetitions=3 \
    --benchmark_format=csv 2>/dev/null | grep -v '_mean"\|_median"\|_stddev"\|_cv"' | grep '^"BM_' |
    cut -d, -f3 | sort -n | head -1)  # real time, ms
  theirs=$(for _ in 1 2 3; do
    ffmpeg -hide_banner -benchmark -threads 1 -i "$media/$2" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
  done | sort -n | head -1)
  awk -v o="$ours" -v t="$theirs" -v n="$3" -v b="$1" -v l="$4" 'BEGIN {
    printf "%s: %s, %d frames: slx %.0f ms (%.1f ms/frame), ffmpeg %.0f ms (%.1f ms/frame), ratio %.2f\n",
      b, l, n, o, o / n, t * 1000, t * 1000 / n, o / (t * 1000) }'
}
run BM_DecodeHevc_Intra1080p_Inline hevc_intra_1080p.mp4 30 "hevc intra 1080p"
run BM_DecodeHevc_Inter1080p_Inline hevc_inter_1080p.mp4 60 "hevc P/B 1080p"

#!/bin/sh
# Decoding speed of HEVC against ffmpeg with one thread in the same run, best
# of three each:
# - a 1080p Main file as x265's medium preset writes it (CTU 64, wavefronts,
#   deblocking, SAO, I, P and B slices with weight tables), inline, then on
#   the decoder factory's worker path without a comparison;
# - a 4K file of 120 frames as x265's fast preset writes it, inline;
# - two 1080p files without wavefronts, deblocking or SAO, intra-only and
#   with P and B pictures, inline.
# The media is made on first use inside the build directory.
# usage: bench/hevc_decode.sh
set -eu
cd "$(dirname "$0")/.."
build=${SLX_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLX_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target hevc_decode_bench >/dev/null
media=$build/media
mkdir -p "$media"
file=$media/hevc_1080p.mp4
[ -f "$file" ] ||
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 100 \
    -c:v libx265 -preset medium -crf 24 -x265-params log-level=error "$file"
# The file the comparison is about: Main profile, about 3.2 MB.
profile=$(ffprobe -v error -select_streams v:0 -show_entries stream=profile -of csv=p=0 "$file")
size=$(wc -c < "$file")
[ "$profile" = Main ] && [ "$size" -gt 2500000 ] && [ "$size" -lt 4000000 ] ||
  { echo "unexpected $file: profile $profile, $size bytes" >&2; exit 1; }
four_k=$media/hevc_4k.mp4
[ -f "$four_k" ] ||
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=3840x2160:rate=30 -frames:v 120 \
    -c:v libx265 -preset fast -x265-params log-level=error "$four_k"
make() { # file frames options
  [ -f "$media/$1" ] ||
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v "$2" \
      -c:v libx265 -x265-params "$3:no-wpp=1:no-deblock=1:no-sao=1:log-level=error" "$media/$1"
}
make hevc_intra_1080p.mp4 30 keyint=1
make hevc_inter_1080p.mp4 60 bframes=3

# Milliseconds of wall time of one benchmark, best of three.
ours() { # benchmark
  SLX_BENCH_MEDIA=$media SLX_BENCH_THREADS=1 "$build/bench/hevc_decode_bench" \
    --benchmark_filter="^$1/" --benchmark_repetitions=3 \
    --benchmark_format=csv 2>/dev/null | grep -v '_mean"\|_median"\|_stddev"\|_cv"' | grep '^"BM_' |
    cut -d, -f3 | sort -n | head -1
}
# Seconds of wall time ffmpeg needs with one thread, best of three.
theirs() { # file
  for _ in 1 2 3; do
    ffmpeg -hide_banner -benchmark -threads 1 -i "$media/$1" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
  done | sort -n | head -1
}

awk -v o="$(ours BM_DecodeHevc_1080p_Inline)" -v t="$(theirs hevc_1080p.mp4)" 'BEGIN {
  printf "hevc 1080p, 100 frames, 1 thread: slx %.0f ms, ffmpeg %.0f ms, ratio %.2f\n", o, t * 1000, o / (t * 1000) }'
awk -v o="$(ours BM_DecodeHevc_4k_Inline)" -v t="$(theirs hevc_4k.mp4)" 'BEGIN {
  printf "hevc 4k, 120 frames, 1 thread: slx %.0f ms, ffmpeg %.0f ms, ratio %.2f\n", o, t * 1000, o / (t * 1000) }'
awk -v o="$(ours BM_DecodeHevc_1080p)" 'BEGIN { printf "hevc 1080p, 100 frames, worker thread: slx %.0f ms\n", o }'
for run in "BM_DecodeHevc_Intra1080p_Inline hevc_intra_1080p.mp4 30 intra" \
  "BM_DecodeHevc_Inter1080p_Inline hevc_inter_1080p.mp4 60 P/B"; do
  set -- $run
  awk -v o="$(ours "$1")" -v t="$(theirs "$2")" -v n="$3" -v l="$4" 'BEGIN {
    printf "hevc %s 1080p, %d frames, 1 thread: slx %.0f ms (%.1f ms/frame), ffmpeg %.0f ms (%.1f ms/frame), ratio %.2f\n",
      l, n, o, o / n, t * 1000, t * 1000 / n, o / (t * 1000) }'
done

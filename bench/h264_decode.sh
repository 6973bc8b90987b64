#!/bin/sh
# Decoding speed of a 1080p High profile H.264 file (CABAC, 8x8 transform,
# B pyramid, weighted prediction) against ffmpeg in the same run: with one
# thread the inline decoder against `ffmpeg -threads 1`, with N >= 2 the
# decoder factory's worker path on a pool of N against `-threads N`.
# The media is made on first use inside the build directory.
# usage: bench/h264_decode.sh [THREADS...]   (default: 1 4 8)
set -eu
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLX_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target h264_decode_bench >/dev/null
media=$build/media
file=$media/h264_1080p.mp4
mkdir -p "$media"
[ -f "$file" ] ||
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 100 \
    -c:v libx264 -preset medium -crf 20 -pix_fmt yuv420p "$file"
# The file the comparison is about: High profile, about 3.4 MB.
profile=$(ffprobe -v error -select_streams v:0 -show_entries stream=profile -of csv=p=0 "$file")
size=$(wc -c < "$file")
[ "$profile" = High ] && [ "$size" -gt 3000000 ] && [ "$size" -lt 4000000 ] ||
  { echo "unexpected $file: profile $profile, $size bytes" >&2; exit 1; }

# Both sides are the median of five runs, each a new process decoding the
# file once: a mean would let one slow run weigh, a best-of would favour the
# noisier side, and repeated decodes in one process would leave ours the
# memory ffmpeg has to fault in afresh.
runs=5

# Seconds of wall time ffmpeg needs to decode the file.
ffmpeg_seconds() { # threads
  for _ in $(seq $runs); do
    ffmpeg -hide_banner -benchmark -threads "$1" -i "$file" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
  done | sort -n | sed -n "$(((runs + 1) / 2))p"
}

for threads in ${*:-1 4 8}; do
  bench=BM_DecodeH264_1080p
  [ "$threads" -eq 1 ] && bench=BM_DecodeH264_1080p_Inline
  ours=$(for _ in $(seq $runs); do
    SLX_BENCH_MEDIA=$media SLX_BENCH_THREADS=$threads "$build/bench/h264_decode_bench" \
      --benchmark_filter="^$bench/" --benchmark_min_time=0.01 --benchmark_format=csv 2>/dev/null |
      grep "^\"$bench/" | cut -d, -f3  # real time, ms
  done | sort -n | sed -n "$(((runs + 1) / 2))p")
  theirs=$(ffmpeg_seconds "$threads")
  awk -v n="$threads" -v o="$ours" -v t="$theirs" 'BEGIN {
    printf "h264 1080p, 100 frames, %d threads: slx %.0f ms, ffmpeg %.0f ms, ratio %.2f\n", n, o, t * 1000, o / (t * 1000) }'
done

#!/bin/sh
# Decoding speed of 1080p AV1 and VP9 against ffmpeg with the same thread
# count. The media is made on first use inside the build directory.
# usage: bench/video_decode.sh [THREADS...]   (default: 4)
set -eu
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLX_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target video_decode_bench >/dev/null
media=$build/media
mkdir -p "$media"
q="-hide_banner -loglevel error -y"
src="-f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 120"
[ -f "$media/av1_1080p.webm" ] ||
  ffmpeg $q $src -c:v libsvtav1 -preset 10 -b:v 4M -pix_fmt yuv420p "$media/av1_1080p.webm"
[ -f "$media/vp9_1080p.webm" ] ||
  ffmpeg $q $src -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 4M "$media/vp9_1080p.webm"

# Seconds of wall time ffmpeg needs to decode the file, best of three.
ffmpeg_seconds() { # threads file
  for _ in 1 2 3; do
    ffmpeg -hide_banner -benchmark -threads "$1" -i "$2" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
  done | sort -n | head -1
}

for threads in ${*:-4}; do
  SLX_BENCH_MEDIA=$media SLX_BENCH_THREADS=$threads "$build/bench/video_decode_bench" \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    grep '_mean"' > "$build/video_decode.csv"
  for codec in av1 vp9; do
    name=$(echo "$codec" | sed 's/./\U&/')
    ours=$(grep "BM_Decode${name}_1080p" "$build/video_decode.csv" | cut -d, -f3)  # real time, ms
    theirs=$(ffmpeg_seconds "$threads" "$media/${codec}_1080p.webm")
    awk -v c="$codec" -v n="$threads" -v o="$ours" -v t="$theirs" 'BEGIN {
      printf "%s 1080p, 120 frames, %d threads: slx %.0f ms, ffmpeg %.0f ms, ratio %.2f\n",
        c, n, o, t * 1000, o / (t * 1000) }'
  done
done

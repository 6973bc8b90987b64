#!/bin/bash
# The media core beside the libraries a user would otherwise get the same work
# from: FLAC cutting and decoding, AV1 and VP9 at 1080p, 8-bit 4:2:0 -> RGBA.
# Every figure is the median of RUNS runs (default 5); wall time in the table,
# CPU time (user + system) beside it, since on a busy machine the CPU ratio is
# the steadier one. The media is made on first use inside the build folder.
# usage: bench/media_core.sh [RUNS] [AV1 THREADS...]   (default: 5 1 4 8)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
av1_threads=${*:-1 4 8}
build=${SLX_BENCH_BUILD:-build/bench}  # a Release build with -DSLX_BENCHMARKS=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLX_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j3 --target slx-probe video_decode_bench color_bench >/dev/null
probe=$build/tools/slx-probe/slx-probe
media=$build/media
mkdir -p "$media"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
[ -f "$media/music_10min.flac" ] ||
  ff -f lavfi -i "aevalsrc=0.3*sin(2*PI*(220+110*sin(t/3))*t)+0.02*(random(0)-0.5)|0.3*sin(2*PI*(330+50*sin(t/5))*t)+0.02*(random(1)-0.5):s=44100:d=600" \
    -c:a flac "$media/music_10min.flac"
src="-f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 120"
# shellcheck disable=SC2086
[ -f "$media/av1_1080p.webm" ] || ff $src -c:v libsvtav1 -preset 10 -b:v 4M -pix_fmt yuv420p "$media/av1_1080p.webm"
# shellcheck disable=SC2086
[ -f "$media/vp9_1080p.webm" ] ||
  ff $src -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 4M "$media/vp9_1080p.webm"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Median wall and CPU milliseconds of a command, its output thrown away: "wall cpu".
process_ms() {
  local log
  log=$(mktemp)
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %S" -a -o "$log" "$@" >/dev/null 2>&1
  done
  echo "$(awk '{ print $1 * 1000 }' "$log" | median) $(awk '{ print ($2 + $3) * 1000 }' "$log" | median)"
  rm -f "$log"
}

# Median wall and CPU milliseconds of one Google Benchmark (per iteration).
bench_ms() { # binary filter [env...]
  local binary=$1 filter=$2
  shift 2
  env "$@" "$binary" --benchmark_filter="$filter" --benchmark_repetitions="$runs" \
    --benchmark_format=csv 2>/dev/null | awk -F, '$1 ~ /_median"$/ { printf "%s %s\n", $3, $4 }'
}

# ffmpeg's own -benchmark figures of decoding to nothing, medians: "wall cpu".
ffmpeg_ms() { # threads file
  local log
  log=$(mktemp)
  for _ in $(seq "$runs"); do
    ffmpeg -nostdin -hide_banner -benchmark -threads "$1" -i "$2" -f null - 2>&1 |
      sed -n 's/.*utime=\([0-9.]*\)s stime=\([0-9.]*\)s rtime=\([0-9.]*\)s.*/\3 \1 \2/p' >>"$log"
  done
  echo "$(awk '{ print $1 * 1000 }' "$log" | median) $(awk '{ print ($2 + $3) * 1000 }' "$log" | median)"
  rm -f "$log"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { # name goal "ours_wall ours_cpu" "ref_wall ref_cpu"
  set -- "$1" "$2" $3 $4
  printf '%-34s %9.2f %9.2f %7s | %9.2f %9.2f %7s | %s\n' "$1" "$3" "$5" "$(ratio "$3" "$5")" \
    "$4" "$6" "$(ratio "$4" "$6")" "$2"
}

flac=$media/music_10min.flac
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, medians of $runs runs, milliseconds"
printf '%-34s %9s %9s %7s | %9s %9s %7s | %s\n' path ours_wall ref_wall ratio ours_cpu ref_cpu ratio goal
row "FLAC packets (slx-probe / ffmpeg)" "<= 1.0" "$(process_ms "$probe" packets "$flac")" \
  "$(process_ms ffmpeg -nostdin -v error -i "$flac" -c copy -f null -)"
row "FLAC decode (slx-probe / ffmpeg)" "<= 0.8" "$(process_ms "$probe" decode-audio "$flac")" \
  "$(process_ms sh -c "ffmpeg -nostdin -v error -threads 1 -i '$flac' -f f32le - >/dev/null")"
for threads in $av1_threads; do
  row "AV1 1080p 120 frames, $threads threads" "<= 1.05" \
    "$(bench_ms "$build/bench/video_decode_bench" Av1 SLX_BENCH_MEDIA="$media" SLX_BENCH_THREADS="$threads")" \
    "$(ffmpeg_ms "$threads" "$media/av1_1080p.webm")"
done
row "VP9 1080p 120 frames, 1 thread" "<= 1.05" \
  "$(bench_ms "$build/bench/video_decode_bench" Vp9 SLX_BENCH_MEDIA="$media" SLX_BENCH_THREADS=1)" \
  "$(ffmpeg_ms 1 "$media/vp9_1080p.webm")"
row "YUV420p8 -> RGBA 1080p, 1 thread" "<= 1.0" "$(bench_ms "$build/bench/color_bench" 'single_threaded/Yuv420p8$')" \
  "$(bench_ms "$build/bench/color_bench" 'swscale/Yuv420p8$')"

#!/bin/sh
# Plays 10-minute and 1-minute 44.1 kHz stereo AAC (M4A), MP3 and FLAC files
# through a whole playback session (`slx-probe play F >/dev/null`) and beside
# it ffmpeg decoding them to 48 kHz f32 into /dev/null, five runs each under
# Debian's `time -v`, and prints the medians: wall time, real-time factor
# (audio seconds per wall second), CPU milliseconds (user + system) per
# second of audio and peak memory (maximum resident set size).
# Usage: bench/session_play.sh BUILD_DIR (best an optimised build without the
# sanitizers). The files are made once, into BUILD_DIR/bench-play.
set -eu
build=$(cd "$1" && pwd)
probe=$build/tools/slx-probe/slx-probe
dir=$build/bench-play
runs=5
mkdir -p "$dir"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

if [ ! -f "$dir/done" ]; then
  for secs in 600 60; do
    ff -f lavfi -i "aevalsrc=0.3*sin(2*PI*(220+110*sin(t/3))*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*(330+50*sin(t/5))*t)+0.05*(random(1)-0.5):s=44100:d=$secs" \
      -bitexact -c:a pcm_s16le "$dir/source.wav"
    ff -i "$dir/source.wav" -c:a aac -b:a 160k "$dir/aac-$secs.m4a"
    ff -i "$dir/source.wav" -c:a libmp3lame -b:a 192k "$dir/mp3-$secs.mp3"
    ff -i "$dir/source.wav" -c:a flac "$dir/flac-$secs.flac"
  done
  rm "$dir/source.wav"
  touch "$dir/done"
fi

# shellcheck source=bench/measure.sh
. "$(dirname "$0")/measure.sh"

printf '%-6s %5s %-7s %9s %9s %12s %10s\n' codec secs tool wall_s rt_factor cpu_ms_per_s peak_mib
for codec in aac mp3 flac; do
  for secs in 600 60; do
    file=$dir/$codec-$secs.$( [ "$codec" = aac ] && echo m4a || echo "$codec" )
    for tool in solvane ffmpeg; do
      if [ "$tool" = solvane ]; then
        line=$(measure "$probe" play "$file")
      else
        line=$(measure ffmpeg -nostdin -v error -i "$file" -f f32le -ar 48000 -y /dev/null)
      fi
      echo "$line" | awk -v c="$codec" -v s="$secs" -v t="$tool" '{
        printf "%-6s %5d %-7s %9.3f %9.0f %12.2f %10.1f\n", c, s, t, $1, ($1 > 0 ? s / $1 : 0), $2 * 1000 / s, $3 / 1024 }'
    done
  done
done

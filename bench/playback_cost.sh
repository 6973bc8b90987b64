#!/bin/sh
# What playing costs in the window: a 10 s MP3, a 10 s 720p VP9 clip and a
# 10 s 1080p H.264 clip, each played by the player in a 1280x720 window
# under one Xvfb without sound (`--no-audio --exit-after 11`), three runs
# each under Debian's `time -v`, alternating with the reference. Printed per
# clip and build: the median run's CPU seconds (user + system) and peak memory, and
# from the player's report the frames presented and the video frames
# converted for display (`frames_presented`, `video_frames`; a clip of 30
# frames a second has 300).
#
# The reference is ffmpeg with one thread decoding the same clip and turning
# its pictures into RGBA at the window's size (`-vf scale=1280:720,format=rgba
# -f null`; the MP3 is decoded only). No other media player may be run here,
# and this is the least any player does for these clips: decode every
# packet and bring every picture to the window's size and pixel format. It
# draws no interface, paces nothing to the clock and shows nothing, so a
# ratio near 1 is the aim rather than below it.
# Usage: bench/playback_cost.sh [BUILD_DIR...] (default build/release: an
# optimised build without the sanitizers). With several builds their runs
# alternate, each build numbered in the order given (before and after a
# change, in one run). The clips are made with ffmpeg into a temporary folder
# that is removed afterwards.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --inside ]; then
  dir=$2
  shift 2
  runs=3
  # One run of CMD... under time -v: "cpu_s max_rss_kb" on standard output.
  timed() {
    command time -v "$@" >/dev/null 2>"$dir/time" || { cat "$dir/time" >&2; exit 1; }
    awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
      END { printf "%.2f %d\n", u + s, m }' "$dir/time"
  }
  report_value() { sed -n "s/^ *\"$1\": \([0-9]*\),*$/\1/p" "$dir/report.json"; }
  median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }
  printf '%-11s %-5s %8s %8s %9s %12s %9s %8s %7s\n' clip build cpu_s peak_mib presented video_frames ffmpeg_s ff_mib ratio
  for clip in mp3 vp9-720p h264-1080p; do
    file=$(ls "$dir/$clip".*)
    scale="-vf scale=1280:720,format=rgba"
    [ "$clip" = mp3 ] && scale=
    : >"$dir/theirs"
    n=0
    for solvane in "$@"; do n=$((n + 1)); : >"$dir/ours$n"; done
    i=0
    while [ "$i" -lt "$runs" ]; do
      n=0
      for solvane in "$@"; do
        n=$((n + 1))
        rm -rf "${dir:?}/home" "$dir/report.json"
        mkdir -p "$dir/home"
        line=$(HOME=$dir/home timed "$solvane" --no-media-keys --data-dir "$dir/home/data" --no-audio \
          --window 1280x720 --exit-after 11 --report "$dir/report.json" "$file")
        echo "$line $(report_value frames_presented) $(report_value video_frames)" >>"$dir/ours$n"
      done
      # shellcheck disable=SC2086 # $scale is two words or none
      timed ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$file" $scale -f null - >>"$dir/theirs"
      i=$((i + 1))
    done
    theirs=$(median <"$dir/theirs")
    n=0
    for solvane in "$@"; do
      n=$((n + 1))
      echo "$clip $n $(median <"$dir/ours$n") $theirs" | awk '{ printf "%-11s %-5s %8.2f %8.1f %9d %12d %9.2f %8.1f %7.2f\n",
        $1, $2, $3, $4 / 1024, $5, $6, $7, $8 / 1024, $3 / $7 }'
    done
  done
  exit 0
fi

[ $# -gt 0 ] || set -- "$root/build/release"
players=
for build in "$@"; do
  [ -x "$build/solvane" ] || { echo "playback_cost.sh: no $build/solvane" >&2; exit 2; }
  players="$players $(cd "$build" && pwd)/solvane"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

ff -f lavfi -i "sine=f=440:d=10:r=44100" -ac 2 -c:a libmp3lame -b:a 192k "$work/mp3.mp3"
# Pictures with noise, so every frame costs what a real picture costs.
ff -f lavfi -i "testsrc2=s=1280x720:r=30:d=10,noise=alls=6:allf=t" -f lavfi -i "sine=f=440:d=10:r=48000" \
  -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 2M -c:a libopus -b:a 96k -shortest "$work/vp9-720p.webm"
ff -f lavfi -i "smptehdbars=s=1920x1080:r=30:d=10,noise=alls=6:allf=t" -f lavfi -i "sine=f=440:d=10:r=48000" \
  -pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 23 -profile:v high -g 60 -bf 2 -c:a aac -b:a 128k -shortest \
  "$work/h264-1080p.mp4"

for name in WAYLAND_DISPLAY SDL_VIDEODRIVER XDG_DATA_HOME XDG_CONFIG_HOME; do unset "$name"; done
# shellcheck disable=SC2086 # the players' paths hold no spaces
sh "$root/src/desktop/private_xvfb.sh" 1920x1080x24 sh "$root/bench/playback_cost.sh" --inside "$work" $players

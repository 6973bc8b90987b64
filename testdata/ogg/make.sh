#!/bin/sh
# Makes the Ogg fixtures of this folder with Debian's ffmpeg, oggenc, opusenc
# and flac, and the reference figures the tests compare with.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" -c:a pcm_s16le "$tmp/a.wav"
ff -f lavfi -i "sine=frequency=660:sample_rate=8000:duration=0.6" -c:a pcm_s16le "$tmp/b.wav"
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -c:a pcm_s16le "$tmp/c.wav"
ff -f lavfi -i "color=c=red:s=8x8" -frames:v 1 "$tmp/cover.png"

oggenc -Q -q 0 -t "Vorbis Song" -a "Someone" -o vorbis.ogg "$tmp/a.wav"
oggenc -Q -q 0 -t "First" -o "$tmp/link1.ogg" "$tmp/a.wav"
oggenc -Q -q 0 -t "Second" -o "$tmp/link2.ogg" "$tmp/b.wav"
cat "$tmp/link1.ogg" "$tmp/link2.ogg" > chained.ogg
opusenc --quiet --bitrate 16 --title "Opus Song" "$tmp/c.wav" opus.opus
flac --silent --ogg -f --picture="$tmp/cover.png" -T "TITLE=Flac Song" -o flac.oga "$tmp/a.wav"

# Reference figures: total samples (from ffprobe's duration_ts), Opus pre-skip.
{
  for f in vorbis.ogg opus.opus flac.oga; do
    printf '%s duration_ts=%s\n' "$f" "$(ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$f")"
  done
  printf 'opus.opus pre_skip=%s\n' "$(opusinfo opus.opus | sed -n 's/.*Pre-skip: \([0-9]*\).*/\1/p')"
} > expected.txt

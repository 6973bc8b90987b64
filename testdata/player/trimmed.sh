#!/bin/sh
# trimmed-decode.txt: the SHA-256 of ffmpeg's trimmed f32le decode (encoder
# delay and padding removed) of the gapless-tagged fixtures, with the frame
# count. Opus is decoded by libopus asked for float output, as the player
# does. ffmpeg does not end an Ogg Vorbis stream at its last granule
# position; the player does, so that reference is cut to the granule length.
set -eu
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in mpeg/vbr-tagged.mp3 mpeg/cbr-info.mp3 mpeg/crc-stereo.mp3 ogg/vorbis.ogg ogg/opus.opus; do
  case "$f" in *.opus) dec="-request_sample_fmt flt -c:a libopus" ;; *) dec="" ;; esac
  ffmpeg -nostdin -v error -y $dec -i "$f" -f f32le "$tmp/out.f32"
  channels=$(ffprobe -v error -select_streams a:0 -show_entries stream=channels -of default=nw=1:nk=1 "$f" | head -n 1)
  frames=$(( $(stat -c %s "$tmp/out.f32") / 4 / channels ))
  case "$f" in
    *.ogg) frames=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of default=nw=1:nk=1 "$f" | head -n 1) ;;
  esac
  echo "$(head -c $(( frames * 4 * channels )) "$tmp/out.f32" | sha256sum | cut -d' ' -f1) $f frames=$frames"
done >player/trimmed-decode.txt

#!/bin/sh
# decode_audio_ref.sh FILE...: for each file, the line decode_audio_test.sh
# expects in a decode-audio.txt: the SHA-256 of ffmpeg's untrimmed f32le
# output and what slx-probe decode-audio prints on standard error.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in "$@"; do
  ffmpeg -nostdin -v error -y -flags2 +skip_manual -i "$f" -f f32le "$tmp/out.f32"
  set -- $(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels -of csv=p=0 "$f" | tr , ' ')
  frames=$(( $(stat -c %s "$tmp/out.f32") / 4 / $2 ))
  echo "$(sha256sum <"$tmp/out.f32" | cut -d' ' -f1) $f rate=$1 channels=$2 frames=$frames"
done

#!/bin/sh
# slx-probe decode-audio against ffmpeg: for each file listed in
# testdata/codec_audio/decode-audio.txt, the SHA-256 of the samples written
# and the line on standard error.
set -u
probe=$1
data=$(dirname "$0")/../../testdata/codec_audio
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

while read -r hash file line; do
  if ! "$probe" decode-audio "$data/$file" >"$tmp/out" 2>"$tmp/err"; then
    echo "FAIL $file: $(cat "$tmp/err")"; failures=$((failures + 1)); continue
  fi
  got=$(sha256sum <"$tmp/out" | cut -d' ' -f1)
  [ "$got" = "$hash" ] || { echo "FAIL $file: samples hash $got"; failures=$((failures + 1)); }
  [ "$(cat "$tmp/err")" = "$line" ] || { echo "FAIL $file: $(cat "$tmp/err")"; failures=$((failures + 1)); }
done <"$data/decode-audio.txt"
[ "$failures" = 0 ] && echo "decode-audio tests passed"
exit "$failures"

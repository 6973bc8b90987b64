#!/bin/sh
# slx-probe decode-audio against ffmpeg: for each file listed in a
# decode-audio.txt under testdata/ (names relative to that list), the SHA-256
# of the samples written and the line on standard error.
set -u
probe=$1
testdata=$(dirname "$0")/../../testdata
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

for list in $(find "$testdata" -name decode-audio.txt | sort); do
  data=$(dirname "$list")
  while read -r hash file line; do
    if ! "$probe" decode-audio "$data/$file" >"$tmp/out" 2>"$tmp/err"; then
      echo "FAIL $file: $(cat "$tmp/err")"; failures=$((failures + 1)); continue
    fi
    got=$(sha256sum <"$tmp/out" | cut -d' ' -f1)
    [ "$got" = "$hash" ] || { echo "FAIL $file: samples hash $got"; failures=$((failures + 1)); }
    [ "$(cat "$tmp/err")" = "$line" ] || { echo "FAIL $file: $(cat "$tmp/err")"; failures=$((failures + 1)); }
  done <"$list"
done
[ "$failures" = 0 ] && echo "decode-audio tests passed"
exit "$failures"

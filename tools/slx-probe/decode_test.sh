#!/bin/sh
# decode-audio must give exactly ffmpeg's decoded samples: every FILE.f32le.md5.txt
# under the fixture folder holds the md5 of ffmpeg's raw f32le output for FILE.
set -u
probe=$1
testdata=$2
failures=0
checked=0
for ref in $(find "$testdata" -name '*.f32le.md5.txt' | sort); do
  media=${ref%.f32le.md5.txt}
  got=$("$probe" decode-audio "$media" 2>/dev/null | md5sum | cut -d' ' -f1)
  if [ "$got" != "$(cat "$ref")" ]; then
    echo "FAIL $media: decoded md5 $got, ffmpeg's $(cat "$ref")"
    failures=$((failures + 1))
  fi
  checked=$((checked + 1))
done
[ "$failures" = 0 ] && echo "decode tests passed ($checked files)"
exit "$failures"

#!/bin/sh
# slx-probe decode-video against the committed per-frame references, with the
# decoder on its worker thread, on the caller's thread and with other pool sizes.
set -u
probe=$1
testdata=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

check() {  # check NAME OPTIONS...: the output equals NAME.frames.csv
  name=$1; shift
  file=$testdata/$name.webm
  case $name in h264/*) file=$testdata/$name ;; esac
  if ! "$probe" decode-video "$file" "$@" >"$tmp/out" 2>"$tmp/err" ||
     ! cmp -s "$tmp/out" "$testdata/$name.frames.csv"; then
    echo "FAIL $name $*: $(cat "$tmp/err")"
    diff "$testdata/$name.frames.csv" "$tmp/out" | head -5
    failures=$((failures + 1))
  fi
}

refuse() {  # refuse NAME MESSAGE: exit status 1 with the message on stderr
  "$probe" decode-video "$testdata/h264/$1" --inline >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != 1 ] || [ "$(cat "$tmp/err")" != "slx-probe: unsupported: $2" ]; then
    echo "FAIL refusal $1: status $status, $(cat "$tmp/err")"
    failures=$((failures + 1))
  fi
}

for reference in "$testdata"/av1/*.frames.csv "$testdata"/vp9/*.frames.csv "$testdata"/h264/*.frames.csv; do
  name=${reference#"$testdata"/}
  name=${name%.frames.csv}
  check "$name"
  check "$name" --inline
done
for name in av1/yuv420p10 vp9/superframes; do
  check "$name" --threads 1
  check "$name" --threads 3
done

refuse refuse_422.mp4 "chroma format other than 4:2:0"
refuse refuse_444.mp4 "chroma format other than 4:2:0"
refuse refuse_high10.mp4 "bit depth above 8 or lossless coding"
refuse refuse_lossless.mp4 "bit depth above 8 or lossless coding"

[ "$failures" = 0 ] && echo "decode-video tests passed"
exit "$failures"

#!/bin/sh
# slx-probe decode-video against the committed per-frame references, with the
# decoder on its worker thread, on the caller's thread and with other pool sizes.
set -u
probe=$1
testdata=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

check() {  # check FILE OPTIONS...: the output equals FILE.frames.csv
  file=$1; shift
  if ! "$probe" decode-video "$testdata/$file" "$@" >"$tmp/out" 2>"$tmp/err" ||
     ! cmp -s "$tmp/out" "$testdata/$file.frames.csv"; then
    echo "FAIL $file $*: $(cat "$tmp/err")"
    diff "$testdata/$file.frames.csv" "$tmp/out" | head -5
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

for reference in "$testdata"/av1/*.frames.csv "$testdata"/vp9/*.frames.csv "$testdata"/h264/*.frames.csv \
                 "$testdata"/mp4/h264-aac.mp4.frames.csv "$testdata"/mkv/h264.mkv.frames.csv; do
  file=${reference#"$testdata"/}
  file=${file%.frames.csv}
  check "$file"
  check "$file" --inline
done
for file in av1/yuv420p10.webm vp9/superframes.webm; do
  check "$file" --threads 1
  check "$file" --threads 3
done

refuse refuse_422.mp4 "chroma format other than 4:2:0"
refuse refuse_444.mp4 "chroma format other than 4:2:0"
refuse refuse_high10.mp4 "bit depth above 8 or lossless coding"
refuse refuse_lossless.mp4 "bit depth above 8 or lossless coding"
refuse refuse_mbaff.mp4 "interlaced video (PAFF/MBAFF)"

[ "$failures" = 0 ] && echo "decode-video tests passed"
exit "$failures"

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
  if ! "$probe" decode-video "$testdata/$name.webm" "$@" >"$tmp/out" 2>"$tmp/err" ||
     ! cmp -s "$tmp/out" "$testdata/$name.frames.csv"; then
    echo "FAIL $name $*: $(cat "$tmp/err")"
    diff "$testdata/$name.frames.csv" "$tmp/out" | head -5
    failures=$((failures + 1))
  fi
}

for reference in "$testdata"/av1/*.frames.csv "$testdata"/vp9/*.frames.csv; do
  name=${reference#"$testdata"/}
  name=${name%.frames.csv}
  check "$name"
  check "$name" --inline
done
for name in av1/yuv420p10 vp9/superframes; do
  check "$name" --threads 1
  check "$name" --threads 3
done

expect() {  # expect NAME STATUS STDERR -- ARGS...
  name=$1 want_status=$2 want_err=$3; shift 4
  "$probe" "$@" >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != "$want_status" ] || ! grep -qxF "$want_err" "$tmp/err"; then
    echo "FAIL $name: status $status, stderr: $(cat "$tmp/err")"
    failures=$((failures + 1))
  fi
}
expect no-video 1 "slx-probe: no video track" -- decode-video "$testdata/mkv/opus.mka"
expect no-decoder 1 "slx-probe: unsupported: no video decoder for h264" -- decode-video "$testdata/mkv/h264.mkv"
expect zero-threads 2 "slx-probe: --threads needs a count of at least 1" -- decode-video "$testdata/vp9/profile0.webm" --threads 0
expect two-files 2 "slx-probe: decode-video takes one FILE" -- decode-video a b

[ "$failures" = 0 ] && echo "decode-video tests passed"
exit "$failures"

#!/bin/sh
# slx-probe decode-video against the committed per-frame references, with the
# decoder on its worker thread, on the caller's thread and with other pool sizes.
set -u
probe=$1
testdata=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

check() {  # check NAME OPTIONS...: the output equals NAME.webm.frames.csv
  name=$1; shift
  if ! "$probe" decode-video "$testdata/$name.webm" "$@" >"$tmp/out" 2>"$tmp/err" ||
     ! cmp -s "$tmp/out" "$testdata/$name.webm.frames.csv"; then
    echo "FAIL $name $*: $(cat "$tmp/err")"
    diff "$testdata/$name.webm.frames.csv" "$tmp/out" | head -5
    failures=$((failures + 1))
  fi
}

for reference in "$testdata"/av1/*.webm.frames.csv "$testdata"/vp9/*.webm.frames.csv; do
  name=${reference#"$testdata"/}
  name=${name%.webm.frames.csv}
  check "$name"
  check "$name" --inline
done
for name in av1/yuv420p10 vp9/superframes; do
  check "$name" --threads 1
  check "$name" --threads 3
done

[ "$failures" = 0 ] && echo "decode-video tests passed"
exit "$failures"

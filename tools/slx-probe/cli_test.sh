#!/bin/sh
# The probe's error contract: message on standard error, exit 1; usage errors exit 2.
set -u
probe=$1
testdata=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

expect() {  # expect NAME STATUS STDERR -- ARGS...
  name=$1 want_status=$2 want_err=$3; shift 4
  "$probe" "$@" >"$tmp/out" 2>"$tmp/err"
  status=$?
  if [ "$status" != "$want_status" ] || ! grep -qxF "$want_err" "$tmp/err"; then
    echo "FAIL $name: status $status, stderr: $(cat "$tmp/err")"
    failures=$((failures + 1))
  fi
}

printf 'just some text\n' >"$tmp/notes.txt"
expect unrecognised 1 "slx-probe: unsupported: unrecognised container" -- tracks "$tmp/notes.txt"
expect missing 1 "slx-probe: $tmp/none.mp4: No such file or directory (os error 2)" -- packets "$tmp/none.mp4"
expect no-command 2 "slx-probe: missing command" --
expect bad-command 2 "slx-probe: unknown command frobnicate" -- frobnicate x
expect bad-track 2 "slx-probe: --track needs a number" -- packets "$tmp/notes.txt" --track x
expect no-video 1 "slx-probe: no video track" -- decode-video "$testdata/mkv/opus.mka"
expect no-decoder 1 "slx-probe: unsupported: no video decoder for h264" -- decode-video "$testdata/mkv/h264.mkv"
expect zero-threads 2 "slx-probe: --threads needs a count of at least 1" -- \
  decode-video "$testdata/vp9/profile0.webm" --threads 0
expect two-files 2 "slx-probe: decode-video takes one FILE" -- decode-video a b
[ "$failures" = 0 ] && echo "cli tests passed"
exit "$failures"

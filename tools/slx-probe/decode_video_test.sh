#!/bin/sh
# slx-probe decode-video against the committed per-frame references, with the
# decoder on its worker thread, on the caller's thread and with other pool sizes.
# Usage: decode_video_test.sh PROBE TESTDATA_DIR [SHARD/SHARDS | memory]: with a
# shard, only every SHARDS-th check from the SHARD-th on runs, so that several
# runs share the checks, and the memory check, the longest, is left to a run
# of its own, given "memory".
set -u
probe=$1
testdata=$2
case ${3:-all} in
  memory) shard=none; memory=yes ;;
  all) shard=0/1; memory=yes ;;
  *) shard=$3; memory=no ;;
esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
step=0

mine() {  # mine: true for the checks of this shard
  [ "$shard" != none ] || return 1
  step=$((step + 1))
  [ $(((step - 1) % ${shard#*/})) = "${shard%/*}" ]
}

check() {  # check FILE OPTIONS...: the output equals FILE.frames.csv
  mine || return 0
  file=$1; shift
  if ! "$probe" decode-video "$testdata/$file" "$@" >"$tmp/out" 2>"$tmp/err" ||
     ! cmp -s "$tmp/out" "$testdata/$file.frames.csv"; then
    echo "FAIL $file $*: $(cat "$tmp/err")"
    diff "$testdata/$file.frames.csv" "$tmp/out" | head -5
    failures=$((failures + 1))
  fi
}

refuse() {  # refuse DIR/NAME MESSAGE [OPTION]: exit status 1, no frame and the message on stderr, on both paths
  mine || return 0
  for options in --inline "--threads 2"; do
    # shellcheck disable=SC2086 # the options are split on purpose
    "$probe" decode-video "$testdata/$1" $options ${3:-} >"$tmp/out" 2>"$tmp/err"
    status=$?
    if [ "$status" != 1 ] || [ -s "$tmp/out" ] || [ "$(cat "$tmp/err")" != "slx-probe: unsupported: $2" ]; then
      echo "FAIL refusal $1 $options: status $status, $(cat "$tmp/err")"
      failures=$((failures + 1))
    fi
  done
}

for reference in "$testdata"/av1/*.frames.csv "$testdata"/vp9/*.frames.csv "$testdata"/h264/*.frames.csv \
                 "$testdata"/hevc/*.frames.csv "$testdata"/mp4/h264-aac.mp4.frames.csv "$testdata"/mp4/hevc.mp4.frames.csv \
                 "$testdata"/mkv/h264.mkv.frames.csv; do
  file=${reference#"$testdata"/}
  file=${file%.frames.csv}
  check "$file"
  check "$file" --inline
done
for file in av1/yuv420p10.webm vp9/superframes.webm; do
  check "$file" --threads 1
  check "$file" --threads 3
done
for reference in "$testdata"/h264/*.frames.csv "$testdata"/mp4/h264-aac.mp4.frames.csv "$testdata"/mkv/h264.mkv.frames.csv; do
  file=${reference#"$testdata"/}
  file=${file%.frames.csv}
  for threads in 1 2 3 8; do check "$file" --threads "$threads"; done
done

# A file cut inside one of its last packets: every complete picture before
# the cut (as many as ffmpeg decodes from the same cut file, each one of the
# file's pictures), then the error.
cut_file=h264/b_pyramid.mkv
size=$(wc -c <"$testdata/$cut_file")
for cut in 200:11 400:10 800:9 1500:8; do
  mine || continue
  head -c $((size - ${cut%:*})) "$testdata/$cut_file" >"$tmp/cut.mkv"
  for options in --inline "--threads 2"; do
    # shellcheck disable=SC2086 # the options are split on purpose
    "$probe" decode-video "$tmp/cut.mkv" $options >"$tmp/out" 2>"$tmp/err"
    status=$?
    if [ "$status" != 1 ] || [ "$(grep -cFxf "$testdata/$cut_file.frames.csv" "$tmp/out")" != "${cut#*:}" ] ||
       [ "$(wc -l <"$tmp/out")" != "${cut#*:}" ] ||
       [ "$(cat "$tmp/err")" != "slx-probe: unexpected end of data" ]; then
      echo "FAIL cut ${cut%:*} bytes short $options: status $status, $(wc -l <"$tmp/out") frames, $(cat "$tmp/err")"
      failures=$((failures + 1))
    fi
  done
done

# Decoding on the caller's thread starts no thread at all.
if ! mine; then
  :
elif command -v strace >/dev/null; then
  ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=clone,clone3 -o "$tmp/trace" "$probe" decode-video "$testdata/h264/b_pyramid.mp4" --inline >/dev/null 2>&1
  if grep -q clone "$tmp/trace"; then
    echo "FAIL --inline started threads: $(grep -c clone "$tmp/trace") clone calls"
    failures=$((failures + 1))
  fi
else
  echo "strace missing: the --inline thread check is skipped"
fi

# Memory does not grow with the length of the file: a worker-thread decoder
# holds a bounded number of packets and pictures, so the peaks of decoding
# 60 and 400 pictures of 1080p differ by less than 10 % (the 340 packets more,
# some 68 kB each, would add a fifth to the peak were they all queued). The
# two files are made and decoded side by side.
memory_run() {  # memory_run COUNT: the peak of decoding COUNT pictures, in $tmp/peakCOUNT
  ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$1" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$tmp/long$1.mkv"
  ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0 /usr/bin/time -f %M -o "$tmp/peak$1" \
    "$probe" decode-video "$tmp/long$1.mkv" --threads 2 >"$tmp/out$1" 2>"$tmp/err$1"
}
if [ "$memory" = no ]; then
  :
elif command -v ffmpeg >/dev/null && [ -x /usr/bin/time ]; then
  for count in 60 400; do memory_run "$count" & done
  wait
  for count in 60 400; do
    if [ "$(wc -l <"$tmp/out$count")" != "$count" ]; then
      echo "FAIL memory run of $count pictures: $(wc -l <"$tmp/out$count") frames, $(cat "$tmp/err$count")"
      failures=$((failures + 1))
    fi
  done
  short=$(tail -n 1 "$tmp/peak60")
  long=$(tail -n 1 "$tmp/peak400")
  if [ $((long * 10)) -ge $((short * 11)) ]; then
    echo "FAIL peak memory grows with the file: $short kB for 60 pictures, $long kB for 400"
    failures=$((failures + 1))
  fi
else
  echo "ffmpeg or /usr/bin/time missing: the memory check is skipped"
fi

refuse h264/refuse_422.mp4 "chroma format other than 4:2:0"
refuse h264/refuse_444.mp4 "chroma format other than 4:2:0"
refuse h264/refuse_high10.mp4 "bit depth above 8 or lossless coding"
refuse h264/refuse_lossless.mp4 "bit depth above 8 or lossless coding"
refuse h264/refuse_lossless_444.mp4 "chroma format other than 4:2:0"
refuse h264/refuse_mbaff.mp4 "interlaced video (PAFF/MBAFF)"
refuse hevc/refuse_422.mp4 "chroma format other than 4:2:0"
refuse hevc/refuse_444.mp4 "chroma format other than 4:2:0"
refuse hevc/refuse_12bit.mp4 "bit depth other than 8 or 10"

# With --hardware the VA-API provider gives its reason beside the refusal;
# where no GPU exists (the development machines and CI) it cannot open one.
if ls /dev/dri/renderD* >/dev/null 2>&1; then
  echo "a GPU render node exists: the refusal with --hardware is not checked"
else
  if ! ldconfig -p | grep -q 'libva\.so\.2 '; then
    reason="libva.so.2 is not installed"
  elif ! ldconfig -p | grep -q 'libva-drm\.so\.2 '; then
    reason="libva-drm.so.2 is not installed"
  else
    reason="no GPU render node (/dev/dri/renderD*)"
  fi
  refuse hevc/refuse_422.mp4 "chroma format other than 4:2:0 [VA-API: $reason]" --hardware
fi

[ "$failures" = 0 ] && echo "decode-video tests passed"
exit "$failures"

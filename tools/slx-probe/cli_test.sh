#!/bin/sh
# The probe's error contract: message on standard error, exit 1; usage errors exit 2.
set -u
probe=$1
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
expect decode-no-file 2 "slx-probe: decode-audio takes one FILE" -- decode-audio
expect cues-no-file 2 "slx-probe: cues takes one FILE" -- cues
expect cues-missing 1 "slx-probe: $tmp/none.srt: No such file or directory (os error 2)" -- cues "$tmp/none.srt"
expect decode-unrecognised 1 "slx-probe: unsupported: unrecognised container" -- decode-audio "$tmp/notes.txt"
# Tags and the cover hash of a tagged WAV; 4096-frame packets whose frames
# add up to ffprobe's count.
data=$(dirname "$0")/../../testdata
cover=$(sha256sum "$data/tags/cover.png" | cut -d' ' -f1)
"$probe" tracks "$data/wav/tagged.wav" >"$tmp/out"
for want in '"title": "Info Title"' '"album": "Id3 Album"' '"track": "3", "track_total": "12"' \
            "\"cover_sha256\": \"$cover\""; do
  grep -qF "$want" "$tmp/out" || { echo "FAIL tracks: no $want in $(cat "$tmp/out")"; failures=$((failures + 1)); }
done
"$probe" packets "$data/wav/stereo-s16.wav" >"$tmp/out"
frames=$(awk -F, '{ if ($4 > 16384) bad = 1; n += $4 / 4 } END { print bad ? -1 : n }' "$tmp/out")
[ "$frames" = "$(cat "$data/wav/stereo-s16.wav.frames.txt")" ] || {
  echo "FAIL packets: $frames frames"; failures=$((failures + 1)); }
# Loudness and peaks of a WAV tone within ffmpeg's ebur128 reading of it
# (integrated to 0.05 LU; ffmpeg prints the peaks to one decimal).
expect loudness-usage 2 "slx-probe: loudness takes one FILE" -- loudness
"$probe" loudness "$data/dsp/tone.wav" >"$tmp/out"
awk -v want="$(cat "$data/dsp/tone.wav.loudness.txt")" '
  function field(line, key,   n, i, kv) {
    n = split(line, parts, " ")
    for (i = 1; i <= n; i++) { split(parts[i], kv, "="); if (kv[1] == key) return kv[2] }
    return "none"
  }
  function off(a, b, limit) { d = a - b; if (d < 0) d = -d; return a == "none" || b == "none" || d > limit }
  {
    if (NF != 3 || off(field($0, "integrated_lufs"), field(want, "integrated_lufs"), 0.05) ||
        off(field($0, "true_peak_dbtp"), field(want, "true_peak_dbtp"), 0.1) ||
        off(field($0, "sample_peak_dbfs"), field(want, "sample_peak_dbfs"), 0.1)) exit 1
  }' "$tmp/out" || { echo "FAIL loudness: $(cat "$tmp/out") against $(cat "$data/dsp/tone.wav.loudness.txt")"
                     failures=$((failures + 1)); }
# MP4: the track list and packets in file order, the first one before the priming cut.
"$probe" tracks "$data/mp4/h264-aac.mp4" >"$tmp/out"
for want in '"container": "mp4"' '"codec": "h264"' '"codec": "aac"'; do
  grep -qF "$want" "$tmp/out" || { echo "FAIL mp4 tracks: no $want in $(cat "$tmp/out")"; failures=$((failures + 1)); }
done
"$probe" packets "$data/mp4/aac-faststart.m4a" >"$tmp/out"
[ "$(head -n 1 "$tmp/out")" = "1,-64000,64000,267,1" ] && [ "$(wc -l <"$tmp/out")" = 9 ] || {
  echo "FAIL mp4 packets: $(head -n 2 "$tmp/out")"; failures=$((failures + 1)); }
# A chained Ogg file: both links decode (1 s and 0.6 s at 8 kHz, before trimming).
"$probe" decode-audio "$data/ogg/chained.ogg" 2>"$tmp/err" >/dev/null
frames=$(sed -n 's/^rate=8000 channels=1 frames=\([0-9]*\)$/\1/p' "$tmp/err")
[ "${frames:-0}" -ge 12800 ] || { echo "FAIL chained ogg: $(cat "$tmp/err")"; failures=$((failures + 1)); }
# --seek: the packets from where the seek lands, which end the whole list.
"$probe" packets "$data/wav/stereo-s16.wav" >"$tmp/all"
"$probe" packets "$data/wav/stereo-s16.wav" --seek 100000 >"$tmp/out"
n=$(wc -l <"$tmp/out")
first=$(head -n 1 "$tmp/out" | cut -d, -f2)
if [ "$n" = 0 ] || [ "$n" -ge "$(wc -l <"$tmp/all")" ] || [ "$first" -gt 100000 ] ||
   [ "$(tail -n "$n" "$tmp/all")" != "$(cat "$tmp/out")" ]; then
  echo "FAIL packets --seek: $n packets from $first"; failures=$((failures + 1))
fi
expect seek-not-a-number 2 "slx-probe: --seek needs a number" -- packets "$tmp/notes.txt" --seek 1.5
expect seek-missing 2 "slx-probe: --seek needs a time in microseconds" -- packets "$tmp/notes.txt" --seek
expect no-video 1 "slx-probe: no video track" -- decode-video "$data/mkv/opus.mka"
expect no-decoder 1 "slx-probe: unsupported: video codec \`mpeg4\`" -- decode-video "$data/mkv/mpeg4.mkv"
expect zero-threads 2 "slx-probe: --threads needs a count of at least 1" -- \
  decode-video "$data/vp9/profile0.webm" --threads 0
expect two-files 2 "slx-probe: decode-video takes one FILE" -- decode-video a b
[ "$failures" = 0 ] && echo "cli tests passed"
exit "$failures"

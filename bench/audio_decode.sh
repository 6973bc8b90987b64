#!/bin/sh
# Times the audio decoders on 10 minutes of each codec and compares with
# ffmpeg decoding the same file to nothing (ffmpeg -threads 1 ... -f null).
# Usage: bench/audio_decode.sh BUILD_DIR, a build configured with
# -DSLX_BENCHMARKS=ON (best an optimised one without the sanitizers).
# The files are made once, into BUILD_DIR/bench-audio.
set -eu
build=$(cd "$1" && pwd)
dir=$build/bench-audio
mkdir -p "$dir"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

if [ ! -f "$dir/done" ]; then
  # Two drifting tones with a little noise, so no codec has it too easy.
  ff -f lavfi -i "aevalsrc=0.3*sin(2*PI*(220+110*sin(t/3))*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*(330+50*sin(t/5))*t)+0.05*(random(1)-0.5):s=44100:d=600" \
    -bitexact -c:a pcm_s16le "$dir/source.wav"
  ff -i "$dir/source.wav" -c:a aac -b:a 160k "$dir/aac.aac"
  ff -i "$dir/source.wav" -c:a libmp3lame -b:a 192k -write_xing 0 -id3v2_version 0 "$dir/mp3.mp3"
  flac --silent --force --ogg -o "$dir/flac.oga" "$dir/source.wav"
  oggenc --quiet -q 5 -o "$dir/vorbis.ogg" "$dir/source.wav"
  ff -i "$dir/source.wav" -ar 48000 -bitexact -c:a pcm_s16le "$dir/source48.wav"
  opusenc --quiet --bitrate 128 "$dir/source48.wav" "$dir/opus.opus"
  ff -i "$dir/source.wav" -f s16le "$dir/pcm.s16le"
  rm "$dir/source.wav" "$dir/source48.wav"
  touch "$dir/done"
fi

SLX_AUDIO_BENCH_DIR=$dir "$build/bench/audio_decode_bench" --benchmark_format=csv 2>/dev/null >"$dir/ours.csv"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
printf '%-8s %10s %12s %8s\n' codec ours_ms ffmpeg_ms ratio
for entry in aac:aac.aac mp3:mp3.mp3 flac:flac.oga vorbis:vorbis.ogg opus:opus.opus pcm:pcm.s16le; do
  codec=${entry%%:*} file=${entry#*:}
  ours=$(awk -F, -v name="\"BM_Decode/$codec\"" '$1 == name { printf "%.0f", $3 }' "$dir/ours.csv")
  input=""
  [ "$codec" = pcm ] && input="-f s16le -ar 44100 -ac 2"
  start=$(now_ms)
  # shellcheck disable=SC2086
  ffmpeg -nostdin -v error -threads 1 -flags2 +skip_manual $input -i "$dir/$file" -f null -
  theirs=$(( $(now_ms) - start ))
  printf '%-8s %10s %12s %8s\n' "$codec" "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
done

#!/bin/sh
# Times `slx-probe library-scan` over 10,000 small tagged files (MP3, FLAC,
# Ogg Vorbis, M4A; 200 album folders of 50 files with a cover.jpg each):
# the first scan into an empty data folder and a rescan in which nothing
# changed, each the median of three runs under Debian's `time -v`, with files
# per second and peak memory. Beside it, when Debian's beets is installed,
# `beet import -A -C -W -q` of the same tree into an empty library and
# `beet update` of it (no tags fetched, no files copied or written).
# Usage: bench/library_scan.sh BUILD_DIR (best an optimised build without
# the sanitizers). The tree is made once, into BUILD_DIR/bench-library.
set -eu
build=$(cd "$1" && pwd)
probe=$build/tools/slx-probe/slx-probe
dir=$build/bench-library
tree=$dir/tree
runs=3
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

if [ ! -f "$dir/done" ]; then
  rm -rf "$dir"
  mkdir -p "$dir/templates" "$tree"
  sox -n -r 44100 -c 2 -b 16 "$dir/tone.wav" synth 2 sine 440 vol 0.3
  ff -f lavfi -i "color=c=teal:s=300x300:d=1" -frames:v 1 "$dir/cover.jpg"
  n=0
  for format in mp3 flac ogg m4a; do
    case $format in
      mp3) codec="-c:a libmp3lame -b:a 64k" ;;
      flac) codec="-c:a flac" ;;
      ogg) codec="-c:a libvorbis -q:a 0" ;;
      m4a) codec="-c:a aac -b:a 48k" ;;
    esac
    for i in $(seq 1 13); do
      n=$((n + 1))
      # shellcheck disable=SC2086
      ff -i "$dir/tone.wav" $codec -metadata "title=Template $n" -metadata "artist=Artist $((n % 7))" \
        -metadata "album=Album $n" -metadata "track=$i/13" -metadata "date=2001" "$dir/templates/$n.$format"
    done
  done
  a=0
  while [ "$a" -lt 200 ]; do
    album="$tree/Artist $((a % 40))/Album $a"
    mkdir -p "$album"
    cp "$dir/cover.jpg" "$album/cover.jpg"
    i=0
    for template in "$dir"/templates/*; do
      [ "$i" -lt 50 ] || break
      cp "$template" "$album/$(printf '%02d' "$i") $(basename "$template")"
      i=$((i + 1))
    done
    a=$((a + 1))
  done
  touch "$dir/done"
fi
files=$(find "$tree" -type f ! -name '*.jpg' | wc -l)

# shellcheck source=bench/measure.sh
. "$(dirname "$0")/measure.sh"

# report NAME CMD...: measures CMD and prints its line; a run that fails ends
# the script (its `time -v` output is on standard error).
report() {
  name=$1
  shift
  line=$(measure "$@")
  echo "$line" | awk -v name="$name" -v files="$files" \
    '{ printf "%-22s %8.2f s wall %8.2f s cpu %9.0f files/s %7.1f MiB peak\n", name, $1, $2, files / $1, $3 / 1024 }'
}

echo "$files audio files in $tree"
before='rm -rf "$dir/data"'
report "solvane first scan" "$probe" library-scan "$tree" --data-dir "$dir/data"
before=':'
report "solvane rescan" "$probe" library-scan "$tree" --data-dir "$dir/data"

if command -v beet >/dev/null; then
  # `beet update` stops on a library folder that does not exist.
  mkdir -p "$dir/beets-music"
  cat >"$dir/beets.yaml" <<YAML
directory: $dir/beets-music
library: $dir/beets.db
import:
  copy: no
  write: no
  autotag: no
  log:
plugins: []
YAML
  # beet update asks before it goes on when the music directory is missing.
  mkdir -p "$dir/beets-music"
  before='rm -f "$dir/beets.db"'
  report "beets import" beet -c "$dir/beets.yaml" import -A -C -W -q "$tree"
  before=':'
  report "beets update" beet -c "$dir/beets.yaml" update
else
  echo "beets is not installed: solvane alone"
fi

#!/bin/sh
# Writes the files shaped to be slow to demux (bench/hostile_files.py) into DIR
# (default /tmp/slx-hostile) and times `slx-probe packets` on each beside
# `ffprobe -show_packets`. The fake-page file is read after a seek to 55 s, as
# that is where its page-like packets got in the way. BUILD is a build folder
# (default build/rel); SCALE multiplies every count in the files (default 1).
#   bench/hostile_files.sh [DIR] [BUILD] [SCALE]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/slx-hostile}
build=${2:-$root/build/rel}
scale=${3:-1}
probe=$build/tools/slx-probe/slx-probe
python3 "$root/bench/hostile_files.py" "$dir" "$scale"

# Best wall-clock time of three runs of a command, in seconds.
best_of_three() {
  best=""
  for run in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >"$out" 2>"$err" || true
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; printf "%.3f", best == "" || t < best ? t : best }')
  done
  echo "$best"
}

printf '%-24s %10s %12s %12s %10s\n' file bytes slx-probe ffprobe packets
for f in mp4-tracks.mp4 ogg-first-pages.opus ogg-links.opus mkv-tracks-blocks.mka ogg-fake-pages.opus; do
  ours="" theirs=""
  case $f in
    ogg-fake-pages.opus) ours="--seek 55000000" theirs="-read_intervals 55%" ;;
  esac
  out=$dir/$f.slx.csv err=$dir/$f.slx.err
  # shellcheck disable=SC2086
  slx=$(best_of_three "$probe" packets "$dir/$f" $ours)
  [ -s "$err" ] && echo "slx-probe failed on $f: $(cat "$err")"
  out=$dir/$f.ff.txt err=$dir/$f.ff.err
  # shellcheck disable=SC2086
  ff=$(best_of_three ffprobe -v error $theirs -show_packets "$dir/$f")
  printf '%-24s %10s %10s s %10s s %10s\n' "$f" "$(wc -c <"$dir/$f")" "$slx" "$ff" "$(wc -l <"$dir/$f.slx.csv")"
done

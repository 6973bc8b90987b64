#!/bin/sh
# Writes the 50,000-cue SubRip and ASS files that bench/subs_bench.cpp parses
# in memory, and times ffmpeg reading each of them (and writing SubRip to nothing).
# Usage: bench/subs_files.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
def clock(ms, sep, centis):
    s = ms // 1000
    if centis:
        return "%d:%02d:%02d%s%02d" % (s // 3600, s // 60 % 60, s % 60, sep, ms % 1000 // 10)
    return "%02d:%02d:%02d%s%03d" % (s // 3600, s // 60 % 60, s % 60, sep, ms % 1000)
with open(f"{d}/big.srt", "w") as f:
    for i in range(50000):
        t = i * 1500
        f.write(f"{i + 1}\n{clock(t, ',', False)} --> {clock(t + 1200, ',', False)}\n"
                f"Subtitle line number {i} with <i>some</i> words\nand a second line &amp; more\n\n")
with open(f"{d}/big.ass", "w") as f:
    f.write("[Script Info]\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
            "Format: Name, Fontname, Fontsize, PrimaryColour, OutlineColour, Bold, Alignment, MarginL, MarginR, MarginV\n"
            "Style: Default,Arial,48,&H00FFFFFF,&H00000000,0,2,20,20,20\n\n[Events]\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n")
    for i in range(50000):
        t = i * 1500
        f.write(f"Dialogue: 0,{clock(t, '.', True)},{clock(t + 1200, '.', True)},Default,,0,0,0,,"
                f"Subtitle line {{\\b1}}number{{\\b0}} {i}\\Nand a second line\n")
PY
for f in big.srt big.ass; do
  echo "ffmpeg $f ($(wc -c <"$dir/$f") bytes):"
  # The null muxer takes no subtitles: write SubRip to nothing instead.
  /usr/bin/time -f "  %e s, %M KiB" ffmpeg -nostdin -hide_banner -loglevel error -y -i "$dir/$f" -f srt /dev/null
done

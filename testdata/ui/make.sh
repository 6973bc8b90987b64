#!/bin/sh
# Makes clip.mkv for the screenshot checks of the player (Debian 12: ffmpeg,
# mkvmerge, python3): 6 s of VP9 320x180 testsrc2 at 10 fps with three
# subtitle tracks, in this order: plain SRT "Plain subtitle line" (0-6 s),
# styled ASS "{\an7}{\c&H00FFFF&}Top left" (PlayRes 320x180, font size 20,
# margins 10), and PGS (an opaque white 200x50 box at (60, 20) of 320x180).
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ffmpeg -v error -f lavfi -i testsrc2=size=320x180:rate=10:duration=6 -c:v libvpx-vp9 -b:v 60k \
  -pix_fmt yuv420p -g 30 "$tmp/video.webm"
printf '1\n00:00:00,000 --> 00:00:06,000\nPlain subtitle line\n' >"$tmp/plain.srt"
cat >"$tmp/styled.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 180

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.00,0:00:06.00,Default,,0,0,0,,{\an7}{\c&H00FFFF&}Top left
ASS
python3 make_box_pgs.py "$tmp/box.sup"
mkvmerge -q -o clip.mkv "$tmp/video.webm" "$tmp/plain.srt" "$tmp/styled.ass" --compression 0:none "$tmp/box.sup"

# ten_seconds.webm: 10 s of VP9 160x90 testsrc2 at 30 fps, no other track,
# for the scripted runs that count the frames presented under heavy subtitles.
ffmpeg -v error -y -f lavfi -i testsrc2=size=160x90:rate=30:duration=10 -c:v libvpx-vp9 -b:v 20k \
  -pix_fmt yuv420p -g 300 ten_seconds.webm

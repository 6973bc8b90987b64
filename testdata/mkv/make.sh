#!/bin/sh
# Makes the Matroska, WebM and MKA fixtures of this folder with Debian's ffmpeg
# and mkvmerge, and beside each one NAME.EXT.packets.csv, ffprobe's packet list:
# stream index, pts in seconds, size, flags and, where present, the discard padding
# in samples. Run from anywhere.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
mm() { mkvmerge -q --engage no_variable_data "$@"; }
video="testsrc2=size=64x48:rate=10:duration=1"

# Opus with end padding (DiscardPadding), codec delay and tags; 0.5 s mono.
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=0.5" -c:a libopus -b:a 24k -bitexact \
  -metadata title="Opus Tone" -metadata artist="Solvane" -metadata REPLAYGAIN_TRACK_GAIN="-3.50 dB" opus.mka

# Vorbis, its three headers Xiph-laced in CodecPrivate; 0.5 s mono 22.05 kHz.
ff -f lavfi -i "sine=frequency=330:sample_rate=22050:duration=0.5" -c:a libvorbis -q:a 0 -bitexact vorbis.mka

# H.264 with B-frames, a key frame every 5 frames and a cluster every 100 ms.
ff -f lavfi -i "$video" -c:v libx264 -preset ultrafast -g 5 -bf 2 -pix_fmt yuv420p -bitexact \
  -cluster_time_limit 100 h264.mkv

# VP9 in WebM.
ff -f lavfi -i "$video" -c:v libvpx-vp9 -g 5 -b:v 50k -bitexact vp9.webm

# mkvmerge laces audio: constant-size MP2 frames with fixed-size lacing,
# MP3 frames with Xiph and EBML lacing.
ff -f lavfi -i "sine=frequency=550:sample_rate=48000:duration=0.3" -c:a mp2 -b:a 64k "$tmp/tone.mp2"
ff -f lavfi -i "sine=frequency=550:sample_rate=44100:duration=0.3" -c:a libmp3lame -b:a 32k "$tmp/tone.mp3"
mm -o laced.mka "$tmp/tone.mp2" "$tmp/tone.mp3"

# SubRip and ASS subtitles beside the H.264 video, a cluster every 200 ms.
cat >"$tmp/subs.srt" <<'SRT'
1
00:00:00,100 --> 00:00:00,400
First line

2
00:00:00,500 --> 00:00:00,700
Second line

3
00:00:00,800 --> 00:00:00,950
Third <i>line</i>
SRT
cat >"$tmp/subs.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 64
PlayResY: 48

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Sans,12,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,2,2,2,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.20,0:00:00.60,Default,,0,0,0,,Styled {\b1}one{\b0}
Dialogue: 0,0:00:00.65,0:00:00.90,Default,,0,0,0,,Styled two
ASS
mm --cluster-length 200ms -o subtitles.mkv h264.mkv --language 0:ger "$tmp/subs.srt" "$tmp/subs.ass"

# Chapters and an attached cover picture; mkvmerge picks a sample-exact TimestampScale.
# Unlaced: without a DefaultDuration the frames of a lace would share the block time.
cat >"$tmp/chapters.txt" <<'CHAPTERS'
CHAPTER01=00:00:00.000
CHAPTER01NAME=Opening
CHAPTER02=00:00:00.200
CHAPTER02NAME=Middle
CHAPTER03=00:00:00.400
CHAPTER03NAME=Ending
CHAPTERS
ff -f lavfi -i "color=c=red:size=16x16" -frames:v 1 -bitexact cover.jpg
mm --disable-lacing --chapters "$tmp/chapters.txt" --attachment-mime-type image/jpeg --attachment-name cover.jpg \
  --attach-file cover.jpg -o chapters-cover.mka opus.mka

# A live-style WebM: written to a pipe (Segment of unknown size), then every
# Cluster size field set to "unknown", so each cluster runs into the next.
ff -f lavfi -i "$video" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" \
  -c:v libvpx-vp9 -g 5 -b:v 50k -c:a libopus -b:a 24k -bitexact -f webm -live 1 -cluster_time_limit 200 pipe:1 \
  >live.webm
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
for offset in $(LC_ALL=C grep -obUaP '\x1F\x43\xB6\x75' live.webm | cut -d: -f1); do
  at=$((offset + 4))
  first=$(byte_at live.webm "$at")
  len=1 mask=128
  while [ $((first & mask)) -eq 0 ]; do len=$((len + 1)) mask=$((mask / 2)); done
  # The marker bit and every value bit set.
  printf "$(printf '\\%03o' $((mask * 2 - 1)))" | dd of=live.webm bs=1 seek="$at" conv=notrunc status=none
  i=1
  while [ "$i" -lt "$len" ]; do
    printf '\377' | dd of=live.webm bs=1 seek=$((at + i)) conv=notrunc status=none
    i=$((i + 1))
  done
done

# MPEG-4 Part 2, a codec no decoder of the player takes; three frames.
ff -f lavfi -i "$video" -frames:v 3 -c:v mpeg4 -bitexact mpeg4.mkv

for f in *.mka *.mkv *.webm; do
  ffprobe -v error -show_entries packet=stream_index,pts_time,size,flags:packet_side_data=discard_padding -of csv=p=0 "$f" |
    grep -v '^$' >"$f.packets.csv"
done

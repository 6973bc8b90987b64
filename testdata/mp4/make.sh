#!/bin/sh
# Makes the MP4 fixtures of this folder with Debian's ffmpeg, and beside each
# one its packet list as ffprobe sees it (NAME.EXT.packets.csv: stream index,
# pts_time, duration_time, size, flags). Run from anywhere.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sine() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }
video() { echo "testsrc=size=64x64:rate=10:duration=$1"; }
x264="-c:v libx264 -preset veryfast -pix_fmt yuv420p -x264-params keyint=4:min-keyint=4:bframes=2:scenecut=0"
aac="-c:a aac -b:a 24k -ac 1"

# AAC in M4A, with the index before the media and after it.
ff -f lavfi -i "$(sine 440 16000 0.5)" $aac -movflags +faststart aac-faststart.m4a
ff -f lavfi -i "$(sine 440 16000 0.5)" $aac aac-moov-end.m4a

# H.264 with B-frames (composition offsets, an edit list for the delay) and AAC.
ff -f lavfi -i "$(video 1)" -f lavfi -i "$(sine 440 16000 1)" $x264 $aac h264-aac.mp4

# HEVC alone.
ff -f lavfi -i "$(video 0.6)" -c:v libx265 -pix_fmt yuv420p -tag:v hvc1 \
   -x265-params keyint=3:min-keyint=3:bframes=2:log-level=error hevc.mp4

# Movie fragments, one per key frame, with data offsets from each moof.
ff -f lavfi -i "$(video 1)" -f lavfi -i "$(sine 440 16000 1)" $x264 $aac \
   -movflags +frag_keyframe+empty_moov+default_base_moof fragmented.mp4

# Audio that starts 0.5 s late: an empty edit ahead of the media.
ff -f lavfi -i "$(video 1)" -itsoffset 0.5 -f lavfi -i "$(sine 440 16000 0.5)" $x264 $aac edit-list.mp4

# An audio book with two chapters (a chapter text track and a chpl box).
cat >"$tmp/chapters.txt" <<'META'
;FFMETADATA1
title=Chaptered
[CHAPTER]
TIMEBASE=1/1000
START=0
END=500
title=Opening
[CHAPTER]
TIMEBASE=1/1000
START=500
END=1000
title=Closing
META
ff -f lavfi -i "$(sine 440 16000 1)" -f ffmetadata -i "$tmp/chapters.txt" -map 0 -map_metadata 1 -map_chapters 1 \
   $aac chapters.m4b

# Codec data of other kinds: vpcC, dOps and dfLa in one file, av1C in another.
ff -f lavfi -i "$(video 0.3)" -f lavfi -i "$(sine 440 48000 0.3)" -f lavfi -i "$(sine 660 8000 0.3)" \
   -map 0 -map 1 -map 2 -c:v libvpx-vp9 -b:v 50k -c:a:0 libopus -b:a:0 16k -c:a:1 flac -strict -2 vp9-opus-flac.mp4
ff -f lavfi -i "$(video 0.3)" -c:v libaom-av1 -cpu-used 8 -b:v 50k av1.mp4

for f in *.m4a *.m4b *.mp4; do
  ffprobe -v error -show_entries packet=stream_index,pts_time,duration_time,size,flags -of csv=p=0 "$f" \
    >"$f.packets.csv"
done

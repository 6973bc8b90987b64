#!/bin/sh
# Makes the subtitle fixtures and their references (Debian 12: ffmpeg,
# ffprobe, mkvmerge, python3). sample.srt, features.vtt and styled.ass are
# written by hand; make_pgs.py writes the PGS streams.
set -eu
cd "$(dirname "$0")"
ff="ffmpeg -hide_banner -loglevel error -y"

# Line-end variants of the hand-written SubRip file.
sed 's/$/\r/' sample.srt >sample-crlf.srt
tr '\n' '\r' <sample.srt >sample-cr.srt

$ff -i sample.srt sample.vtt
$ff -i sample.srt sample.ass

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Debian 12's ffmpeg reads no cue at all from a WebVTT file with NOTE, STYLE
# or REGION blocks, so its reference and the Matroska track are made from the
# cues alone (the player skips those blocks anyway).
sed '/^NOTE/,/^$/d; /^STYLE/,/^$/d; /^REGION/,/^$/d' features.vtt >"$tmp/features.vtt"

$ff -i sample.srt -i styled.ass -i "$tmp/features.vtt" -map 0 -map 1 -map 2 \
    -c:s:0 copy -c:s:1 ass -c:s:2 webvtt text.mkv
$ff -i sample.srt -c:s mov_text text.mp4

for size in 720x480 1920x1080; do
  w=${size%x*} h=${size#*x}
  python3 make_pgs.py "$w" "$h" "$tmp/pgs-$h.sup"
  # mkvmerge zlib-compresses PGS tracks unless told not to.
  mkvmerge -q -o "pgs-$h.mkv" --compression 0:none "$tmp/pgs-$h.sup"
done

# References: ffmpeg's SubRip rendering of every side file and container track,
# ffprobe's packet lists, and one composed frame per PGS display set.
for f in sample.srt sample-crlf.srt sample-cr.srt sample.vtt sample.ass styled.ass; do
  $ff -i "$f" -f srt "$f.ref.srt"
done
$ff -i "$tmp/features.vtt" -f srt features.vtt.ref.srt
for n in 0 1 2; do $ff -i text.mkv -map 0:s:$n -f srt "text.mkv.$n.ref.srt"; done
$ff -i text.mp4 -map 0:s:0 -f srt text.mp4.0.ref.srt
for f in text.mkv text.mp4 pgs-480.mkv pgs-1080.mkv; do
  ffprobe -v error -select_streams s -show_entries packet=stream_index,pts_time,duration_time,size \
    -of csv=p=0 "$f" >"$f.packets.csv"
done
# ffmpeg shows a picture as soon as it has read it, before its time, so the
# frame of display set N comes from a stream that ends with that set.
for size in 720x480 1920x1080; do
  w=${size%x*} h=${size#*x}
  for n in 1 2 3 5; do
    python3 make_pgs.py "$w" "$h" "$tmp/first.sup" "$n"
    $ff -f lavfi -i "color=black:s=$size:d=8" -i "$tmp/first.sup" \
      -filter_complex "[0:v][1:s]overlay=format=rgb,format=rgb24" -ss "$n.5" -frames:v 1 "pgs-$h.at$n.png"
  done
done

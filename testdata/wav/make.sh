#!/bin/sh
# Makes the WAV fixtures of this folder with Debian's ffmpeg, and beside each
# the frame count ffprobe reads from it. Run from anywhere.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
sine() { echo "sine=frequency=440:sample_rate=$1:duration=$2"; }
frames_of() {
  ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$1" > "$1.frames.txt"
}
# Writes a 32-bit little-endian number.
le32() {
  for shift in 0 8 16 24; do printf "\\$(printf %03o $(( ($1 >> shift) & 255 )))"; done
}

# 0.1 s of a 440 Hz sine, mono 8 kHz 16-bit.
ff -f lavfi -i "$(sine 8000 0.1)" -c:a pcm_s16le sine-s16.wav

# Stereo 44.1 kHz 16-bit, a little over two packets of 4096 frames.
ff -f lavfi -i "$(sine 44100 0.2)" -ac 2 -c:a pcm_s16le stereo-s16.wav

# 24-bit, which ffmpeg writes in the extensible format (tag 0xFFFE).
ff -f lavfi -i "$(sine 8000 0.05)" -c:a pcm_s24le extensible-s24.wav

# RF64: data size 0xFFFFFFFF and the real size in "ds64".
ff -f lavfi -i "$(sine 8000 0.05)" -ac 2 -c:a pcm_f32le -rf64 always rf64-f32.wav

# BW64 has the RF64 layout under another magic.
ff -f lavfi -i "$(sine 8000 0.05)" -c:a pcm_f64le -rf64 always bw64-f64.wav
printf 'BW64' | dd of=bw64-f64.wav bs=1 seek=0 conv=notrunc status=none

# LIST INFO tags before the data and an ID3v2.4 tag with a cover in an
# "id3 " chunk after it. The ID3 tag is the one ffmpeg puts in front of MP3.
ff -f lavfi -i "$(sine 8000 0.05)" -c:a pcm_s16le -metadata title="Info Title" -metadata artist="Info Artist" \
  -metadata date="2001" -metadata genre="Info Genre" tagged.wav
ff -f lavfi -i "$(sine 8000 0.01)" -i ../tags/cover.png -map 0:a -map 1:v -c:a mp3 -b:a 8k -c:v copy \
  -disposition:v attached_pic -metadata:s:v comment="Cover (front)" -metadata album="Id3 Album" \
  -metadata album_artist="Id3 Band" -metadata track="3/12" -metadata disc="1/2" \
  -metadata REPLAYGAIN_TRACK_GAIN="-6.00 dB" -write_xing 0 tag.mp3
# This ffprobe does not show the tags of a WAV "id3 " chunk: take them from the MP3.
ffprobe -v error -show_entries format_tags -of default=nw=1 tag.mp3 | grep -v encoder > tagged.wav.id3.txt
set -- $(od -An -tu1 -j6 -N4 tag.mp3)
tag_size=$(( 10 + ($1 << 21 | $2 << 14 | $3 << 7 | $4) ))
{ printf 'id3 '; le32 "$tag_size"; head -c "$tag_size" tag.mp3; [ $((tag_size % 2)) = 0 ] || printf '\0'; } >> tagged.wav
rm tag.mp3
le32 $(( $(stat -c %s tagged.wav) - 8 )) | dd of=tagged.wav bs=1 seek=4 conv=notrunc status=none
ffprobe -v error -show_entries format_tags -of default=nw=1 tagged.wav | grep -v encoder > tagged.wav.tags.txt
ff -i tagged.wav -map 0:v -c copy -f image2 cover-extracted.png
cmp ../tags/cover.png cover-extracted.png && rm cover-extracted.png

for f in *.wav; do frames_of "$f"; done

#!/bin/sh
# Makes the FLAC fixtures of this folder with Debian's flac, metaflac and
# ffmpeg, and beside each the reference the tools give:
#   NAME.flac.packets.csv  ffprobe's packets: pts,duration,size in 1/rate ticks
#   NAME.flac.total.txt    metaflac --show-total-samples
#   decode-audio.txt  ffmpeg's decoded samples (../decode_audio_ref.sh)
# Run from anywhere.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
wav() { ff -f lavfi -i "$1" -c:a pcm_s16le -bitexact "$2"; }

# 2 s of a rising chirp, 8 kHz mono 16-bit, in frames of 512 samples.
wav "aevalsrc=0.5*sin(2*PI*(200+400*t)*t):s=8000:d=2" "$tmp/chirp.wav"
flac --silent --force -b 512 -S 0.25s -o seektable.flac "$tmp/chirp.wav"
flac --silent --force -b 512 --no-seektable -o noseek.flac "$tmp/chirp.wav"

# 0.5 s in stereo with comments and two pictures (a back cover, then the
# front cover that must win).
wav "aevalsrc=0.4*sin(2*PI*330*t)|0.4*sin(2*PI*550*t):s=8000:d=0.5" "$tmp/stereo.wav"
ff -f lavfi -i "color=c=red:s=4x4" -frames:v 1 "$tmp/back.png"
ff -f lavfi -i "color=c=blue:s=4x4" -frames:v 1 "$tmp/front.png"
flac --silent --force -b 1024 -T "TITLE=Chirp" -T "ARTIST=Solvane" -T "TRACKNUMBER=3/12" \
  --picture="4||back|4x4x24|$tmp/back.png" --picture="3||front|4x4x24|$tmp/front.png" \
  -o picture.flac "$tmp/stereo.wav"
cp "$tmp/front.png" picture-front.png

for f in seektable.flac noseek.flac picture.flac; do
  ffprobe -v error -select_streams a -show_entries packet=pts,duration,size -of csv=p=0 "$f" >"$f.packets.csv"
  metaflac --show-total-samples "$f" >"$f.total.txt"
done
../decode_audio_ref.sh seektable.flac noseek.flac picture.flac >decode-audio.txt

#!/bin/sh
# Makes the fixtures of tools/slx-probe/play_test.sh with Debian's ffmpeg
# (and its LAME encoder). The WAV files the test needs it writes itself.
#
# a.mp3, b.mp3: the two 2 s halves of one 4 s stereo sweep at 48 kHz, LAME
#   tagged so decoders trim the encoder delay and padding; ab.txt: the SHA-256
#   and frame count of ffmpeg's decode of a.mp3 followed by b.mp3.
# cut.mp3: a.mp3 cut after 60% of its bytes; cut.txt: the frames of its
#   whole MPEG frames: what ffmpeg decodes less the one 1152-sample frame
#   that the cut splits (ffmpeg decodes that one too, the player drops it).
# tones.flac: 2 s of three tones, 48 kHz stereo.
# ac3.mkv: Matroska holding only a 0.5 s AC3 track.
# vp9-opus.webm: 1 s of 64x48 VP9 at 10 fps with an Opus track.
# h264-aac.mp4, h264-opus.mkv: 1 s of 176x144 H.264 High at 10 fps with a 440 Hz
#   tone as AAC in MP4 and as Opus in Matroska.
# hevc-aac.mp4, hevc-opus.mkv: the same with the picture as HEVC Main.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ff -f lavfi -i "aevalsrc='0.5*sin(2*PI*(100+1000*t)*t)|0.5*sin(2*PI*(150+800*t)*t)':s=48000:d=4" -c:a pcm_s16le "$tmp/sweep.wav"
ff -i "$tmp/sweep.wav" -t 2 -c:a libmp3lame -b:a 96k a.mp3
ff -ss 2 -i "$tmp/sweep.wav" -c:a libmp3lame -b:a 96k b.mp3
{ ff -i a.mp3 -f f32le -; ff -i b.mp3 -f f32le -; } >"$tmp/ab.f32"
echo "$(sha256sum <"$tmp/ab.f32" | cut -d' ' -f1) frames=$(($(stat -c %s "$tmp/ab.f32") / 8))" >ab.txt

head -c $(($(stat -c %s a.mp3) * 6 / 10)) a.mp3 >cut.mp3
echo "frames=$(($(ff -i cut.mp3 -f f32le - | wc -c) / 8 - 1152))" >cut.txt

ff -f lavfi -i "aevalsrc='0.2*sin(2*PI*220*t)+0.1*sin(2*PI*3000*t)|0.2*sin(2*PI*330*t)+0.05*sin(2*PI*9000*t)':s=48000:d=2" \
   -c:a flac -sample_fmt s16 tones.flac
ff -f lavfi -i "sine=f=1000:r=48000:d=0.5" -c:a ac3 -b:a 64k ac3.mkv
ff -f lavfi -i "testsrc=s=64x48:r=10:d=1" -f lavfi -i "sine=f=500:r=48000:d=1" \
   -c:v libvpx-vp9 -b:v 50k -pix_fmt yuv420p -c:a libopus -b:a 32k -shortest vp9-opus.webm
h264="-f lavfi -i testsrc2=size=176x144:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1"
ff $h264 -c:v libx264 -profile:v high -c:a aac h264-aac.mp4
ff $h264 -c:v libx264 -profile:v high -c:a libopus h264-opus.mkv
ff $h264 -c:v libx265 -x265-params log-level=error -c:a aac hevc-aac.mp4
ff $h264 -c:v libx265 -x265-params log-level=error -c:a libopus hevc-opus.mkv

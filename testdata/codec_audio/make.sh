#!/bin/sh
# Makes the audio decoder fixtures of this folder and their reference hashes
# with Debian's ffmpeg, flac, opusenc and oggenc. Run from anywhere.
#
# sha256.txt holds, per fixture, the SHA-256 of what ffmpeg decodes from it as
# little-endian f32 interleaved, untrimmed (-flags2 +skip_manual). For Opus the
# reference is libopus asked for float output (by default it gives 16-bit).
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

stereo() {  # stereo RATE SECONDS OUT.wav: two tones, one per channel
  ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=$1:d=$2" -bitexact -c:a pcm_s16le "$3"
}
six() {  # six RATE SECONDS OUT.wav: six tones
  ff -f lavfi -i "aevalsrc=0.3*sin(2*PI*220*t)|0.3*sin(2*PI*330*t)|0.3*sin(2*PI*440*t)|0.3*sin(2*PI*110*t)|0.3*sin(2*PI*550*t)|0.3*sin(2*PI*660*t):s=$1:d=$2" \
    -channel_layout 5.1 -bitexact -c:a pcm_s24le "$3"
}

stereo 44100 0.25 "$tmp/st44.wav"
stereo 48000 0.1 "$tmp/st48.wav"
six 48000 0.1 "$tmp/six48.wav"

# AAC-LC in ADTS, stereo and 5.1, without noise substitution: its noise
# generator is left running by a decoder reset, which a test compares with a
# fresh decoder.
ff -i "$tmp/st44.wav" -c:a aac -b:a 96k -aac_pns 0 aac-stereo.aac
ff -i "$tmp/six48.wav" -c:a aac -b:a 192k -aac_pns 0 aac-5.1.aac
# MPEG audio layer 3 and layer 2, no Xing frame and no tags.
ff -i "$tmp/st44.wav" -c:a libmp3lame -b:a 96k -write_xing 0 -id3v2_version 0 mp3-stereo.mp3
ff -i "$tmp/st44.wav" -c:a mp2 -b:a 128k -id3v2_version 0 mp2-stereo.mp2
# FLAC in Ogg: 16-bit stereo and 24-bit 5.1.
flac --silent --force --ogg --blocksize=1024 --serial-number=1 -o flac-stereo.oga "$tmp/st44.wav"
flac --silent --force --ogg --blocksize=1024 --serial-number=2 -o flac-24bit-5.1.oga "$tmp/six48.wav"
# Vorbis and Opus in Ogg.
oggenc --quiet --serial 3 -q 2 -o vorbis-stereo.ogg "$tmp/st44.wav"
opusenc --quiet --serial 4 --bitrate 64 "$tmp/st48.wav" opus-stereo.opus

# WAV in each sample format, for decode-audio through the WAV reader.
noise="2*random(0)-1|2*random(1)-1|2*random(2)-1|2*random(3)-1|2*random(4)-1|2*random(5)-1"
ff -f lavfi -i "aevalsrc=$noise:s=22050:d=0.02" -ac 1 -bitexact -c:a pcm_u8 wav-u8-mono.wav
ff -i "$tmp/st44.wav" -t 0.02 -bitexact -c:a pcm_s16le wav-s16-stereo.wav
ff -i "$tmp/six48.wav" -t 0.02 -bitexact -c:a pcm_s24le wav-s24-5.1.wav
ff -f lavfi -i "aevalsrc=$noise:s=48000:d=0.02" -bitexact -c:a pcm_s32le wav-s32-6ch.wav
ff -i "$tmp/st48.wav" -t 0.02 -bitexact -c:a pcm_f32le wav-f32-stereo.wav
ff -f lavfi -i "aevalsrc=$noise:s=16000:d=0.02" -ac 1 -bitexact -c:a pcm_f64le wav-f64-mono.wav

# Raw PCM noise in each sample format, 6 channels at 48 kHz, 10 ms.
for f in u8 s16le s24le s32le f32le f64le; do
  ff -f lavfi -i "aevalsrc=$noise:s=48000:d=0.01" -f "$f" "pcm-6ch.$f"
done

: >sha256.txt
ref() {  # ref FIXTURE [INPUT OPTIONS...]
  name=$1; shift
  hash=$(ffmpeg -nostdin -v error -flags2 +skip_manual "$@" -i "$name" -f f32le - | sha256sum | cut -d' ' -f1)
  echo "$hash  $name" >>sha256.txt
}
for f in aac-stereo.aac aac-5.1.aac mp3-stereo.mp3 mp2-stereo.mp2 flac-stereo.oga flac-24bit-5.1.oga vorbis-stereo.ogg; do
  ref "$f"
done
for f in u8 s16le s24le s32le f32le f64le; do
  ref "pcm-6ch.$f" -f "$f" -ar 48000 -ac 6
done
ref opus-stereo.opus -request_sample_fmt flt -c:a libopus

# The same streams remuxed into MP4, for the decoders behind the MP4 reader.
ff -i aac-stereo.aac -c copy -bitexact aac-stereo.m4a
ff -i mp3-stereo.mp3 -c copy -bitexact mp3-stereo.mp4
ff -i flac-stereo.oga -c copy -strict -2 -bitexact flac-stereo.mp4
ff -i opus-stereo.opus -c copy -strict -2 -bitexact opus-stereo.mp4

# What slx-probe decode-audio must print for the files a reader opens: the
# hash of its output and its line on standard error.
../decode_audio_ref.sh wav-*.wav mp3-stereo.mp3 mp2-stereo.mp2 aac-stereo.aac aac-5.1.aac \
  vorbis-stereo.ogg flac-stereo.oga flac-24bit-5.1.oga aac-stereo.m4a mp3-stereo.mp4 flac-stereo.mp4 >decode-audio.txt
REF_DECODER_ARGS="-request_sample_fmt flt -c:a libopus" ../decode_audio_ref.sh opus-stereo.opus opus-stereo.mp4 \
  >>decode-audio.txt

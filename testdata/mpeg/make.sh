#!/bin/sh
# Makes the MPEG audio and ADTS fixtures of this folder with Debian's lame and
# ffmpeg, and beside each the reference ffprobe gives:
#   NAME.EXT.sizes.txt    packet sizes in read order, one per line
#   NAME.EXT.gapless.txt  "skip_samples discard_padding" of the first and last packet
#   decode-audio.txt  ffmpeg's raw decoded samples, untrimmed (../decode_audio_ref.sh)
# Run from anywhere.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
tone() {  # tone RATE CHANNELS SECONDS OUT
  ff -f lavfi -i "sine=frequency=440:sample_rate=$1:duration=$3" -ac "$2" "$4"
}
sizes() {
  ffprobe -v error -show_entries packet=size -of csv=p=0 "$1" | awk -F, '/^[0-9]/ { print $1 }' >"$1.sizes.txt"
}
gapless() {
  ffprobe -v error -show_entries packet_side_data=skip_samples,discard_padding -of csv=p=0 "$1" |
    grep -v '^$' | awk -F, 'NR == 1 { skip = $1 } { pad = $2 } END { print skip, pad }' >"$1.gapless.txt"
}

# VBR MPEG-1 layer III, 32 kHz mono, 1 s, with a Xing and LAME tag and with
# ID3v2 and ID3v1 tags around it.
tone 32000 1 1 "$tmp/mono32.wav"
lame --quiet -V 7 --add-id3v2 --tt "Tone" --ta "Solvane" --tl "Fixtures" "$tmp/mono32.wav" vbr-tagged.mp3
# CBR MPEG-2 layer III, 16 kHz mono, 1 s, with an Info and LAME tag (the
# frames must be large enough to hold it).
tone 16000 1 1 "$tmp/mono16.wav"
lame --quiet -b 48 "$tmp/mono16.wav" cbr-info.mp3
# CBR MPEG-2.5 layer III, 8 kHz mono, 2 s, no tag frame at all.
tone 8000 1 2 "$tmp/mono8.wav"
lame --quiet -t -b 8 "$tmp/mono8.wav" cbr-notag.mp3
# Joint stereo with CRC-protected frames, 0.5 s, VBR.
tone 22050 2 0.5 "$tmp/stereo22.wav"
lame --quiet -p -V 9 "$tmp/stereo22.wav" crc-stereo.mp3
# MPEG-2 layer II, 24 kHz mono, 1 s.
ff -f lavfi -i "sine=frequency=440:sample_rate=24000:duration=1" -ac 1 -c:a mp2 -b:a 32k layer2.mp2
# AAC LC in ADTS, 16 kHz mono, 1.5 s.
ff -f lavfi -i "sine=frequency=440:sample_rate=16000:duration=1.5" -ac 1 -c:a aac -b:a 16k -f adts adts.aac

all="vbr-tagged.mp3 cbr-info.mp3 cbr-notag.mp3 crc-stereo.mp3 layer2.mp2 adts.aac"
for f in $all; do sizes "$f"; done
for f in vbr-tagged.mp3 cbr-info.mp3 crc-stereo.mp3; do gapless "$f"; done
../decode_audio_ref.sh $all >decode-audio.txt

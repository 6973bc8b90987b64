#!/bin/sh
# Makes the tag writer's fixtures with Debian's ffmpeg, flac, metaflac,
# oggenc, opusenc and vorbiscomment; crafted.py makes the hand-made tags and
# boxes. Run from anywhere.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
tone="sine=frequency=440:sample_rate=44100:duration=1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Pictures: the fixtures' own covers, the one the tests set, and a large one
# that pushes an Ogg comment header past one page.
ff -f lavfi -i "color=c=red:s=8x8" -frames:v 1 cover.png
ff -f lavfi -i "color=c=blue:s=8x8" -frames:v 1 back.png
ff -f lavfi -i "testsrc=s=32x32" -frames:v 1 new-cover.png
ff -f lavfi -i "testsrc=s=16x16" -frames:v 1 new-cover.jpg
head -c 60000 /dev/urandom > "$tmp/big.bin"
printf '\377\330' | cat - "$tmp/big.bin" > "$tmp/big.jpg"

ff -f lavfi -i "$tone" -ac 2 -map_metadata -1 -flags +bitexact "$tmp/tone.wav"

# MP3: without tags, with an ID3v2.4 tag, cover and ID3v1 trailer, the hand-made tags, junk
# between a tag and the audio, and a release date.
ff -i "$tmp/tone.wav" -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 plain.mp3
ff -i "$tmp/tone.wav" -i cover.png -map 0 -map 1 -c:a libmp3lame -b:a 64k -c:v copy -id3v2_version 4 -write_id3v1 1 \
  -metadata title="Tagged Title" -metadata artist="Tagged Artist" -metadata album="Tagged Album" \
  -metadata album_artist="Album Band" -metadata genre="Rock" -metadata track="3/12" -metadata disc="1/2" \
  -metadata date=2001 -metadata comment="kept comment" -metadata:s:v comment="Cover (front)" tagged.mp3
python3 crafted.py v23 plain.mp3 v23.mp3
python3 crafted.py v23-unsync plain.mp3 v23-unsync.mp3
python3 crafted.py v22 plain.mp3 v22.mp3
python3 crafted.py v24-footer plain.mp3 v24-footer.mp3
python3 crafted.py gap plain.mp3 gap.mp3
python3 crafted.py broken-next-tag plain.mp3 broken-next-tag.mp3
python3 crafted.py release-date plain.mp3 release-date.mp3

# FLAC: two comment blocks, pictures of types 3 and 4, padding; and one behind an ID3 tag.
flac -s -f --padding=4096 -T TITLE="Flac Title" -T artist="Flac Artist" -T Artist="Second Artist" -T TRACKNUMBER=3/12 \
  -T DATE=2002 -T COMMENT="kept comment" -o "$tmp/one.flac" "$tmp/tone.wav"
metaflac --import-picture-from="3|image/png|||cover.png" --import-picture-from="4|image/png|||back.png" "$tmp/one.flac"
python3 crafted.py flac-two-comments "$tmp/one.flac" pictures.flac
flac -s -f -T TITLE="Behind Id3" -o "$tmp/plain.flac" "$tmp/tone.wav"
python3 crafted.py id3-flac "$tmp/plain.flac" id3.flac

# Ogg Vorbis, one with a big picture comment across pages, Opus with a binary tail, a chained Ogg.
oggenc -Q -q 0 -t "Vorbis Title" -a "Vorbis Artist" -N 4 -c TRACKTOTAL=9 -c COMMENT="kept comment" -o vorbis.ogg "$tmp/tone.wav"
oggenc -Q -q 0 -t "Big Header" -o big-comments.ogg "$tmp/tone.wav"
python3 crafted.py picture-comment 3 "$tmp/big.jpg" > "$tmp/picture.txt"
vorbiscomment -a -c "$tmp/picture.txt" big-comments.ogg
opusenc --quiet --title "Opus Title" --artist "Opus Artist" --comment TRACKNUMBER=2 "$tmp/tone.wav" "$tmp/plain.opus"
python3 crafted.py opus-tail "$tmp/plain.opus" tail.opus
oggenc -Q -q 0 -t "Second Link" -o "$tmp/second.ogg" "$tmp/tone.wav"
cat vorbis.ogg "$tmp/second.ogg" > chained.ogg

# MP4: fast start, movie at the end, 64-bit movie box with co64, three fragmented forms.
m4a() { out=$1; shift; ff -i "$tmp/tone.wav" -c:a aac -b:a 48k -metadata title="Mp4 Title" -metadata artist="Mp4 Artist" \
  -metadata track="3/12" -metadata comment="kept comment" "$@" "$out"; }
m4a faststart.m4a -movflags +faststart
m4a moov-at-end.m4a
python3 crafted.py mp4-co64 faststart.m4a co64.m4a
m4a frag-absolute.m4a -movflags +frag_keyframe+empty_moov+skip_trailer -frag_duration 250000
m4a frag-relative.m4a -movflags +frag_keyframe+empty_moov+skip_trailer+default_base_moof -frag_duration 250000
m4a frag-mfra.m4a -movflags +frag_keyframe+empty_moov -frag_duration 250000

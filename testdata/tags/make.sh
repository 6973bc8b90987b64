#!/bin/sh
# Makes the tagged fixtures of this folder with Debian's ffmpeg, and beside
# each the tags and chapters ffprobe reads from it. Run from anywhere.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
tone="sine=frequency=440:sample_rate=8000:duration=0.1"
tags_of() { ffprobe -v error -show_entries format_tags -of default=nw=1 "$1" | grep -v -e major_brand -e minor_version -e compatible_brands -e encoder > "$1.tags.txt"; }

# An 8x8 PNG used as the cover everywhere.
ff -f lavfi -i "color=c=red:s=8x8" -frames:v 1 cover.png

# M4A with the usual item atoms and a PNG "covr".
ff -f lavfi -i "$tone" -i cover.png -map 0:a -map 1:v -c:a aac -b:a 16k -c:v copy -disposition:v attached_pic \
  -metadata title="Tagged Song" -metadata artist="The Artist" -metadata album="The Album" \
  -metadata album_artist="Album Band" -metadata genre="Electronic" -metadata date="2019-05-01" \
  -metadata track="3/12" -metadata disc="1/2" tagged.m4a
tags_of tagged.m4a
ff -i tagged.m4a -map 0:v -c copy -f image2 cover-extracted.png
cmp cover.png cover-extracted.png && rm cover-extracted.png

# M4A with keyed ("keys"/mdta) items, one of them a ReplayGain gain.
ff -f lavfi -i "$tone" -c:a aac -b:a 16k -movflags use_metadata_tags \
  -metadata title="Keyed Title" -metadata artist="Keyed Artist" -metadata REPLAYGAIN_TRACK_GAIN="-6.00 dB" keyed.m4a
tags_of keyed.m4a

# M4B with two Nero chapters.
printf ';FFMETADATA1\ntitle=Book\nartist=Narrator\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=150\ntitle=Opening\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=150\nEND=300\ntitle=Chapter Two\n' > chapters.ffmeta
ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.3" -i chapters.ffmeta -map_metadata 1 -map_chapters 1 \
  -c:a aac -b:a 16k -f ipod chapters.m4b
rm chapters.ffmeta
tags_of chapters.m4b
ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 chapters.m4b > chapters.m4b.chapters.txt

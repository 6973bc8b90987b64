#!/bin/sh
# Makes the App's fixtures with Debian's ffmpeg and mkvmerge. Run from anywhere.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 30 s of mono 8 kHz FLAC, long enough to stop, store and resume a position:
# a second of a quiet 200 Hz tone, then digital silence, which FLAC stores as
# constant blocks so the file stays a few kilobytes small.
ff -f lavfi -i "aevalsrc=exprs='if(lt(t\\,1)\\,0.01*sin(2*PI*200*t)\\,0)':s=8000:d=30" -c:a flac \
  -sample_fmt s16 long.flac

# A few hundred bytes of text that no demuxer takes for media.
{
  echo "This is not a media file. It is a short note that stands in for something"
  echo "a user might drop on the player by mistake: a text file, a list, a letter."
  echo "The player should say it does not recognise it and carry on with the rest."
  echo "Nothing here looks like a container header or an audio frame sync word."
} > not-media.bin

# chapters.mka: 20 s of 8 kHz mono silence in Matroska with chapters at 0 s
# "Opening", 8 s without a title and 15 s "Ending", added by mkvmerge from an
# XML chapter file.
ff -f lavfi -i "anullsrc=r=8000:cl=mono" -t 20 -c:a flac "$tmp/quiet.flac"
cat >"$tmp/chapters.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Chapters>
  <EditionEntry>
    <ChapterAtom>
      <ChapterUID>1</ChapterUID>
      <ChapterTimeStart>00:00:00.000000000</ChapterTimeStart>
      <ChapterDisplay><ChapterString>Opening</ChapterString><ChapterLanguage>eng</ChapterLanguage></ChapterDisplay>
    </ChapterAtom>
    <ChapterAtom>
      <ChapterUID>2</ChapterUID>
      <ChapterTimeStart>00:00:08.000000000</ChapterTimeStart>
    </ChapterAtom>
    <ChapterAtom>
      <ChapterUID>3</ChapterUID>
      <ChapterTimeStart>00:00:15.000000000</ChapterTimeStart>
      <ChapterDisplay><ChapterString>Ending</ChapterString><ChapterLanguage>eng</ChapterLanguage></ChapterDisplay>
    </ChapterAtom>
  </EditionEntry>
</Chapters>
XML
mkvmerge --quiet --no-date --disable-track-statistics-tags -o chapters.mka --chapters "$tmp/chapters.xml" "$tmp/quiet.flac"

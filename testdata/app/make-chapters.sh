#!/bin/sh
# Makes chapters.mka: 20 s of 8 kHz mono silence (FLAC) in Matroska with
# chapters at 0 s "Opening", 8 s without a title and 15 s "Ending". Debian's
# ffmpeg writes the audio, mkvmerge adds the chapters from an XML file.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact \
    -f lavfi -i "anullsrc=r=8000:cl=mono" -t 20 -c:a flac "$tmp/quiet.flac"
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

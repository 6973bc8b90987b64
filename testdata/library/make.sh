#!/bin/bash
# Writes a small music library for the library screen's end-to-end runs
# into the home folder HOME_DIR: HOME_DIR/Music with
#
#   Alpha/      FLAC, "Artist A", 2024, three tracks, cover.png a solid
#               #2080FF 300 × 300 picture
#   Bravo/      MP3, "Artist B", two tracks, cover.jpg from ffmpeg's testsrc
#   Charlie/    Ogg Vorbis, "Artist C", two discs of one and two tracks, no
#               cover; the second disc's first track has an empty title
#   clip.webm   a 2-second VP9 video from testsrc2
#
# and HOME_DIR/.config/user-dirs.dirs naming the folder as XDG_MUSIC_DIR, so
# a first run with HOME=HOME_DIR adds and scans it. Eight tracks in three
# albums. Sources: sox makes the 3-second tones, ffmpeg encodes and tags them.
# The output is not committed: tests make it at run time.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: make.sh HOME_DIR" >&2; exit 2; }
home=$1
music=$home/Music
mkdir -p "$music/Alpha" "$music/Bravo" "$music/Charlie" "$home/.config"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# tone FREQUENCY OUT.wav: 3 s of a sine at 44.1 kHz, stereo.
tone() { sox -n -r 44100 -c 2 -b 16 "$2" synth 3 sine "$1" vol 0.3; }

# track DIR FILE CODEC ARTIST ALBUM YEAR NUMBER DISC TITLE FREQUENCY
track() {
    tone "${10}" "$work/t.wav"
    ff -i "$work/t.wav" -c:a "$3" -metadata artist="$4" -metadata album_artist="$4" -metadata album="$5" \
        -metadata date="$6" -metadata track="$7" -metadata disc="$8" -metadata title="$9" "$music/$1/$2"
}

track Alpha "01 One.flac" flac "Artist A" Alpha 2024 1 1 "One" 330
track Alpha "02 Two.flac" flac "Artist A" Alpha 2024 2 1 "Two" 440
track Alpha "03 Three.flac" flac "Artist A" Alpha 2024 3 1 "Three" 550
ff -f lavfi -i "color=c=0x2080FF:s=300x300" -frames:v 1 "$music/Alpha/cover.png"

track Bravo "01 Four.mp3" libmp3lame "Artist B" Bravo 2023 1 1 "Four" 360
track Bravo "02 Five.mp3" libmp3lame "Artist B" Bravo 2023 2 1 "Five" 480
ff -f lavfi -i "testsrc=s=300x300" -frames:v 1 "$music/Bravo/cover.jpg"

track Charlie "1-01 Six.ogg" libvorbis "Artist C" Charlie 2022 1 1 "Six" 390
track Charlie "2-01 Seven.ogg" libvorbis "Artist C" Charlie 2022 1 2 "" 520
track Charlie "2-02 Eight.ogg" libvorbis "Artist C" Charlie 2022 2 2 "Eight" 610

ff -f lavfi -i "testsrc2=s=320x180:r=25:d=2" -c:v libvpx-vp9 -b:v 200k "$music/clip.webm"

printf 'XDG_MUSIC_DIR="$HOME/Music"\n' > "$home/.config/user-dirs.dirs"

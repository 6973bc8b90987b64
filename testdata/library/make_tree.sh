#!/bin/bash
# Writes a music library of about 300 short tagged tracks and four videos
# under OUT, and OUT/expected.json with what a scan of it must find:
#
#   Artist/Album/NN Title.ext   8 artists × 3 albums × 11 tracks; each album
#                               one format of mp3, flac, ogg (Vorbis), opus,
#                               m4a (AAC) and wav; every album but the second
#                               of each artist without an album artist; some
#                               with an embedded cover (mp3, flac, m4a), some with cover.jpg or
#                               folder.png, one artist with a cover.jpg above
#                               its albums
#   Compilations/Summer Hits    12 tracks by four artists, no album artist
#   Untagged/                   20 tracks without tags
#   Unreadable/                 a text file named .flac, zeros named .m4a
#   Videos/                     H.264 MP4 with and without sound, VP9 WebM,
#                               VP9 MKV
#
# Sources: sox makes the tones, ffmpeg encodes, tags (-metadata) and embeds
# the covers. The output is not committed: tests make it at run time.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: make_tree.sh OUT" >&2; exit 2; }
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Runs the command in the background, at most four at a time.
running=0
in_background() {
    if [ "$running" -ge 4 ]; then
        wait -n
        running=$((running - 1))
    fi
    "$@" &
    running=$((running + 1))
}

artists=("Aurora Lane" "Basalt" "Cedar Hollow" "Dune Theory" "Echo Park Trio" "Fjord" "Granite Sky" "Halcyon")
formats=(mp3 flac ogg opus m4a wav)
genres=(Rock Jazz Folk Electronic Ambient Pop)

# One tone per length, made once.
for len in 1 1.25 1.5; do
    sox -n -r 44100 -c 2 -b 16 "$work/tone$len.wav" synth "$len" sine 440 sine 660 vol 0.3
done

# Cover pictures: a JPEG and a PNG per colour.
picture() {  # colour file
    ff -f lavfi -i "color=c=$1:s=300x300:d=1" -frames:v 1 "$2"
}

tracks=0
with_art=0
albums_json=""

# One ffmpeg run writes many files: the inputs are the three tones and a
# cover, and each output names its tone, format, cover and tags.
inputs=(-i "$work/tone1.wav" -i "$work/tone1.25.wav" -i "$work/tone1.5.wav")
outputs=()

# Adds one output: tone index, output file, format, with cover (0/1), tag arguments...
output() {
    local tone=$1 file=$2 format=$3 cover=$4
    shift 4
    outputs+=(-map "$tone:a")
    [ "$cover" -eq 1 ] && outputs+=(-map 3:v -c:v copy -disposition:v attached_pic)
    case $format in
        mp3) outputs+=(-c:a libmp3lame -b:a 96k -id3v2_version 3) ;;
        flac) outputs+=(-c:a flac) ;;
        ogg) outputs+=(-c:a libvorbis -q:a 1) ;;
        opus) outputs+=(-c:a libopus -b:a 48k) ;;
        m4a) outputs+=(-c:a aac -b:a 64k) ;;
        wav) outputs+=(-c:a pcm_s16le) ;;
    esac
    outputs+=("$@" "$file")
}

# Writes the outputs added so far in the background, with the picture FILE
# as the cover input; given a COLOUR, the same job first makes FILE of it.
write_outputs() {  # file [colour]
    in_background write_with_cover "$@"
    outputs=()
}

write_with_cover() {  # file [colour]
    if [ $# -eq 2 ]; then
        picture "$2" "$1"
    fi
    ff "${inputs[@]}" -i "$1" "${outputs[@]}"
}

add_album_json() {  # artist album year tracks cover
    albums_json+="${albums_json:+, }[\"$1\", \"$2\", $3, $4, $5]"
}

album_no=0
for a in "${!artists[@]}"; do
    artist=${artists[$a]}
    # The fourth artist's albums share one cover.jpg above them.
    if [ "$a" -eq 3 ]; then
        mkdir -p "$out/$artist"
        in_background picture olive "$out/$artist/cover.jpg"
    fi
    for b in 0 1 2; do
        format=${formats[$((album_no % 6))]}
        album="Album $((b + 1)) of $artist"
        year=$((1990 + album_no))
        dir="$out/$artist/$album"
        mkdir -p "$dir"
        # Embedded covers where the format carries them, in every other
        # round of the six formats.
        embedded=0
        cover_input="$work/embedded$album_no.jpg"
        cover_colour="0x$(printf '%02x%02x%02x' $((album_no * 10)) 80 160)"
        if [ $((album_no / 6 % 2)) -eq 0 ] && [[ $format == mp3 || $format == flac || $format == m4a ]]; then
            embedded=1
        fi
        folder_art=0
        case $((album_no % 4)) in
            1) in_background picture "0x$(printf '%02x%02x%02x' 200 $((album_no * 10)) 40)" "$dir/cover.jpg"; folder_art=1 ;;
            2) in_background ff -f lavfi -i "color=c=teal:s=200x200:d=1" -frames:v 1 "$dir/folder.png"; folder_art=1 ;;
        esac
        [ "$a" -eq 3 ] && folder_art=1
        for n in $(seq 1 11); do
            title="Song $n of $album"
            track_artist=$artist
            tags=(-metadata "title=$title" -metadata "album=$album" -metadata "genre=${genres[$((a % 6))]}"
                -metadata "track=$n/11" -metadata "disc=1/1" -metadata "date=$year")
            if [ "$b" -eq 1 ]; then
                tags+=(-metadata "album_artist=$artist")
                [ $((n % 4)) -eq 0 ] && track_artist="$artist feat. Guest $n"
            fi
            tags+=(-metadata "artist=$track_artist")
            output $((n % 3)) "$dir/$(printf '%02d' "$n") Song $n.$format" "$format" "$embedded" "${tags[@]}"
            tracks=$((tracks + 1))
            [ "$embedded" -eq 1 ] || [ "$folder_art" -eq 1 ] && with_art=$((with_art + 1))
        done
        write_outputs "$cover_input" "$cover_colour"
        cover=0
        [ "$embedded" -eq 1 ] || [ "$folder_art" -eq 1 ] && cover=1
        add_album_json "$artist" "$album" "$year" 11 "$cover"
        album_no=$((album_no + 1))
    done
done

# A compilation: one album by four artists, no album artist.
dir="$out/Compilations/Summer Hits"
mkdir -p "$dir"
picture gold "$dir/Cover.JPG"
for n in $(seq 1 12); do
    format=${formats[$((n % 6))]}
    output 0 "$dir/$(printf '%02d' "$n") Hit $n.$format" "$format" 0 \
        -metadata "title=Hit $n" -metadata "artist=${artists[$((n % 4))]}" -metadata "album=Summer Hits" \
        -metadata "track=$n" -metadata "date=2005" -metadata "genre=Pop"
    tracks=$((tracks + 1))
    with_art=$((with_art + 1))
done
write_outputs "$dir/Cover.JPG"
add_album_json "Various Artists" "Summer Hits" 2005 12 1

# Untagged files: one album of the unknown artist.
mkdir -p "$out/Untagged"
for n in $(seq 1 20); do
    format=${formats[$((n % 6))]}
    output 1 "$out/Untagged/take $n.$format" "$format" 0 -map_metadata -1 \
        -fflags +bitexact -flags:a +bitexact
    tracks=$((tracks + 1))
done
write_outputs "$dir/Cover.JPG"
add_album_json "Unknown Artist" "Unknown Album" 0 20 0

# Two files no reader takes.
mkdir -p "$out/Unreadable"
printf 'These are liner notes, not audio.\n' >"$out/Unreadable/notes.flac"
head -c 4096 /dev/zero >"$out/Unreadable/silence.m4a"
tracks=$((tracks + 2))

# Four small videos.
mkdir -p "$out/Videos"
video=(-f lavfi -i "testsrc2=s=320x240:r=25:d=3")
sound=(-f lavfi -i "sine=frequency=330:duration=3")
in_background ff "${video[@]}" "${sound[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast -c:a aac -shortest \
    -metadata "title=Test Card" "$out/Videos/card.mp4"
in_background ff "${video[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast "$out/Videos/silent.mp4"
in_background ff "${video[@]}" "${sound[@]}" -c:v libvpx-vp9 -b:v 200k -deadline realtime -c:a libopus -shortest \
    "$out/Videos/clip.webm"
in_background ff "${video[@]}" -c:v libvpx-vp9 -b:v 200k -deadline realtime "$out/Videos/clip.mkv"

while [ "$running" -gt 0 ]; do
    wait -n
    running=$((running - 1))
done

files=$(find "$out" -type f ! -name expected.json | wc -l)
cat >"$out/expected.json" <<EOF
{"files": $files, "tracks": $tracks, "unreadable": 2, "playable": $((tracks - 2)),
 "albums": $((album_no + 2)), "artists": $((${#artists[@]} + 2)), "videos": 4, "art": $with_art,
 "album_list": [$albums_json]}
EOF

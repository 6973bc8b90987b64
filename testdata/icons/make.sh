#!/bin/sh
# Reference pictures of the built-in icons: rsvg-convert (Debian librsvg2-bin)
# renders the lucide-static SVGs that tools/icons/make_icons.py takes the path
# texts from, at 24 and 48 pixels, and the play icon filled at both sizes.
# The icon tests compare their masks with the alpha of these PNGs.
set -eu
cd "$(dirname "$0")"
version=1.87.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack "lucide-static@$version" >/dev/null 2>&1 && tar xzf "lucide-static-$version.tgz")

names="play pause skip-back skip-forward rewind fast-forward volume-2 volume-1 volume-x maximize minimize
folder-open captions audio-lines gauge x check chevron-right circle-alert settings-2 loader-circle film list
music disc mic-vocal list-music search list-plus plus shuffle repeat repeat-1 repeat-off library folder-plus
download upload trash-2 pencil arrow-up arrow-down chevron-left ellipsis folder info sparkles list-end
refresh-cw triangle-alert chevron-down activity grid-2x2 house heart history menu external-link tag"

number=0
for name in $names; do
  for size in 24 48; do
    rsvg-convert -w $size -h $size "$work/package/icons/$name.svg" -o "$(printf '%02d' $number)_${size}.png"
  done
  number=$((number + 1))
done
sed 's/fill="none"/fill="currentColor"/' "$work/package/icons/play.svg" > "$work/play-filled.svg"
for size in 24 48; do
  rsvg-convert -w $size -h $size "$work/play-filled.svg" -o "00_${size}_filled.png"
done

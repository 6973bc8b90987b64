#!/bin/sh
# slx-probe packets against ffprobe's packet lists of the Matroska fixtures:
# per track the same count and sizes in the same order, key flags alike.
set -u
probe=$1
dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
for media in "$dir"/*.mka "$dir"/*.mkv "$dir"/*.webm; do
  [ -e "$media" ] || continue
  ref="$media.packets.csv"
  # Track ids in order: the n-th track is ffprobe's stream n.
  "$probe" tracks "$media" | grep -o '"id": [0-9]*' | cut -d' ' -f2 >"$tmp/ids"
  "$probe" packets "$media" >"$tmp/ours" || { echo "FAIL $media: packets"; failures=$((failures + 1)); continue; }
  stream=0
  while read -r id; do
    awk -F, -v id="$id" '$1 == id { print $4 "," $5 }' "$tmp/ours" >"$tmp/a"
    awk -F, -v s="$stream" '$1 == s { print $3 "," (substr($4, 1, 1) == "K" ? 1 : 0) }' "$ref" >"$tmp/b"
    if ! cmp -s "$tmp/a" "$tmp/b"; then
      echo "FAIL $media: track $id differs from ffprobe's stream $stream"
      failures=$((failures + 1))
    fi
    stream=$((stream + 1))
  done <"$tmp/ids"
done
[ "$failures" = 0 ] && echo "matroska probe tests passed"
exit "$failures"

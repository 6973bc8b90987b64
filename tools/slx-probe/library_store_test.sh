#!/bin/sh
# The library's stores survive being killed at any moment: rounds of
# library-churn on one data folder, each killed with SIGKILL after 1-300 ms,
# leave stores that library-check reads whole, with every cover the index
# names stored and no empty item file. Temporary files may stay behind.
# SLX_FULL_SWEEPS=1 runs 200 kills instead of 25.
set -u
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
data="$tmp/data"
kills=25
[ -n "${SLX_FULL_SWEEPS:-}" ] && kills=200
failures=0

i=1
while [ "$i" -le "$kills" ]; do
  delay_ms=$(( (i * 7919 + 13) % 300 + 1 ))
  "$probe" library-churn --data-dir "$data" --seed "$i" &
  pid=$!
  sleep "$(printf '0.%03d' "$delay_ms")"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  "$probe" library-check --data-dir "$data" >"$tmp/check" 2>"$tmp/err"
  status=$?
  if [ "$status" != 0 ] || ! grep -qF '"thumbnails_missing": 0}' "$tmp/check"; then
    echo "FAIL kill $i after ${delay_ms} ms: status $status: $(cat "$tmp/check" "$tmp/err")"
    failures=$((failures + 1))
  fi
  empty=$(find "$data" -name '*.bin' -size 0 2>/dev/null)
  if [ -n "$empty" ]; then
    echo "FAIL kill $i: empty items: $empty"
    failures=$((failures + 1))
  fi
  i=$((i + 1))
done

# The churn's library reads back with every count.
"$probe" library-churn --data-dir "$data" --seed 99 --rounds 3 || failures=$((failures + 1))
"$probe" library-check --data-dir "$data" >"$tmp/check" || failures=$((failures + 1))
grep -q '"stores": {"index": "ok", "videos": "absent", "playlists": "ok", "favorites": "ok", "history": "ok"}' "$tmp/check" || { echo "FAIL final check: $(cat "$tmp/check")"; failures=$((failures + 1)); }

# A damaged index is reported with the reader's text and status 1.
printf 'SLXL\011' >"$data/library%2findex.bin"
"$probe" library-check --data-dir "$data" >"$tmp/check"
status=$?
if [ "$status" != 1 ] || ! grep -qF '{"stores": {"index": "not a library index",' "$tmp/check"; then
  echo "FAIL damaged index: status $status: $(cat "$tmp/check")"
  failures=$((failures + 1))
fi
empty_dir="$tmp/empty"
"$probe" library-check --data-dir "$empty_dir" >"$tmp/check" || failures=$((failures + 1))
grep -qxF '{"stores": {"index": "absent", "videos": "absent", "playlists": "absent", "favorites": "absent", "history": "absent"}, "counts": {"tracks": 0, "albums": 0, "artists": 0, "folder_art": 0, "videos": 0, "playlists": 0, "playlist_items": 0, "playlist_items_resolved": 0, "favorites": 0, "history": 0}, "thumbnails_missing": 0}' "$tmp/check" ||
  { echo "FAIL absent: $(cat "$tmp/check")"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "library stores: $kills kills survived"
[ "$failures" = 0 ]

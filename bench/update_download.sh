#!/bin/sh
# Times `solvane-testkey --update-now` installing a 256 MiB AppImage over a
# local HTTPS server, five runs under `command time -v`, and prints the wall
# time and peak resident memory of each. The download streams through one
# buffer, so memory should not grow with the file.
#   bench/update_download.sh [BUILD]   (default build/bench, a Release build)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/bench}
solvane=$(realpath "$build/solvane-testkey")
work=$(mktemp -d)
chmod 755 "$work"
www=$work/www
keys=$here/testdata/update
mkdir "$www" "$work/home"
export HOME="$work/home"
. "$here/src/desktop/update_server.sh"
head -c 268435456 /dev/urandom > "$www/Solvane.AppImage"
publish
manifest 9.0.0

mkdir -p "$work/t/AppDir/usr/bin"
cp "$solvane" "$work/t/AppDir/usr/bin/solvane"
echo "run  wall_s  peak_rss_kib  (256 MiB AppImage over local HTTPS)"
for run in 1 2 3 4 5; do
    printf 'old\n' > "$work/t/Solvane.AppImage"
    APPDIR="$work/t/AppDir" APPIMAGE="$work/t/Solvane.AppImage" command time -v -o "$work/time" \
        "$work/t/AppDir/usr/bin/solvane" --update-now --update-manifest "$base/m.json" > /dev/null
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    echo "$run    $wall    $rss"
done

# Measured (Release build, a shared 8-helper machine under load, ten runs):
# wall time 1.89 to 2.92 s, peak resident memory 20,076 to 20,524 KiB for the
# 256 MiB file. The program alone (--version) peaks at about 17,300 KiB, so
# the download adds about 3 MiB whatever the file's size. While libavcodec
# was linked in (about 100 libraries mapped at start), the same runs peaked
# at 33,184 to 33,692 KiB and --version at 31,000 KiB.

#!/bin/sh
# Every line and status of `solvane-testkey --update-now` against a local
# HTTPS server, with manifests and files signed here by the tests' key.
#   update_now_test.sh SOLVANE_TESTKEY TESTDATA_UPDATE_DIR
set -u
solvane=$(realpath "$1")
keys=$(realpath "$2")
work=$(mktemp -d)
chmod 755 "$work"
www=$work/www
mkdir "$www" "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
unset SLX_UPDATE_MANIFEST_URL APPIMAGE APPDIR FLATPAK_ID
. "$(dirname "$0")/update_server.sh"
gpg $quiet --quick-gen-key "foreign <foreign@solvane.invalid>" ed25519 sign 0 2>/dev/null
head -c 300000 /dev/urandom > "$www/Solvane.AppImage"
publish
cp "$www/Solvane.AppImage" "$www/other.AppImage"
printf 'x' >> "$www/other.AppImage"
sign "$www/other.AppImage"

# run_case NAME STATUS EXPECTED_STDOUT EXPECTED_STDERR [environment...]: one run of --update-now
run_case() {
    name=$1
    status=$2
    expected_out=$3
    expected_err=$4
    shift 4
    env "$@" "$program" --update-now --update-manifest "$base/m.json" > "$work/out" 2> "$work/err"
    got=$?
    [ "$got" = "$status" ] || fail "$name: status $got, expected $status ($(cat "$work/err"))"
    [ "$(cat "$work/out")" = "$expected_out" ] || fail "$name: stdout '$(cat "$work/out")', expected '$expected_out'"
    [ "$(cat "$work/err")" = "$expected_err" ] || fail "$name: stderr '$(cat "$work/err")', expected '$expected_err'"
}

program=$solvane
head_plain="solvane 1.0.0-rc9.1 (other), manifest $base/m.json"
manifest 1.0.0-rc9.1
run_case "same version" 10 "$head_plain
up to date (latest is 1.0.0-rc9.1)" ""
manifest 1.0.0-rc9
run_case "older version" 10 "$head_plain
up to date (latest is 1.0.0-rc9)" ""
manifest 1.0.1
run_case "plain copy" 11 "$head_plain
1.0.1 is available. Download the new version from the Solvane site." ""

# A fake AppDir with the program inside and the AppImage beside it.
T=$work/t
mkdir -p "$T/AppDir/usr/bin"
cp "$solvane" "$T/AppDir/usr/bin/solvane"
program=$T/AppDir/usr/bin/solvane
appimage() {
    rm -rf "$T/Solvane.AppImage" "$T/real.AppImage"
    printf 'old program\n' > "$T/Solvane.AppImage"
    chmod 755 "$T/Solvane.AppImage"
}
in_appdir="APPDIR=$T/AppDir APPIMAGE=$T/Solvane.AppImage"
head_appimage="solvane 1.0.0-rc9.1 (AppImage), manifest $base/m.json"

appimage
manifest 1.0.1
env $in_appdir "$program" --update-now --update-manifest "$base/m.json" > "$work/out" 2> "$work/err"
got=$?
[ "$got" = 0 ] || fail "AppImage install: status $got ($(cat "$work/err"))"
[ "$(head -n 2 "$work/out")" = "$head_appimage
1.0.1 is available: downloading Solvane.AppImage" ] || fail "AppImage install: head $(head -n 2 "$work/out")"
[ "$(tail -n 1 "$work/out")" = "installed and verified (Restart { exe: \"$T/Solvane.AppImage\" }); it runs from the next start" ] ||
    fail "AppImage install: last line $(tail -n 1 "$work/out")"
sed -n '3,$p' "$work/out" | sed '$d' | grep -qv '^  [0-9]* / [0-9]* bytes$' && fail "AppImage install: not a progress line"
grep -q "^  $size / $size bytes$" "$work/out" || fail "AppImage install: no final progress line"
cmp -s "$T/Solvane.AppImage" "$www/Solvane.AppImage" || fail "AppImage install: file not replaced"
[ "$(stat -c %a "$T/Solvane.AppImage")" = 755 ] || fail "AppImage install: mode $(stat -c %a "$T/Solvane.AppImage")"
[ "$(ls -A "$T")" = "AppDir
Solvane.AppImage" ] || fail "AppImage install: left $(ls -A "$T")"

# A symbolic link is replaced by the new file; its old target stays.
appimage
mv "$T/Solvane.AppImage" "$T/real.AppImage"
ln -s real.AppImage "$T/Solvane.AppImage"
env $in_appdir "$program" --update-now --update-manifest "$base/m.json" > /dev/null 2> "$work/err" ||
    fail "AppImage link: $(cat "$work/err")"
[ -L "$T/Solvane.AppImage" ] && fail "AppImage link: still a link"
cmp -s "$T/Solvane.AppImage" "$www/Solvane.AppImage" || fail "AppImage link: file not replaced"
[ "$(cat "$T/real.AppImage")" = "old program" ] || fail "AppImage link: the old target changed"

# refused NAME STDERR: the AppImage untouched and nothing left beside it
refused() {
    appimage
    env $in_appdir "$program" --update-now --update-manifest "${manifest_url:-$base/m.json}" > "$work/out" 2> "$work/err"
    got=$?
    [ "$got" = 1 ] || fail "$1: status $got"
    case $2 in
    *'*') case $(cat "$work/err") in $2) ;; *) fail "$1: stderr '$(cat "$work/err")'" ;; esac ;;
    *) [ "$(cat "$work/err")" = "$2" ] || fail "$1: stderr '$(cat "$work/err")', expected '$2'" ;;
    esac
    [ "$(cat "$T/Solvane.AppImage")" = "old program" ] || fail "$1: the AppImage changed"
    [ "$(ls -A "$T")" = "AppDir
Solvane.AppImage" ] || fail "$1: left $(ls -A "$T")"
}
not_checked="solvane: could not check for updates:"
not_installed="solvane: the update was not installed:"

manifest 1.0.1
sed -i 's/today/todaz/' "$www/m.json"
refused "manifest changed after signing" "$not_checked the signature does not match the file; nothing was changed"
manifest 1.0.1
sign "$www/m.json" -u foreign@solvane.invalid
refused "manifest signed by another key" "$not_checked the signature was not made by the release key; nothing was changed"
manifest 1.0.1
sign "$www/m.json" --faked-system-time "20200101T010000!" -u "$expired!"
refused "manifest signed by the expired subkey" \
    "$not_checked the signature is outside the release key's validity; nothing was changed"
manifest 1.0.1 "" "" "" "" "" 0000000000000000000000000000000000000000
refused "another fingerprint" \
    "$not_checked the update is signed by a key this version does not trust; download Solvane again from its site to be safe"
manifest 1.0.1 "" "" "" 0000000000000000000000000000000000000000000000000000000000000000
refused "another digest" "$not_installed the download is damaged (its SHA-256 differs from the published one); nothing was changed"
manifest 1.0.1 "" "" $((size + 10))
refused "file cut short" "$not_installed the download is damaged ($size bytes instead of $((size + 10))); nothing was changed"
manifest 1.0.1 "" "" "" "" "$base/other.AppImage.asc"
refused "signature over other bytes" "$not_installed the signature does not match the file; nothing was changed"
manifest 1.0.1 "" "http://127.0.0.1/Solvane.AppImage"
refused "plain http" "$not_installed refusing to fetch http://127.0.0.1/Solvane.AppImage: only https:// is allowed"
manifest 1.0.1 ".."
refused "entry named .." "$not_checked the update information is not valid (\`..\` is not a file name); try again later"
manifest_url="https://127.0.0.1:1/m.json" refused "unreachable server" "$not_checked cannot reach https://127.0.0.1:1/m.json: *"

# A folder the program cannot write to: refused before the file is fetched.
if command -v setpriv > /dev/null; then
    manifest 1.0.1
    appimage
    chmod 555 "$T"
    setpriv --reuid=65534 --regid=65534 --clear-groups env $in_appdir SLX_TEST_CA_FILE="$SLX_TEST_CA_FILE" \
        "$program" --update-now --update-manifest "$base/m.json" > "$work/out" 2> "$work/err"
    got=$?
    [ "$got" = 1 ] || fail "read-only folder: status $got"
    [ "$(cat "$work/err")" = "$not_installed Solvane cannot replace itself in $T (no permission); run the installer again, or move the app somewhere you can write" ] ||
        fail "read-only folder: $(cat "$work/err")"
    chmod 755 "$T"
fi

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all update-now cases passed"

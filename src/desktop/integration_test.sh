#!/bin/sh
# `solvane-testkey --integration` in a fake AppDir with a temporary HOME:
# the kind line, each action's line and exit status, and an entry that
# desktop-file-validate accepts for an AppImage path with awkward characters.
#   integration_test.sh SOLVANE_TESTKEY
set -u
solvane=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
mkdir "$work/home" "$work/bin"
export HOME="$work/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME SLX_UPDATE_MANIFEST_URL APPIMAGE APPDIR FLATPAK_ID
# The desktop folders of the machine are never read.
mkdir "$work/system-data" "$work/system-config"
export XDG_DATA_DIRS="$work/system-data" XDG_CONFIG_DIRS="$work/system-config"
# The desktop's cache tools are not this test's business.
PATH="$work/bin:$PATH"
for tool in update-desktop-database gtk-update-icon-cache; do
    printf '#!/bin/sh\n' > "$work/bin/$tool"
    chmod 755 "$work/bin/$tool"
done

T="$work/100% \"a\\b\" \$x"
mkdir -p "$T/AppDir/usr/bin"
cp "$solvane" "$T/AppDir/usr/bin/solvane"
printf '#!/bin/sh\n' > "$T/Solvane.AppImage"
chmod 755 "$T/Solvane.AppImage"

# run_case NAME STATUS EXPECTED_OUTPUT ACTION [appimage]
run_case() {
    name=$1 status=$2 expected=$3 action=$4
    if [ "${5:-}" = appimage ]; then
        APPDIR="$T/AppDir" APPIMAGE="$T/Solvane.AppImage" "$T/AppDir/usr/bin/solvane" --integration "$action" \
            > "$work/out" 2> "$work/err"
    else
        "$T/AppDir/usr/bin/solvane" --integration "$action" > "$work/out" 2> "$work/err"
    fi
    got=$?
    [ "$got" = "$status" ] || fail "$name: status $got, stderr $(cat "$work/err")"
    [ "$(cat "$work/out")" = "$expected" ] || fail "$name: printed $(cat "$work/out")"
}
entry=$HOME/.local/share/applications/org.solvane.Solvane.desktop

run_case "status before" 10 "AppImage installation
not in the app menu" status appimage
run_case "add" 0 "AppImage installation
added to the app menu" add appimage
desktop-file-validate "$entry" || fail "the entry does not validate"
for size in 16 32 48 64 128 256; do
    [ -s "$HOME/.local/share/icons/hicolor/${size}x${size}/apps/org.solvane.Solvane.png" ] || fail "no $size icon"
done
run_case "status after" 0 "AppImage installation
in the app menu" status appimage
run_case "remove" 0 "AppImage installation
removed from the app menu" remove appimage
[ -e "$entry" ] && fail "the entry stays after remove"
run_case "remove when absent" 0 "AppImage installation
removed from the app menu" remove appimage
run_case "plain copy" 11 "other installation
not applicable here" status
run_case "plain copy add" 11 "other installation" add
[ "$(cat "$work/err")" = "solvane: this installation has no app-menu entry to change" ] ||
    fail "plain copy add: $(cat "$work/err")"

[ "$failures" = 0 ] || exit 1
echo "all integration cases passed"

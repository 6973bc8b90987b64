#!/bin/sh
# The update through the window: solvane-testkey run as an AppImage (a fake
# AppDir) under SDL's dummy driver, whose automatic check finds 1.0.1 on a
# local HTTPS server. Left alone, the offer opens by itself. Enter on
# "Update now" and later on "Restart now" installs the update, closes the
# window with the usual status, and starts the new AppImage only once the
# old process has let go of the instance lock (held a second longer by
# slow_lock_release.c, so that starting too early shows every time).
#   update_window_test.sh SOLVANE_TESTKEY TESTDATA_UPDATE_DIR
set -u
solvane=$(realpath "$1")
keys=$(realpath "$2")
work=$(mktemp -d)
www=$work/www
mkdir "$www"
. "$(dirname "$0")/update_server.sh"

# Each run's HOME, data folder and what the new version recorded.
R=$work/run
# The new version: takes the instance lock without waiting, then records
# whether it got it, the AppImage variables it was given and its arguments.
cat > "$www/Solvane.AppImage" <<EOF
#!/bin/sh
exec 9>>"$R/data/instance.lock"
if flock -n 9; then lock=free; else lock=held; fi
{
    echo "lock \$lock"
    echo "APPDIR=\${APPDIR-unset} APPIMAGE=\${APPIMAGE-unset}"
    printf '%s\n' "\$@"
} > "$R/new.tmp"
mv "$R/new.tmp" "$R/new-version"
EOF
publish
manifest 1.0.1

# The lock's release held back a little, so that starting the new version
# before it shows.
cc -shared -fPIC -o "$work/slow_lock_release.so" "$(dirname "$0")/slow_lock_release.c" -ldl ||
    { echo "cannot build the preloaded library"; exit 1; }

T=$work/t
mkdir -p "$T/AppDir/usr/bin"
cp "$solvane" "$T/AppDir/usr/bin/solvane"

# run EXIT_AFTER [ARGUMENTS...]: one scripted run of the AppImage with a
# fresh HOME and a data folder that asks for the automatic check and has
# answered the app-menu and default-player questions; sets `status` and
# `arguments` (one a line).
run() {
    exit_after=$1
    shift
    rm -rf "$R"
    mkdir -p "$R/home" "$R/data"
    chmod 700 "$R/data"
    printf 'slx-app-settings 1\nauto_check=1\nintegration=never\ndefault_player=never\n' > "$R/data/settings%2fapp.bin"
    printf 'old program\n' > "$T/Solvane.AppImage"
    chmod 755 "$T/Solvane.AppImage"
    set -- --no-audio --data-dir "$R/data" --app-services --update-manifest "$base/m.json" \
        --report "$R/report.json" --exit-after "$exit_after" "$@"
    arguments=$(printf '%s\n' "$@")
    # The media controls take the instance lock; they find no bus to serve on.
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u SLX_NO_OFFERS -u ARGV0 -u OWD \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" HOME="$R/home" SDL_VIDEODRIVER=dummy APPDIR="$T/AppDir" APPIMAGE="$T/Solvane.AppImage" \
        LD_PRELOAD="$work/slow_lock_release.so" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        "$T/AppDir/usr/bin/solvane" "$@" > "$R/out" 2> "$R/err"
    status=$?
}

dialog_line() { grep '^  "dialog": ' "$R/report.json" 2>/dev/null; }

# The offer by itself: the check may take a while on a busy machine, so
# shorter runs are tried first.
for wait in 3 6 12; do
    run "$wait"
    [ "$(dialog_line)" = '  "dialog": "Solvane 1.0.1 is available",' ] && break
    echo "no offer after $wait s; trying a longer run"
done
[ "$status" = 0 ] || fail "offer: status $status ($(cat "$R/err"))"
[ "$(dialog_line)" = '  "dialog": "Solvane 1.0.1 is available",' ] || fail "offer: report says $(dialog_line)"
[ "$(cat "$T/Solvane.AppImage")" = "old program" ] || fail "offer: the AppImage changed without a press"
[ -e "$R/new-version" ] && fail "offer: a new version started"

# Enter on the offer's "Update now", then on "Restart now" once installed;
# an Enter that comes before the offer or the install is tried again later.
for step in 3 6 12; do
    run $((step * 2 + 10)) --press "$step:enter" --press "$((step * 2)):enter"
    for _ in $(seq 100); do [ -e "$R/new-version" ] && break; sleep 0.2; done
    [ -e "$R/new-version" ] && break
    echo "no restart with presses at $step and $((step * 2)) s; trying later presses"
done
[ "$status" = 0 ] || fail "restart: status $status ($(cat "$R/err"))"
[ -s "$R/report.json" ] || fail "restart: no report"
cmp -s "$T/Solvane.AppImage" "$www/Solvane.AppImage" || fail "restart: the AppImage was not replaced"
[ "$(ls -A "$T")" = "AppDir
Solvane.AppImage" ] || fail "restart: left $(ls -A "$T")"
if [ -e "$R/new-version" ]; then
    [ "$(cat "$R/new-version")" = "lock free
APPDIR=unset APPIMAGE=unset
$arguments" ] || fail "restart: the new version recorded $(cat "$R/new-version")"
else
    fail "restart: the new version never started ($(cat "$R/err"))"
fi

[ "$failures" = 0 ] || exit 1
echo "all update window cases passed"

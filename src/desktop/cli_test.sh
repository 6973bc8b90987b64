#!/bin/sh
# Runs the program with argument lists that must fail or answer at once, and
# checks standard error and the exit status of each.
# Usage: cli_test.sh SOLVANE HELP_GOLDEN
set -u
solvane=$1
golden=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# One case per line: status | standard error | arguments (split at spaces).
while IFS='|' read -r status message args; do
  [ -z "$status" ] && continue
  # shellcheck disable=SC2086
  "$solvane" $args >"$work/out" 2>"$work/err" </dev/null
  got=$?
  [ "$got" = "$status" ] || fail "$args: status $got, expected $status"
  [ "$(cat "$work/err")" = "$message" ] || fail "$args: stderr '$(cat "$work/err")', expected '$message'"
  [ "$status" = 2 ] && [ -s "$work/out" ] && fail "$args: printed on standard output"
done <<'TABLE'
2|solvane: --window: size out of range|--window 159x600
2|solvane: --window: size out of range|--window 100x10
2|solvane: --window: size out of range|--window=16385x600
2|solvane: --window: bad width|--window abcx600x
2|solvane: --window: bad width|--window x600
2|solvane: --window: bad width|--window 99999999999x1
2|solvane: --window: bad height|--window 800x
2|solvane: --window: bad height|--window 800x-1
2|solvane: --window needs WxH, for example 1280x720|--window 800
2|solvane: --window needs WxH|--window
2|solvane: --press needs SEC:KEY, for example 2:b|--press 2b
2|solvane: --press: bad time|--press x:b
2|solvane: --press needs SEC:KEY|--press
2|solvane: --exit-after needs seconds|--exit-after
2|solvane: --exit-after: not a number|--exit-after 2.5s
2|solvane: --exit-after: not a number|--exit-after=
2|solvane: --screenshot-after: not a number|--screenshot-after 1,5
2|solvane: --integration needs add, remove or status|--integration foo
2|solvane: --integration needs add, remove or status|--integration
2|solvane: --data-dir needs a directory|--data-dir
2|solvane: --update-manifest needs a URL or a path|--update-manifest
2|solvane: --screenshot needs a file name|--screenshot
2|solvane: --report needs a file name|--report
2|solvane: unknown option --foo (try --help)|--foo=bar
2|solvane: unknown option -v (try --help)|-v
2|solvane: unknown option -h=1 (try --help)|-h=1
2|solvane: unknown option --Help (try --help)|--Help
2|solvane: unknown option --bogus (try --help)|--help --bogus
2|solvane: unknown option --bogus (try --help)|--window 800x600 --bogus
0||--version
0||-V --fullscreen=no
1|solvane: updates and the app-menu entry are not part of this build|--update-now
1|solvane: updates and the app-menu entry are not part of this build|--integration status
TABLE

# The help text, byte for byte, also when --version comes first.
for args in "--help" "-h" "--version --help" "--help=1 --paused"; do
  # shellcheck disable=SC2086
  "$solvane" $args >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 0 ] || fail "$args: status $status"
  cmp -s "$work/out" "$golden" || fail "$args: help text differs from $golden"
  [ -s "$work/err" ] && fail "$args: printed on standard error"
done

"$solvane" --version >"$work/out" 2>&1
[ "$(cat "$work/out")" = "solvane 1.0.0-rc9.1" ] || fail "--version printed '$(cat "$work/out")'"

# Without a display the plain run ends with status 1 and the window system's
# reason.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$solvane" --data-dir "$work/data" -- -x.mp4 \
  >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "plain run: status $status"
case "$(cat "$work/err")" in
  "solvane: cannot open a window: "?*) ;;
  *) fail "plain run: stderr '$(cat "$work/err")'" ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line cases passed"

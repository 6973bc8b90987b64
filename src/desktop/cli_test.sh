#!/bin/sh
# Runs the program with argument lists that must fail or answer at once, and
# checks standard error and the exit status of each, and the plain run
# without a display.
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

# The argument cases themselves are unit tests (CliRun in cli_test.cpp); here
# one of each kind checks what the program itself prints and answers.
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
2|solvane: unknown option --foo (try --help)|--foo=bar
1|solvane: could not check for updates: /nonexistent/m.json: No such file or directory|--update-now --update-manifest /nonexistent/m.json
TABLE

# The help text, byte for byte.
"$solvane" --help >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] || fail "--help: status $status"
cmp -s "$work/out" "$golden" || fail "--help: help text differs from $golden"
[ -s "$work/err" ] && fail "--help: printed on standard error"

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

# Libraries needed only by an update check or by a file are opened when one
# comes, not mapped into every run (the loader's own log says what it mapped).
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader" \
  "$solvane" --data-dir "$work/data" >/dev/null 2>&1
for library in libcurl libavcodec; do
  grep -q "file=$library" "$work"/loader.* && fail "plain run: loaded $library"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line cases passed"

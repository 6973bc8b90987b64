#!/bin/sh
# Runs the program headless, under Xvfb and under SDL's dummy driver: it opens
# its window at the size asked for, closes on SIGTERM with status 0, stores
# the window geometry and leaves the stored library folders as they were.
# HOME is the temporary folder, so a first run never walks the machine's own
# music folder. (cli_test.sh checks the run without any display.)
# Usage: run_test.sh SOLVANE
set -u
solvane=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# One headless run; $1 names it, the rest is the command that wraps the program.
headless_run() {
  name=$1
  shift
  data="$work/$name"
  mkdir -p "$data" "$work/existing"
  printf '/no/such/folder\n%s' "$work/existing" >"$data/desktop%2froots.bin"
  cp "$data/desktop%2froots.bin" "$work/roots.before"
  "$@" timeout --preserve-status -s TERM 5 "$solvane" --no-media-keys --data-dir "$data" --window 800x600 \
    >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 0 ] || fail "$name: status $status, stderr: $(cat "$work/err")"
  [ "$(cat "$data/desktop%2fwindow.bin" 2>/dev/null)" = "800 600 0" ] ||
    fail "$name: desktop/window holds '$(cat "$data/desktop%2fwindow.bin" 2>/dev/null)'"
  cmp -s "$data/desktop%2froots.bin" "$work/roots.before" || fail "$name: desktop/roots changed"
  [ -e "$data/instance.lock" ] && fail "$name: --no-media-keys took the instance lock"
}

if command -v Xvfb >/dev/null; then
  headless_run xvfb env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_CONFIG_HOME HOME="$work" \
    sh "$(dirname "$0")/private_xvfb.sh" 1920x1080x24
else
  fail "Xvfb is missing (scripts/setup installs it)"
fi
headless_run dummy env -u XDG_CONFIG_HOME HOME="$work" SDL_VIDEODRIVER=dummy

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all headless runs passed"

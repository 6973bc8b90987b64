#!/bin/sh
# Runs a command on a virtual X server of its own, the way xvfb-run -a does,
# but without its race: Xvfb picks a free display number itself and writes it
# once it accepts connections (-displayfd), so entries that start their
# servers side by side never pick the same number. The server accepts any
# display number's entry of its cookie file; the client's entry is written
# once the number is known. -noreset: by default the server resets when its
# last client leaves, and a program connecting during the reset is dropped
# at once, as a test that kills one run and starts the next sees.
# Usage: private_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -u
screen=$1
shift
dir=$(mktemp -d)
server=
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server"; fi; rm -rf "$dir"' EXIT
trap 'exit 143' HUP INT TERM
cookie=$(mcookie)
touch "$dir/server" "$dir/client"
xauth -q -f "$dir/server" add :0 . "$cookie"
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$dir/server" 3>"$dir/display" 2>"$dir/log" &
server=$!
if ! read -r number <"$dir/display"; then
  echo "private_xvfb.sh: Xvfb did not start: $(cat "$dir/log")" >&2
  exit 1
fi
xauth -q -f "$dir/client" add ":$number" . "$cookie"
DISPLAY=:$number XAUTHORITY=$dir/client "$@"

#!/bin/sh
# slx-probe play end to end; the checks are in play_test.py beside it.
# usage: play_test.sh SLX_PROBE TESTDATA/play
exec python3 "$(dirname "$0")/play_test.py" "$@"

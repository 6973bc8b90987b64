#!/bin/sh
# Fixtures of the session's tests (Debian ffmpeg).
#   seek-48k.flac  1.5 s of a 440 Hz sine, 48 kHz stereo, for sample-exact seeking
# trimmed.sh writes trimmed-decode.txt, the references of the gapless fixtures.
set -eu
cd "$(dirname "$0")"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1.5" \
  -ac 2 -sample_fmt s16 -c:a flac seek-48k.flac

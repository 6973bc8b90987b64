#!/bin/sh
# Makes the WAV fixtures of this folder with Debian's ffmpeg. Run from anywhere.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# 0.1 s of a 440 Hz sine, mono 8 kHz 16-bit.
ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.1" -c:a pcm_s16le sine-s16.wav

#!/bin/sh
# Makes the audio DSP references with Debian's sox and ffmpeg. Run from anywhere.
#
# loudness.txt: integrated loudness (LUFS) that ffmpeg's ebur128 filter
#   measures for signals the tests regenerate themselves (src/testing/signals.hpp):
#   sine997: sox's 10 s full-scale 997 Hz sine, 48 kHz stereo;
#   pink: 10 s of the deterministic pink noise, seeds 12345 (left) and 54321
#   (right), 48 kHz stereo, as 32-bit floats.
# tone.wav: 0.6 s of a half-scale 997 Hz sine, 48 kHz mono 16-bit, for
#   `slx-probe loudness`; tone.wav.loudness.txt: what ebur128 reads from it,
#   as dual mono since the meter counts a mono signal as if on two channels
#   (integrated to three decimals, the peaks as its summary prints them).
# sweep-48k-sox.f32: sox's 48 kHz resampling (raw mono 32-bit float) of a
#   0.5 s exponential sweep from 20 Hz to 18 kHz at 44.1 kHz, amplitude 0.5,
#   the same formula as in resample_test.cpp.
set -eu
cd "$(dirname "$0")"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# integrated FILE [OPTIONS]: the last integrated value that ebur128 (with
# the given options) reports, to three decimals.
integrated() {
    ff -i "$1" -af "ebur128=metadata=1${2:+:$2},ametadata=mode=print:key=lavfi.r128.I:file=$tmp/meta.txt" -f null -
    sed -n 's/^lavfi\.r128\.I=//p' "$tmp/meta.txt" | tail -n 1
}

sox -n -r 48000 -c 2 -e floating-point -b 32 "$tmp/sine.wav" synth 10 sine 997

pink() {
    echo "st(0,mod(if(ld(0),ld(0),$1)*16807,2147483647));st(1,2*ld(0)/2147483647-1);\
st(2,0.99765*ld(2)+ld(1)*0.0990460);st(3,0.96300*ld(3)+ld(1)*0.2965164);\
st(4,0.57000*ld(4)+ld(1)*1.0526913);(ld(2)+ld(3)+ld(4)+ld(1)*0.1848)*0.1"
}
ff -f lavfi -i "aevalsrc=exprs='$(pink 12345)|$(pink 54321)':s=48000:d=10" -c:a pcm_f32le "$tmp/pink.wav"

{
    echo "# name integrated_lufs (ffmpeg ebur128)"
    echo "sine997 $(integrated "$tmp/sine.wav")"
    echo "pink $(integrated "$tmp/pink.wav")"
} > loudness.txt

ff -f lavfi -i "aevalsrc=exprs='0.5*sin(2*PI*997*n/48000)':s=48000:d=0.6" -c:a pcm_s16le tone.wav
ffmpeg -nostdin -hide_banner -nostats -i tone.wav -af ebur128=peak=true+sample:dualmono=true -f null - 2>"$tmp/summary.txt"
peak() { sed -n "/$1 peak:/{n;s/^ *Peak: *\([-0-9.]*\) dBFS/\1/p}" "$tmp/summary.txt"; }
echo "integrated_lufs=$(integrated tone.wav dualmono=true) true_peak_dbtp=$(peak True)" \
    "sample_peak_dbfs=$(peak Sample)" > tone.wav.loudness.txt

sweep="0.5*sin(2*PI*20*0.5/log(18000/20)*(exp(n/44100/0.5*log(18000/20))-1))"
ff -f lavfi -i "aevalsrc=exprs='$sweep':s=44100:d=0.5" -f f32le "$tmp/sweep.f32"
sox -t f32 -r 44100 -c 1 "$tmp/sweep.f32" -t f32 -r 48000 sweep-48k-sox.f32

#!/bin/sh
# Tiny AV1 streams in IVF and the per-frame md5 of their decoded pictures.
# Monochrome references are taken after conversion to 4:2:0, which fills the
# chroma planes with the neutral value, as the decoder does.
set -eu
cd "$(dirname "$0")"
q="-hide_banner -loglevel error -y"
enc() { # name size pix_fmt
  ffmpeg $q -f lavfi -i "testsrc=size=$2:rate=10" -frames:v 4 -c:v libaom-av1 -cpu-used 8 -pix_fmt "$3" "$1.ivf"
}
ref() { # name [output pix_fmt]
  ffmpeg $q -i "$1.ivf" ${2:+-pix_fmt $2} -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}' > "$1.md5"
}
enc yuv420p8 64x64 yuv420p
enc yuv420p10 64x64 yuv420p10le
enc mono8 65x49 gray
enc mono10 65x49 gray10le
ref yuv420p8
ref yuv420p10
ref mono8 yuv420p
ref mono10 yuv420p10le

#!/bin/sh
# Small H.264 streams made with libx264 and, for each, NAME.frames.csv: one
# line per decoded picture, pts_us,width,height,md5 (the md5 of
# `ffmpeg -f framemd5`), made the same way as testdata/av1/make.sh.
set -eu
cd "$(dirname "$0")"
q="-hide_banner -loglevel error -y"
src="testsrc2=size=176x144:rate=25"
enc() { # name source frames options...
  name=$1; source=$2; n=$3; shift 3
  ffmpeg $q -f lavfi -i "$source" -frames:v "$n" -c:v libx264 "$@" "$name"
}
frames() { # file
  ffmpeg $q -i "$1" -map 0:v:0 -f framemd5 - | awk -F', *' '
    /^#tb 0:/ { split($0, t, /[: \/]+/); num = t[3]; den = t[4] }
    /^#dimensions 0:/ { split($0, d, /[: x]+/); w = d[3]; h = d[4] }
    /^[0-9]/ { printf "%d,%s,%s,%s\n", $3 * num * 1000000 / den, w, h, $6 }' > "$1.frames.csv"
}
base="-profile:v baseline"
# Intra-only Baseline CAVLC: every picture an IDR, POC type 2.
enc intra_cavlc.mp4 "$src" 5 $base -x264-params keyint=1
ffmpeg $q -i intra_cavlc.mp4 -c copy intra_cavlc.mkv
enc intra_slices.mp4 "$src" 3 $base -x264-params keyint=1:slices=4
enc intra_qp10.mp4 "$src" 2 $base -qp 10 -x264-params keyint=1
enc intra_qp45.mp4 "$src" 2 $base -qp 45 -x264-params keyint=1:chroma-qp-offset=12
enc intra_nodeblock.mp4 "$src" 2 $base -x264-params keyint=1:no-deblock=1
enc intra_deblock_offsets.mp4 "$src" 2 $base -x264-params keyint=1:deblock=3,-3
# I_PCM macroblocks in the noisy left half, coded ones in the right half.
enc intra_pcm.mp4 "testsrc2=size=96x64:rate=25,split[a][b];[b]crop=48:64:0:0,noise=alls=100:allf=t[n];[a][n]overlay=0:0" 2 \
  $base -qp 1 -x264-params keyint=1:psy=0
enc intra_crop.mp4 "testsrc2=size=100x60:rate=25" 3 $base -x264-params keyint=1
enc intra_tiny.mp4 "testsrc2=size=18x2:rate=25" 3 $base -x264-params keyint=1
# P-only CAVLC streams over a moving window whose edge blocks predict from
# outside the picture.
pan="testsrc2=size=352x288:rate=25,crop=176:144:'40+40*sin(t*6)':'30+30*cos(t*5)'"
enc p_baseline.mp4 "$pan" 12 $base -x264-params ref=3
enc p_partitions.mp4 "$pan" 12 $base -x264-params partitions=all:ref=4:mixed-refs=1
enc p_slices_cip.mp4 "$pan" 10 $base -x264-params slices=3:constrained-intra=1:ref=2
enc p_main_weighted.mp4 "$src,fade=in:0:10" 12 -profile:v main -x264-params cabac=0:bframes=0:weightp=2:ref=3
enc p_tiny.mp4 "testsrc2=size=64x64:rate=25,crop=18:2:'20+10*sin(t*8)':'30+20*cos(t*7)'" 8 \
  $base -x264-params ref=2:scenecut=0
enc p_crop.mp4 "testsrc2=size=100x60:rate=25" 8 $base -x264-params ref=2
# Main and High streams: CABAC, B pictures, the 8x8 transform and scaling matrices.
noise="testsrc2=size=96x64:rate=25,split[a][b];[b]crop=48:64:0:0,noise=alls=100:allf=t[n];[a][n]overlay=0:0"
tiny="testsrc2=size=64x64:rate=25,crop=18:2:'20+10*sin(t*8)':'30+20*cos(t*7)'"
main="-profile:v main"
high="-profile:v high"
enc cabac_intra.mp4 "$pan" 4 $main -x264-params keyint=1
enc cabac_p_weighted.mp4 "$src,fade=in:0:10" 10 $main -x264-params bframes=0:ref=3:slices=2
enc cabac_pcm.mp4 "$noise" 2 $main -qp 1 -x264-params keyint=1:psy=0
enc b_spatial.mp4 "$pan" 12 $main -x264-params bframes=3:b-adapt=0:b-pyramid=none:weightb=0:direct=spatial
enc b_temporal.mp4 "$pan" 12 $main -x264-params bframes=3:b-adapt=0:b-pyramid=none:weightb=0:direct=temporal
enc b_pyramid.mp4 "$pan" 12 $main -x264-params bframes=3:b-adapt=0:b-pyramid=normal:weightb=1
ffmpeg $q -i b_pyramid.mp4 -c copy b_pyramid.mkv
# The same with its index in front of the data, as a fast start writes it.
ffmpeg $q -i b_pyramid.mp4 -c copy -movflags +faststart b_pyramid_faststart.mp4
enc b_cavlc.mp4 "$pan" 12 $main -x264-params cabac=0:bframes=3:b-adapt=0:b-pyramid=normal:weightb=1:direct=temporal
enc high_8x8.mp4 "$pan" 12 $high -x264-params bframes=2
enc high_8x8_cavlc.mp4 "$pan" 12 $high -x264-params cabac=0:bframes=2
m8=$(awk 'BEGIN{for(i=0;i<64;i++)printf "%s%d",(i?",":""),6+(i%8)*3+int(i/8)*2}')
m4=$(awk 'BEGIN{for(i=0;i<16;i++)printf "%s%d",(i?",":""),10+2*i}')
enc high_cqm_jvt.mp4 "$pan" 8 $high -x264-params cqm=jvt
enc high_cqm_custom.mp4 "$pan" 8 $high -x264-params "cqm8i=$m8:cqm4p=$m4"
enc high_open_gop.mp4 "$pan" 20 $high -x264-params open-gop=1:keyint=8:bframes=2:b-adapt=0
enc high_fake_interlaced.mp4 "testsrc2=size=176x136:rate=25" 6 $high -x264-params fake-interlaced=1:bframes=2
enc high_odd.mp4 "testsrc2=size=174x142:rate=25" 6 $high
enc high_tiny.mp4 "$tiny" 8 $high -x264-params bframes=2:b-adapt=0:scenecut=0
# 1,024 macroblocks: the smallest picture cut into reconstruction bands.
enc high_banded.mp4 "testsrc2=size=512x512:rate=25" 4 $high -crf 30 -x264-params bframes=2:b-adapt=0
for f in intra_*.mp4 intra_cavlc.mkv p_*.mp4 cabac_*.mp4 b_*.mp4 b_pyramid.mkv high_*.mp4; do frames "$f"; done
for f in ../mp4/h264-aac.mp4 ../mkv/h264.mkv; do frames "$f"; done
# Streams the decoder refuses (High profiles).
enc refuse_422.mp4 "$src" 2 -pix_fmt yuv422p
enc refuse_444.mp4 "$src" 2 -pix_fmt yuv444p
enc refuse_high10.mp4 "$src" 2 -pix_fmt yuv420p10le
enc refuse_lossless.mp4 "$src" 2 -qp 0
enc refuse_lossless_444.mp4 "$src" 2 -pix_fmt yuv444p -qp 0
enc refuse_mbaff.mp4 "$src" 2 $high -x264-params interlaced=1

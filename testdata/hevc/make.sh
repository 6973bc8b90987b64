#!/bin/sh
# Small intra-only HEVC streams made with libx265 and, for each, NAME.frames.csv:
# one line per decoded picture, pts_us,width,height,md5 (the md5 of
# `ffmpeg -f framemd5`), made the same way as testdata/h264/make.sh. The
# in-loop filters and wavefronts are switched off in the streams of enc and
# wpp, and left at x265's defaults in those of full.
set -eu
cd "$(dirname "$0")"
q="-hide_banner -loglevel error -y"
src="testsrc2=size=176x144:rate=25"
enc() { # name source frames options [ffmpeg options...]
  name=$1; source=$2; n=$3; opts=$4; shift 4
  ffmpeg $q -f lavfi -i "$source" -frames:v "$n" "$@" -c:v libx265 \
    -x265-params "$opts:no-wpp=1:no-deblock=1:no-sao=1:log-level=error" "$name"
}
frames() { # file
  ffmpeg $q -i "$1" -map 0:v:0 -f framemd5 - | awk -F', *' '
    /^#tb 0:/ { split($0, t, /[: \/]+/); num = t[3]; den = t[4] }
    /^#dimensions 0:/ { split($0, d, /[: x]+/); w = d[3]; h = d[4] }
    /^[0-9]/ { printf "%d,%s,%s,%s\n", $3 * num * 1000000 / den, w, h, $6 }' > "$1.frames.csv"
}
enc intra_main.mp4 "$src" 5 keyint=1
ffmpeg $q -i intra_main.mp4 -c copy intra_main.mkv
enc intra_ctu16.mp4 "$src" 5 keyint=1:ctu=16
enc intra_ctu32_tu8.mp4 "$src" 3 keyint=1:ctu=32:max-tu-size=8
enc intra_tu_depth.mp4 "$src" 3 keyint=1:tu-intra-depth=4:rd=6:rdoq-level=2
enc intra_tskip.mp4 "$src" 3 keyint=1:tskip=1
enc intra_scaling.mp4 "$src" 3 keyint=1:scaling-list=default
enc intra_scaling_custom.mp4 "$src" 2 keyint=1:scaling-list=scaling_lists.txt
enc intra_lossless.mp4 "$src" 2 keyint=1:lossless=1
enc intra_qp0.mp4 "testsrc2=size=64x64:rate=25,noise=alls=100:allf=t" 2 keyint=1:qp=0
enc intra_aq.mp4 "$src" 3 keyint=1:aq-mode=3:aq-strength=3:qg-size=8:crf=35:cbqpoffs=-6:crqpoffs=8
enc intra_main10.mp4 "$src" 2 keyint=1 -pix_fmt yuv420p10le
# Wavefronts with their entry points, and several slices of CTU 16.
wpp() { # name source frames options
  ffmpeg $q -f lavfi -i "$2" -frames:v "$3" -c:v libx265 \
    -x265-params "$4:wpp=1:no-deblock=1:no-sao=1:log-level=error" "$1"
}
wpp intra_wpp.mp4 "$src" 2 keyint=1
wpp intra_wpp_slices.mp4 "$src" 2 keyint=1:slices=2:ctu=16
for f in intra_*.mp4 intra_main.mkv; do frames "$f"; done
# P and B pictures.
pan="testsrc2=size=352x288:rate=25,crop=176:144:'40+40*sin(t*6)':'30+30*cos(t*5)'"
enc p_main.mp4 "$pan" 12 bframes=0:ref=3
enc b_pyramid.mp4 "$pan" 16 bframes=3:b-pyramid=1:ref=4
ffmpeg $q -i b_pyramid.mp4 -c copy b_pyramid.mkv
enc b_amp.mp4 "$pan" 12 bframes=2:amp=1:rect=1:ref=2:max-merge=5
enc b_merge1.mp4 "$pan" 12 bframes=2:max-merge=1:ref=2
enc b_notmvp.mp4 "$pan" 12 bframes=2:temporal-mvp=0:ref=2
enc b_tu_inter0.mp4 "$pan" 8 bframes=2:tu-inter-depth=1:amp=1:rect=1
enc b_tu_inter3.mp4 "$pan" 8 bframes=2:tu-inter-depth=4:max-tu-size=16
enc weighted.mp4 "testsrc2=size=176x144:rate=25,fade=in:0:10" 12 bframes=2:weightp=1:weightb=1:ref=3
enc open_gop.mp4 "$pan" 24 keyint=8:min-keyint=8:open-gop=1:bframes=3:scenecut=0
enc cip_inter.mp4 "$pan" 10 bframes=0:constrained-intra=1
enc p_tiny.mp4 "testsrc2=size=64x64:rate=25,crop=16:16:'20+10*sin(t*8)':'30+20*cos(t*7)'" 8 bframes=0:ref=2:scenecut=0
for f in p_main.mp4 b_*.mp4 b_pyramid.mkv weighted.mp4 open_gop.mp4 cip_inter.mp4 p_tiny.mp4; do frames "$f"; done
# Streams the decoder refuses: general_profile_idc 4 with 4:2:2, 4:4:4 and 12 bits.
enc refuse_422.mp4 "$src" 2 keyint=1 -pix_fmt yuv422p
enc refuse_444.mp4 "$src" 2 keyint=1 -pix_fmt yuv444p
enc refuse_12bit.mp4 "$src" 2 keyint=1 -pix_fmt yuv420p12le
# The in-loop filters, wavefronts, 10 bits and cropped sizes at x265's defaults.
full() { # name source frames options [ffmpeg options...]
  name=$1; source=$2; n=$3; opts=$4; shift 4
  ffmpeg $q -f lavfi -i "$source" -frames:v "$n" "$@" -c:v libx265 -x265-params "$opts:log-level=error" "$name"
}
full filters.mp4 "$pan" 12 bframes=2:no-wpp=1
ffmpeg $q -i filters.mp4 -c copy filters.mkv
full deblock_offsets.mp4 "$pan" 8 bframes=2:deblock=-3,3:no-sao=1:no-wpp=1
full sao_only.mp4 "$pan" 8 bframes=2:no-deblock=1:no-wpp=1
full sao_selective.mp4 "$pan" 8 bframes=2:selective-sao=2:no-wpp=1
# Wavefronts: x265 writes several slices only with them. ffmpeg's decoder
# departs from H.265 at the corners of 16x16 CTBs when SAO follows
# deblocking (an edge-offset neighbour across the corner is read before its
# horizontal edge is filtered), so the CTU 16 stream leaves SAO off.
full wpp.mp4 "$pan" 8 bframes=2:ctu=32
full wpp_ctu16.mp4 "$pan" 8 bframes=2:ctu=16:no-sao=1
full slices_wpp.mp4 "$pan" 8 bframes=2:slices=3:ctu=32
full main10.mp4 "$pan" 10 bframes=2:weightp=1 -pix_fmt yuv420p10le -profile:v main10
full main10_intra.mp4 "$src" 3 keyint=1:qp=0 -pix_fmt yuv420p10le -profile:v main10
full odd_100x60.mp4 "testsrc2=size=100x60:rate=25" 6 bframes=2
full odd_50x30.mp4 "testsrc2=size=50x30:rate=25" 4 bframes=0
full odd_66x34.mp4 "testsrc2=size=66x34:rate=25" 4 bframes=0
# Main 10 with a PQ and an HLG transfer in the VUI, shown through the tone map.
hdr="keyint=1:colorprim=bt2020:colormatrix=bt2020nc"
full hdr_pq.mp4 "testsrc2=size=64x64:rate=25" 2 "$hdr:transfer=smpte2084" -pix_fmt yuv420p10le -profile:v main10
full hdr_hlg.mp4 "testsrc2=size=64x64:rate=25" 2 "$hdr:transfer=arib-std-b67" -pix_fmt yuv420p10le -profile:v main10
for f in filters.mp4 filters.mkv deblock_offsets.mp4 sao_*.mp4 wpp.mp4 wpp_ctu16.mp4 slices_wpp.mp4 main10*.mp4 odd_*.mp4 hdr_*.mp4; do frames "$f"; done
frames ../mp4/hevc.mp4
# PCM coding units, tiles and dependent slice segments, which x265 never
# writes, from tools/hevc-craft (HEVC_CRAFT names the built program).
# ffmpeg leaves every tile after the first grey in tiles_wpp.mp4, so it has
# no reference of its own: it holds the pictures of tiles.mp4 and the
# decoder test compares the two. ffmpeg also starts a wavefront row from the
# row above when the second CTB there lies in an earlier slice, so
# dependent.mp4's second slice starts a row; the decoder test covers one
# starting mid-row.
HEVC_CRAFT=${HEVC_CRAFT:-../../build/dev/tools/hevc-craft/hevc-craft}
for kind in pcm pcm10 tiles tiles_explicit tiles_wpp dependent; do
  "$HEVC_CRAFT" "$kind" "$kind.hevc"
  ffmpeg $q -f hevc -i "$kind.hevc" -c copy "$kind.mp4"
  rm "$kind.hevc"
done
for f in pcm.mp4 pcm10.mp4 tiles.mp4 tiles_explicit.mp4 dependent.mp4; do frames "$f"; done

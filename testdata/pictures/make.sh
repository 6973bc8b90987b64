#!/bin/sh
# Cover-picture fixtures and their expected RGBA (Debian imagemagick,
# libjpeg-turbo-progs, ffmpeg). Each FILE.rgba holds the opaque R, G, B, A
# bytes the decoder must give: for PNG the pixel rule (colour x alpha over
# black) applied to ffmpeg's RGBA (16-bit high bytes); for JPEG djpeg's own
# output (the same decoder); for CMYK ImageMagick's conversion to sRGB,
# which the test allows within 2.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 37x23 gradient:'#ff2000-#2040ff' -depth 8 -define png:color-type=2 rgb.png
convert -size 37x23 gradient:'rgba(255,80,0,1)-rgba(0,60,255,0)' PNG32:rgba.png
convert -size 37x23 gradient:'rgba(255,80,0,1)-rgba(0,60,255,0)' -colors 6 PNG8:palette.png
convert -size 37x23 gradient:white-black -define png:color-type=0 -depth 8 gray.png
convert -size 37x23 gradient:'rgba(255,255,255,1)-rgba(0,0,0,0.2)' -colorspace Gray -depth 8 -define png:color-type=4 graya.png
convert -size 37x23 gradient:'rgba(255,80,0,1)-rgba(0,60,255,0.3)' PNG64:rgba16.png
convert -size 37x23 gradient:'#ff2000-#2040ff' -depth 8 -interlace PNG -define png:color-type=2 adam7.png
convert -size 6000x6000 xc:'#3366cc' -define png:color-type=2 big.png

convert -size 64x48 plasma:red-blue -seed 7 "$tmp/src.ppm" 2>/dev/null || convert -seed 7 -size 64x48 plasma:red-blue "$tmp/src.ppm"
cjpeg -quality 85 -sample 2x2 "$tmp/src.ppm" >baseline420.jpg
# A 500 x 500 cover for the library's thumbnails.
ffmpeg -v error -y -f lavfi -i testsrc2=size=500x500 -frames:v 1 -q:v 12 cover500.jpg
cjpeg -quality 85 -progressive "$tmp/src.ppm" >progressive.jpg
cjpeg -quality 85 -grayscale "$tmp/src.ppm" >gray.jpg
convert "$tmp/src.ppm" -colorspace CMYK -quality 90 cmyk.jpg

# 300 scans: the last AC scan of progressive.jpg repeated. libjpeg warns
# about the progression and decodes every scan.
/usr/bin/python3 - <<'PY'
data = open("progressive.jpg", "rb").read()
scans = []
i = 2
while i < len(data):
    marker = data[i + 1]
    if marker == 0xD9:
        break
    length = data[i + 2] << 8 | data[i + 3]
    end = i + 2 + length
    if marker == 0xDA:
        while not (data[end] == 0xFF and data[end + 1] not in (0x00,) and not 0xD0 <= data[end + 1] <= 0xD7):
            end += 1
        scans.append((i, end))
    i = end
start, end = scans[-2]
extra = 300 - len(scans)
out = data[:end] + data[start:end] * extra + data[end:]
open("scans300.jpg", "wb").write(out)
PY

# 8-bit files through ffmpeg's rgba, the 16-bit one through rgba64le (its
# conversion of 8-bit samples to 16 bits is off by one in places).
for f in rgb rgba palette gray graya rgba16 adam7; do
    if [ $f = rgba16 ]; then format=rgba64le; else format=rgba; fi
    ffmpeg -v error -y -i "$f.png" -f rawvideo -pix_fmt $format "$tmp/$f.raw"
    /usr/bin/python3 - "$tmp/$f.raw" "$f.png.rgba" $format <<'PY'
import sys
raw = open(sys.argv[1], "rb").read()
hi = raw[1::2] if sys.argv[3] == "rgba64le" else raw
out = bytearray()
for i in range(0, len(hi), 4):
    r, g, b, a = hi[i:i + 4]
    out += bytes([(r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255, 255])
open(sys.argv[2], "wb").write(out)
PY
done

for f in baseline420 progressive gray; do
    djpeg -pnm "$f.jpg" >"$tmp/$f.pnm"
    ffmpeg -v error -y -i "$tmp/$f.pnm" -f rawvideo -pix_fmt rgba "$f.jpg.rgba"
done
convert cmyk.jpg -colorspace sRGB -depth 8 "rgba:cmyk.jpg.rgba"

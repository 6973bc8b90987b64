#!/bin/sh
# Fonts for the system-font tests, made once from Debian fonts-noto-cjk and
# fonts-dejavu-core with python3-fonttools (the results are committed):
#   cjk.ttc          NotoSansCJK-Regular.ttc's faces JP, KR, SC, TC, HK
#                    (indexes 0-4) cut to 漢字中한か
#   dejavu-bold.ttf  DejaVu Sans Bold cut to A€Ω
#   dejavu-mono.ttf  DejaVu Sans Mono cut to A€Ω
#   broken/truncated.ttc  the first 3000 bytes of cjk.ttc (its first face is
#                         still listed by fontconfig, its glyphs are cut off)
#   broken/empty.ttf      no bytes
set -eu
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 - "$here" <<'PY'
import sys
from fontTools.ttLib import TTCollection, TTFont
from fontTools import subset
here = sys.argv[1]

def cut(font, text):
    options = subset.Options()
    options.hinting = False
    options.layout_features = []
    s = subset.Subsetter(options)
    s.populate(text=text)
    s.subset(font)
    return font

src = TTCollection("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
out = TTCollection()
out.fonts = [cut(src.fonts[i], "漢字中한か") for i in range(5)]
out.save(f"{here}/cjk.ttc", shareTables=True)
for name, file in [("dejavu-bold", "DejaVuSans-Bold"), ("dejavu-mono", "DejaVuSansMono")]:
    font = TTFont(f"/usr/share/fonts/truetype/dejavu/{file}.ttf")
    cut(font, "A€Ω").save(f"{here}/{name}.ttf")
PY
mkdir -p "$here/broken"
head -c 3000 "$here/cjk.ttc" >"$here/broken/truncated.ttc"
: >"$here/broken/empty.ttf"

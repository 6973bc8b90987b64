#!/bin/sh
# Makes the six built-in font files: subsets of Space Grotesk (npm package
# @expo-google-fonts/space-grotesk 0.4.1), JetBrains Mono 2.242 (Debian
# fonts-jetbrains-mono) and Noto Sans Regular 2.004 (Debian fonts-noto-core),
# cut with fontTools (Debian python3-fonttools) to exactly the characters the
# program draws from them. Needs npm, apt-get and python3-fonttools; run once,
# the results are committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

npm pack --silent @expo-google-fonts/space-grotesk@0.4.1 >/dev/null
tar xzf expo-google-fonts-space-grotesk-0.4.1.tgz
apt-get download -qq fonts-jetbrains-mono fonts-noto-core 2>/dev/null
dpkg -x fonts-jetbrains-mono_*.deb jb
dpkg -x fonts-noto-core_*.deb noto

ui="U+0020-007E,U+00A0-00FF,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+2022,U+2026,U+2212"
extra="U+0100-017F,U+01A0-01A1,U+01AF-01B0,U+0370-0377,U+037A-037F,U+0384-038A,U+038C,U+038E-03A1,U+03A3-03E1,U+03F0-052F,U+1C80-1C88,U+1EA0-1EF9,U+2DE0-2DFF,U+A640-A69F"

subset() {
    /usr/bin/python3 -m fontTools.subset "$1" --unicodes="$2" --no-hinting --output-file="$here/$3"
}
subset package/400Regular/SpaceGrotesk_400Regular.ttf "$ui" SpaceGrotesk-Regular.ttf
subset package/500Medium/SpaceGrotesk_500Medium.ttf "$ui" SpaceGrotesk-Medium.ttf
subset package/700Bold/SpaceGrotesk_700Bold.ttf "$ui" SpaceGrotesk-Bold.ttf
subset jb/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf "$ui" JetBrainsMono-Regular.ttf
subset jb/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf "$ui" JetBrainsMono-Bold.ttf
subset noto/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf "$extra" NotoSans-Regular.ttf
cp package/LICENSE_FONT "$here/OFL-SpaceGrotesk.txt"

# Checks: TrueType outlines at 1000 units per em, every asked-for character
# present, and an empty glyph 0.
/usr/bin/python3 - "$here" "$ui" "$extra" <<'PY'
import sys
from fontTools.ttLib import TTFont
here, ui, extra = sys.argv[1:]
def chars(spec):
    out = set()
    for part in spec.split(","):
        a, _, b = part[2:].partition("-")
        out.update(range(int(a, 16), int(b or a, 16) + 1))
    return out
for name, spec, count in [("SpaceGrotesk-Regular", ui, 200), ("SpaceGrotesk-Medium", ui, 200),
                          ("SpaceGrotesk-Bold", ui, 200), ("JetBrainsMono-Regular", ui, 200),
                          ("JetBrainsMono-Bold", ui, 200), ("NotoSans-Regular", extra, 784)]:
    font = TTFont(f"{here}/{name}.ttf")
    want = chars(spec)
    assert len(want) == count, name
    assert "glyf" in font and font["head"].unitsPerEm == 1000, name
    missing = want - set(font.getBestCmap())
    assert not missing, (name, sorted(missing)[:5])
    g0 = font["glyf"][font.getGlyphOrder()[0]]
    assert g0.numberOfContours == 0, name
PY

# One OFL 1.1 text per family: the package's own for Space Grotesk; for the
# other two the same text under the copyright line of each font's name table.
for pair in JetBrainsMono-Regular:OFL-JetBrainsMono NotoSans-Regular:OFL-NotoSans; do
    font=${pair%%:*}
    out=${pair#*:}
    /usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont; print(TTFont(sys.argv[1])["name"].getDebugName(0))' \
        "$here/$font.ttf" >"$here/$out.txt"
    tail -n +2 "$here/OFL-SpaceGrotesk.txt" >>"$here/$out.txt"
done

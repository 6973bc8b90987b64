#!/usr/bin/env python3
"""Reference sRGB bytes for oklch() and oklab() colour texts, from the
published OKLab formulas in double precision, for checking the colour reader.

usage: oklab_reference.py "oklch(70% 0.1 200)" "oklab(0.628 0.225 0.126)" ...

Prints each text with its red, green and blue bytes. Lightness may be given
as a number or a percentage of 1, chroma, a and b as numbers or percentages
of 0.4, hue in degrees.
"""

import math
import sys


def srgb_encode(v):
    v = min(max(v, 0.0), 1.0)
    return 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055


def oklab_to_srgb(L, a, b):
    l_ = L + 0.3963377774 * a + 0.2158037573 * b
    m_ = L - 0.1055613458 * a - 0.0638541728 * b
    s_ = L - 0.0894841775 * a - 1.2914855480 * b
    l, m, s = l_ ** 3, m_ ** 3, s_ ** 3
    rgb = (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
           -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
           -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)
    return [math.floor(srgb_encode(c) * 255 + 0.5) for c in rgb]


def value(text, reference):
    return float(text[:-1]) / 100 * reference if text.endswith("%") else float(text)


def main():
    for text in sys.argv[1:]:
        name, args = text.split("(", 1)
        parts = args.rstrip(")").replace(",", " ").split()
        L = value(parts[0], 1.0)
        if name == "oklch":
            c, h = value(parts[1], 0.4), math.radians(float(parts[2]))
            a, b = c * math.cos(h), c * math.sin(h)
        else:
            a, b = value(parts[1], 0.4), value(parts[2], 0.4)
        print(text, *oklab_to_srgb(L, a, b))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the window icon and the app-menu icons, assets/icon/solvane-N.png
for N = 16, 32, 48, 64, 128 and 256: the application logo of
tools/logo/make_logo.py at N x N pixels as an 8-bit RGBA PNG, filling the
whole square (the program decodes pictures as opaque, so rounded corners
would turn black). Run from the repository root."""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "logo"))
import make_logo  # noqa: E402

SIZES = (16, 32, 48, 64, 128, 256)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels, n):
    rows = b"".join(b"\0" + bytes(pixels[y * n * 4:(y + 1) * n * 4]) for y in range(n))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "assets/icon"
    make_logo.in_rounded_square = lambda x, y, n, r: True
    for n in SIZES:
        with open(os.path.join(folder, "solvane-%d.png" % n), "wb") as f:
            f.write(png(make_logo.render(n), n))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reference RGBA for raw planar 4:2:0 video, straight from the fixed-point
YCbCr formulas, for checking the player's colour conversion.

usage: color_reference.py FILE WIDTH HEIGHT BITS

FILE holds whole frames one after the other (Y, then Cb, then Cr, no
padding); 10-bit samples are 16-bit little-endian words. For every frame and
every matrix and range, prints one line:
    FILE WIDTH HEIGHT BITS FRAME MATRIX RANGE MD5
where MD5 is the digest of the frame's RGBA bytes (R, G, B, 255 per pixel).
"""

import hashlib
import os
import sys

MATRICES = [("bt601", 0.299, 0.114), ("bt709", 0.2126, 0.0722), ("bt2020", 0.2627, 0.0593)]


def to_int32(x):
    """Truncates a double toward zero into a signed 32-bit value."""
    if x != x:
        return 0
    return max(-(2**31), min(2**31 - 1, int(x)))


def wrap32(x):
    """Python integers are unbounded; the formulas work modulo 2^32."""
    x &= 0xFFFFFFFF
    return x - 2**32 if x >= 2**31 else x


def factors(kr, kb, full_range):
    kg = (1 - kr) - kb
    s = 1.0 if full_range else 1.1383928571428572
    return {
        "y_offset": 0 if full_range else 16,
        "y_scale": 65536 if full_range else 76309,
        "cr_to_r": to_int32(2 * (1 - kr) * s * 65536),
        "cb_to_b": to_int32(2 * (1 - kb) * s * 65536),
        "cb_to_g": to_int32(2 * kb * (1 - kb) / kg * s * 65536),
        "cr_to_g": to_int32(2 * kr * (1 - kr) / kg * s * 65536),
    }


def channel(total):
    return max(0, min(255, wrap32(total) >> 16))


def plane_reader(data, offset, width, bits):
    """Returns sample(row, column) as an 8-bit value."""
    if bits == 8:
        return lambda r, c: data[offset + r * width + c]
    return lambda r, c: int.from_bytes(data[offset + 2 * (r * width + c): offset + 2 * (r * width + c) + 2], "little") >> 2


def rgba(data, width, height, bits, f):
    size = 1 if bits == 8 else 2
    cw, ch = (width + 1) // 2, (height + 1) // 2
    y = plane_reader(data, 0, width, bits)
    cb = plane_reader(data, width * height * size, cw, bits)
    cr = plane_reader(data, (width * height + cw * ch) * size, cw, bits)
    out = bytearray()
    for r in range(height):
        for c in range(width):
            luma = (y(r, c) - f["y_offset"]) * f["y_scale"]
            u = cb(r // 2, c // 2) - 128
            v = cr(r // 2, c // 2) - 128
            out += bytes((
                channel(luma + f["cr_to_r"] * v + 32768),
                channel(luma - f["cb_to_g"] * u - f["cr_to_g"] * v + 32768),
                channel(luma + f["cb_to_b"] * u + 32768),
                255,
            ))
    return out


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    path, width, height, bits = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    size = 1 if bits == 8 else 2
    frame_bytes = (width * height + 2 * ((width + 1) // 2) * ((height + 1) // 2)) * size
    data = open(path, "rb").read()
    name = os.path.basename(path)
    for index in range(len(data) // frame_bytes):
        frame = data[index * frame_bytes:(index + 1) * frame_bytes]
        for matrix, kr, kb in MATRICES:
            for full_range in (False, True):
                digest = hashlib.md5(rgba(frame, width, height, bits, factors(kr, kb, full_range))).hexdigest()
                print(name, width, height, bits, index, matrix, "full" if full_range else "narrow", digest)


if __name__ == "__main__":
    main()

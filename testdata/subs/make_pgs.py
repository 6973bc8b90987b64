#!/usr/bin/env python3
"""Writes a PGS (.sup) stream for tests: a test-only writer of the segments the
player reads, since Debian's ffmpeg has a PGS decoder but no encoder.

usage: make_pgs.py WIDTH HEIGHT OUT.sup [SETS]

With SETS, only the first SETS display sets are written.

Display sets: an epoch start with a palette of partial alphas and an object in
two fragments (1 s); a palette update (2 s); two objects in one composition
(3 s); a clear (4 s); a later epoch start with a new object (5 s); a clear (6 s).
"""
import struct
import sys


def segment(pts_s, kind, payload):
    ticks = round(pts_s * 90000)
    return b"PG" + struct.pack(">IIBH", ticks, ticks, kind, len(payload)) + payload


def palette(pid, version, entries):
    return bytes([pid, version]) + b"".join(bytes(e) for e in entries)


def rle(rows):
    out = bytearray()
    for row in rows:
        x = 0
        while x < len(row):
            n = 1
            while x + n < len(row) and row[x + n] == row[x] and n < 16383:
                n += 1
            c = row[x]
            if n < 3 and c != 0:
                out += bytes([c]) * n
            else:
                flag = 0x80 if c else 0
                if n < 64:
                    out += bytes([0, flag | n])
                else:
                    out += bytes([0, flag | 0x40 | (n >> 8), n & 0xFF])
                if c:
                    out.append(c)
            x += n
        out += b"\0\0"
    return bytes(out)


def objects(oid, width, height, code, pieces):
    """Object definition payloads, the code cut into `pieces` fragments."""
    cut = [len(code) * i // pieces for i in range(pieces + 1)]
    out = []
    for i in range(pieces):
        flags = (0x80 if i == 0 else 0) | (0x40 if i == pieces - 1 else 0)
        head = struct.pack(">HBB", oid, 0, flags)
        if i == 0:
            head += struct.pack(">I", len(code) + 4)[1:] + struct.pack(">HH", width, height)
        out.append(head + code[cut[i]:cut[i + 1]])
    return out


def composition(width, height, number, state, palette_id, placed, palette_update=False):
    p = struct.pack(">HHBHBBBB", width, height, 0x10, number, state, 0x80 if palette_update else 0,
                    palette_id, len(placed))
    for oid, x, y in placed:
        p += struct.pack(">HBBHH", oid, 0, 0, x, y)
    return p


def window(x, y, w, h):
    return struct.pack(">BBHHHH", 1, 0, x, y, w, h)


def picture(width, height, seed):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if y < 4 or y >= height - 4:
                row.append(1)                      # a frame of entry 1
            elif (x // 20 + y // 10 + seed) % 3 == 0:
                row.append(2)
            elif x % 7 == 0:
                row.append(3)                      # single pixels between runs
            else:
                row.append(0)
        rows.append(row)
    return rows


def main():
    width, height, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else None
    ox, oy = width // 2 - 100, height - 100
    first = palette(0, 0, [(1, 235, 128, 128, 255), (2, 81, 240, 90, 160), (3, 145, 34, 54, 96)])
    update = palette(0, 1, [(1, 41, 110, 240, 255), (2, 210, 146, 16, 200)])
    later = palette(0, 0, [(1, 170, 166, 44, 255), (2, 106, 202, 222, 128), (3, 16, 128, 128, 255)])
    obj1 = rle(picture(200, 60, 0))
    obj2 = rle(picture(100, 40, 1))
    obj3 = rle(picture(160, 50, 2))

    sets = []
    sets.append((1.0, [(0x16, composition(width, height, 0, 0x80, 0, [(1, ox, oy)])),
                       (0x17, window(ox, oy, 200, 60)), (0x14, first)] +
                 [(0x15, f) for f in objects(1, 200, 60, obj1, 2)]))
    sets.append((2.0, [(0x16, composition(width, height, 1, 0x00, 0, [(1, ox, oy)], palette_update=True)),
                       (0x14, update)]))
    sets.append((3.0, [(0x16, composition(width, height, 2, 0x40, 0, [(1, ox, oy), (2, 20, 30)])),
                       (0x17, window(ox, oy, 200, 60)), (0x14, update)] +
                 [(0x15, f) for f in objects(1, 200, 60, obj1, 1)] +
                 [(0x15, f) for f in objects(2, 100, 40, obj2, 1)]))
    sets.append((4.0, [(0x16, composition(width, height, 3, 0x00, 0, [])), (0x17, window(ox, oy, 200, 60))]))
    sets.append((5.0, [(0x16, composition(width, height, 4, 0x80, 0, [(3, 40, 60)])),
                       (0x17, window(40, 60, 160, 50)), (0x14, later)] +
                 [(0x15, f) for f in objects(3, 160, 50, obj3, 1)]))
    sets.append((6.0, [(0x16, composition(width, height, 5, 0x00, 0, [])), (0x17, window(40, 60, 160, 50))]))

    with open(out, "wb") as f:
        for t, segments in sets[:count]:
            for kind, payload in segments:
                f.write(segment(t, kind, payload))
            f.write(segment(t, 0x80, b""))


if __name__ == "__main__":
    main()

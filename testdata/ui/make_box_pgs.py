#!/usr/bin/env python3
"""Writes box.sup: one PGS display set for a 320 x 180 composition showing an
opaque white 200 x 50 box at (60, 20) from 0 s, cleared at 6 s; with the
segment writer of testdata/subs/make_pgs.py.

usage: make_box_pgs.py OUT.sup"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "subs"))
from make_pgs import composition, objects, palette, rle, segment, window  # noqa: E402

W, H, X, Y, BOX_W, BOX_H = 320, 180, 60, 20, 200, 50


def main():
    white = palette(0, 0, [(1, 235, 128, 128, 255)])
    box = rle([[1] * BOX_W for _ in range(BOX_H)])
    sets = [(0.0, [(0x16, composition(W, H, 0, 0x80, 0, [(1, X, Y)])), (0x17, window(X, Y, BOX_W, BOX_H)),
                   (0x14, white)] + [(0x15, f) for f in objects(1, BOX_W, BOX_H, box, 1)]),
            (6.0, [(0x16, composition(W, H, 1, 0x00, 0, [])), (0x17, window(X, Y, BOX_W, BOX_H))])]
    with open(sys.argv[1], "wb") as f:
        for t, segments in sets:
            for kind, payload in segments:
                f.write(segment(t, kind, payload))
            f.write(segment(t, 0x80, b""))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes fold_expectations.inc, the expected lower-casing and folding of
every character from U+00C0 to U+024F, for keys_test.cpp.

The lower-casing comes from Debian's unicode-data package (UnicodeData.txt
merged with the unconditional rows of SpecialCasing.txt), independently of
the frozen table the program uses; the folding from the 91 letters below.
Run once; the output is committed.
"""

import pathlib

UCD = pathlib.Path("/usr/share/unicode")
OUT = pathlib.Path(__file__).resolve().parent / "fold_expectations.inc"

FOLDING = {
    "a": [*range(0xE0, 0xE6), 0x101, 0x103, 0x105],
    "ae": [0xE6],
    "c": [0xE7, 0x107, 0x109, 0x10B, 0x10D],
    "d": [0xF0, 0x10F, 0x111],
    "e": [*range(0xE8, 0xEC), 0x113, 0x115, 0x117, 0x119, 0x11B],
    "g": [0x11D, 0x11F, 0x121, 0x123],
    "h": [0x125, 0x127],
    "i": [*range(0xEC, 0xF0), 0x129, 0x12B, 0x12D, 0x12F, 0x131],
    "j": [0x135],
    "k": [0x137],
    "l": [0x13A, 0x13C, 0x13E, 0x142],
    "n": [0xF1, 0x144, 0x146, 0x148],
    "o": [*range(0xF2, 0xF7), 0xF8, 0x14D, 0x14F, 0x151],
    "oe": [0x153],
    "r": [0x155, 0x157, 0x159],
    "s": [0x15B, 0x15D, 0x15F, 0x161],
    "ss": [0xDF],
    "t": [0x163, 0x165, 0x167],
    "th": [0xFE],
    "u": [*range(0xF9, 0xFD), 0x169, 0x16B, 0x16D, 0x16F, 0x171, 0x173],
    "w": [0x175],
    "y": [0xFD, 0xFF, 0x177],
    "z": [0x17A, 0x17C, 0x17E],
}
ASCII = {c: text for text, codes in FOLDING.items() for c in codes}
assert len(ASCII) == 91


def lower_mappings():
    lower = {}
    for line in (UCD / "UnicodeData.txt").read_text().splitlines():
        fields = line.split(";")
        if fields[13]:
            lower[int(fields[0], 16)] = [int(fields[13], 16)]
    for line in (UCD / "SpecialCasing.txt").read_text().splitlines():
        fields = [f.strip() for f in line.split("#", 1)[0].split(";")]
        if len(fields) < 5 or fields[4]:
            continue
        code = int(fields[0], 16)
        lower[code] = [int(c, 16) for c in fields[1].split()]
    return lower


def c_string(text):
    return '"' + "".join(f"\\x{b:02x}" for b in text.encode()) + '"'


def main():
    lower = lower_mappings()
    rows = []
    for code in range(0xC0, 0x250):
        lowered = lower.get(code, [code])
        folded = "".join(ASCII.get(c, chr(c)) for c in lowered if not 0x300 <= c <= 0x36F)
        rows.append(f"{{0x{code:04X}, {c_string(''.join(map(chr, lowered)))}, {c_string(folded)}}},")
    OUT.write_text("// Made by make_fold_expectations.py from Debian's unicode-data.\n" + "\n".join(rows) + "\n")


if __name__ == "__main__":
    main()

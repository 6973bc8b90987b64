#!/usr/bin/env python3
"""Writes files shaped to be slow to demux, for bench/hostile_files.sh.

  bench/hostile_files.py DIR [SCALE]

Each file is valid as far as ffprobe is concerned (Ogg pages carry their
checksums). SCALE multiplies every count (default 1).
"""
import os
import struct
import sys


# Ogg: CRC-32 with polynomial 0x04C11DB7, not reflected, starting at 0.
def _crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


CRC_TABLE = _crc_table()


def ogg_crc(data):
    crc = 0
    for b in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ CRC_TABLE[((crc >> 24) & 0xFF) ^ b]
    return crc


class OggWriter:
    def __init__(self, out):
        self.out = out
        self.sequence = {}

    def page(self, serial, flags, granule, packets):
        lacing = bytearray()
        for p in packets:
            lacing += b"\xff" * (len(p) // 255) + bytes([len(p) % 255])
        assert len(lacing) <= 255
        seq = self.sequence.get(serial, 0)
        self.sequence[serial] = seq + 1
        header = bytearray(b"OggS\x00" + bytes([flags]) + struct.pack("<qII", granule, serial, seq) + b"\0\0\0\0")
        header += bytes([len(lacing)]) + lacing
        body = b"".join(packets)
        struct.pack_into("<I", header, 22, ogg_crc(bytes(header) + body))
        self.out.write(header)
        self.out.write(body)


FIRST, LAST = 0x02, 0x04
PRE_SKIP = 312
OPUS_HEAD = b"OpusHead" + struct.pack("<BBHIhB", 1, 2, PRE_SKIP, 48000, 0, 0)
OPUS_TAGS = b"OpusTags" + struct.pack("<I", 5) + b"bench" + struct.pack("<I", 0)
SILENT_FRAME = b"\xf8\xff\xfe"  # CELT, 20 ms


def opus_link(ogg, serial, packets_per_page, pages, packet=SILENT_FRAME, last=True):
    ogg.page(serial, FIRST, 0, [OPUS_HEAD])
    ogg.page(serial, 0, 0, [OPUS_TAGS])
    granule = PRE_SKIP
    for n in range(pages):
        granule += 960 * packets_per_page
        ogg.page(serial, LAST if last and n + 1 == pages else 0, granule, [packet] * packets_per_page)


def ogg_first_pages(path, count):
    """A valid Opus link, then streams that start and never finish their headers."""
    with open(path, "wb") as f:
        ogg = OggWriter(f)
        opus_link(ogg, 1, 50, 2, last=False)
        for i in range(count):
            ogg.page(1000 + i, FIRST, 0, [OPUS_HEAD])


def ogg_chain(path, links):
    """Chained links of one 20 ms packet each."""
    with open(path, "wb") as f:
        ogg = OggWriter(f)
        for i in range(links):
            opus_link(ogg, 1 + i, 1, 1)


def ogg_fake_pages(path, seconds):
    """400-byte Opus packets, each carrying a page header that claims 65,025 bytes of body."""
    fake = b"OggS\x00\x00" + struct.pack("<qIII", 1, 0xBAD, 0, 0) + bytes([255]) + b"\xff" * 255
    packet = (b"\xf8" + fake).ljust(400, b"\x00")
    with open(path, "wb") as f:
        opus_link(OggWriter(f), 1, 50, seconds, packet)


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, payload):
    return box(kind, b"\0\0\0\0" + payload)


def mp4_tracks(path, count):
    """Audio tracks without samples."""
    entry = box(b"sowt", b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 8 + struct.pack(">HHHHI", 1, 16, 0, 0, 48000 << 16))
    stbl = box(b"stbl", full_box(b"stsd", struct.pack(">I", 1) + entry))
    mdia_rest = (full_box(b"hdlr", b"\0" * 4 + b"soun" + b"\0" * 13)
                 + box(b"minf", stbl))
    mdhd = full_box(b"mdhd", struct.pack(">IIIIHH", 0, 0, 48000, 0, 0x55C4, 0))
    traks = []
    for i in range(count):
        tkhd = full_box(b"tkhd", struct.pack(">IIII", 0, 0, i + 1, 0).ljust(80, b"\0"))
        traks.append(box(b"trak", tkhd + box(b"mdia", mdhd + mdia_rest)))
    mvhd = full_box(b"mvhd", struct.pack(">IIII", 0, 0, 1000, 0) + b"\0" * 80)
    with open(path, "wb") as f:
        f.write(box(b"ftyp", b"isom\0\0\0\0isom"))
        f.write(box(b"moov", mvhd + b"".join(traks)))


def ebml_size(n):
    for length in range(1, 9):
        if n < (1 << (7 * length)) - 1:
            return ((1 << (7 * length)) | n).to_bytes(length, "big")
    raise ValueError(n)


def el(ident, payload):
    return ident + ebml_size(len(payload)) + payload


def uint_el(ident, value):
    return el(ident, value.to_bytes(max(1, (value.bit_length() + 7) // 8), "big"))


def mkv_tracks_and_blocks(path, count):
    """COUNT PCM tracks and COUNT blocks, spread over the tracks from the last one down."""
    header = el(b"\x1a\x45\xdf\xa3", uint_el(b"\x42\x86", 1) + el(b"\x42\x82", b"matroska")
                + uint_el(b"\x42\x87", 4) + uint_el(b"\x42\x85", 2))
    info = el(b"\x15\x49\xa9\x66", uint_el(b"\x2a\xd7\xb1", 1000000))
    audio = el(b"\xe1", el(b"\xb5", struct.pack(">f", 8000.0)) + uint_el(b"\x9f", 1))
    entries = b"".join(
        el(b"\xae", uint_el(b"\xd7", n) + uint_el(b"\x83", 2) + el(b"\x86", b"A_PCM/INT/LIT") + audio)
        for n in range(1, count + 1))
    tracks = el(b"\x16\x54\xae\x6b", entries)
    blocks = b"".join(
        el(b"\xa3", ebml_size(count - i % count) + struct.pack(">hB", 0, 0x80) + b"\0\0")
        for i in range(count))
    cluster = el(b"\x1f\x43\xb6\x75", uint_el(b"\xe7", 0) + blocks)
    with open(path, "wb") as f:
        f.write(header)
        f.write(el(b"\x18\x53\x80\x67", info + tracks + cluster))


def main():
    out = sys.argv[1]
    scale = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    os.makedirs(out, exist_ok=True)
    mp4_tracks(os.path.join(out, "mp4-tracks.mp4"), 100_000 * scale)
    ogg_first_pages(os.path.join(out, "ogg-first-pages.opus"), 20_000 * scale)
    ogg_chain(os.path.join(out, "ogg-links.opus"), 100_000 * scale)
    mkv_tracks_and_blocks(os.path.join(out, "mkv-tracks-blocks.mka"), 100_000 * scale)
    ogg_fake_pages(os.path.join(out, "ogg-fake-pages.opus"), 60 * scale)


if __name__ == "__main__":
    main()

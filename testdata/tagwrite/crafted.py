#!/usr/bin/env python3
"""Hand-made tags and boxes for the tag writer's fixtures: ID3v2.2 and v2.3
tags with compressed, grouped and unsynchronised frames, an ID3v2.4 footer, a
second FLAC comment block, an Opus comment header with a binary tail and an
MP4 movie box with a 64-bit size and "co64" tables; MP3 files whose audio
does not follow the tag at once, and one whose year is a release date."""
import base64
import struct
import sys
import zlib


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def text(enc, s):
    encoded = {0: lambda: s.encode("latin-1"), 1: lambda: b"\xff\xfe" + s.encode("utf-16-le"),
               3: lambda: s.encode("utf-8")}[enc]()
    return bytes([enc]) + encoded


def frame23(fid, body, flags=0):
    return fid.encode() + struct.pack(">IH", len(body), flags) + body


def frame24(fid, body):
    return fid.encode() + synchsafe(len(body)) + b"\0\0" + body


def frame22(fid, body):
    return fid.encode() + struct.pack(">I", len(body))[1:] + body


def tag(version, frames):
    """An ID3v2 tag of the frames, without flags."""
    return b"ID3" + bytes([version, 0, 0]) + synchsafe(len(frames)) + frames


def unsync(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] == 0x00 or data[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def id3v1(title, comment30):
    t = b"TAG" + title.encode().ljust(30, b"\0") + b"V1 Artist".ljust(30, b"\0") + b"V1 Album".ljust(30, b"\0")
    return t + b"1998" + comment30.encode()[:30].ljust(30, b"x") + bytes([12])


def v23_tag(png):
    comment = b"\0eng\0" + b"a comment"
    composer = text(0, "Compressed Composer")
    compressed = zlib.compress(composer)
    frames = (frame23("TIT2", text(1, "Version Three")) +
              frame23("TPE1", text(0, "Old Artist")) +
              frame23("TALB", text(0, "Old Album")) +
              frame23("TRCK", text(0, "3/12")) +
              frame23("TYER", text(0, "1999")) + frame23("TDAT", text(0, "1205")) + frame23("TIME", text(0, "1330")) +
              frame23("TORY", text(0, "1990")) + frame23("TSIZ", text(0, "12345")) +
              frame23("COMM", comment, 0x2000) +  # read-only status
              frame23("TCOM", struct.pack(">I", len(composer)) + compressed, 0x0080) +
              frame23("TEXT", bytes([7]) + text(0, "Grouped Lyricist"), 0x0020) +
              frame23("APIC", b"\0image/png\0\x04\0" + png))
    ext = struct.pack(">IHI", 6, 0, 2000)  # extended header: size 6, no CRC, padding 2000
    body = ext + frames + b"\0" * 2000
    return b"ID3\x03\x00\x40" + synchsafe(len(body)) + body


def v23_unsync_tag():
    frames = frame23("TIT2", text(0, "Sync\xff Title")) + frame23("PRIV", b"owner\0" + bytes([0xFF, 0xFB, 0xFF, 0x00, 0xFF]))
    body = unsync(frames)
    return b"ID3\x03\x00\x80" + synchsafe(len(body)) + body


def v22_tag(png):
    frames = (frame22("TT2", text(0, "Two Two")) + frame22("TP1", text(0, "Old Two")) +
              frame22("TRK", text(0, "5/9")) + frame22("TOR", text(0, "1985")) +
              frame22("UFI", b"http://example.org\0id-1") + frame22("POP", b"me@example.org\0\x80\0\0\0\x07") +
              frame22("CNT", b"\0\0\0\x09") + frame22("PIC", b"\0PNG\x03\0" + png) +
              frame22("XXX", b"dropped"))
    return b"ID3\x02\x00\x00" + synchsafe(len(frames)) + frames


def v24_frames():
    return (b"TIT2" + synchsafe(12) + b"\0\0" + text(3, "Four Title!") +
            b"TPOS" + synchsafe(4) + b"\0\0" + text(3, "1/2"))


def v24_footer_tag():
    frames = v24_frames()
    return b"ID3\x04\x00\x10" + synchsafe(len(frames)) + frames + b"3DI\x04\x00\x10" + synchsafe(len(frames))


def v24_tag():
    frames = v24_frames()
    return b"ID3\x04\x00\x00" + synchsafe(len(frames)) + frames


def v23_title_tag(title):
    frames = frame23("TIT2", text(0, title))
    return b"ID3\x03\x00\x00" + synchsafe(len(frames)) + frames


def release_date_tag():
    frames = frame24("TIT2", text(3, "Released")) + frame24("TDRL", text(3, "2001"))
    return b"ID3\x04\x00\x00" + synchsafe(len(frames)) + frames


def prepend(tag, src, dst, trailer=b""):
    with open(src, "rb") as f:
        audio = f.read()
    with open(dst, "wb") as f:
        f.write(tag + audio + trailer)


def flac_second_comments(src, dst):
    """Adds a second VORBIS_COMMENT block before the padding."""
    data = open(src, "rb").read()
    pos, blocks = 4, []
    while True:
        hdr = data[pos]
        length = int.from_bytes(data[pos + 1:pos + 4], "big")
        blocks.append([hdr & 0x7F, data[pos + 4:pos + 4 + length]])
        pos += 4 + length
        if hdr & 0x80:
            break
    vendor = b"second"
    comment = b"TITLE=From The Second Block"
    body = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", 1) + struct.pack("<I", len(comment)) + comment
    at = next(i for i, b in enumerate(blocks) if b[0] == 1)
    blocks.insert(at, [4, body])
    out = bytearray(b"fLaC")
    for i, (t, b) in enumerate(blocks):
        out.append(t | (0x80 if i + 1 == len(blocks) else 0))
        out += len(b).to_bytes(3, "big") + b
    open(dst, "wb").write(bytes(out) + data[pos:])


CRC_TABLE = []
for i in range(256):
    r = i << 24
    for _ in range(8):
        r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
    CRC_TABLE.append(r & 0xFFFFFFFF)


def ogg_crc(page):
    crc = 0
    for b in page:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ CRC_TABLE[((crc >> 24) ^ b) & 0xFF]
    return crc


def ogg_pages(data):
    pos, pages = 0, []
    while pos < len(data):
        n = data[pos + 26]
        lacing = data[pos + 27:pos + 27 + n]
        size = 27 + n + sum(lacing)
        pages.append(bytearray(data[pos:pos + size]))
        pos += size
    return pages


def opus_tail(src, dst):
    """Replaces the OpusTags packet (alone on page 2 here) by one with a kept binary tail."""
    pages = ogg_pages(open(src, "rb").read())
    page = pages[1]
    n = page[26]
    body = bytes(page[27 + n:])
    assert body.startswith(b"OpusTags") and sum(page[27:27 + n]) == len(body)
    vendor_len = struct.unpack("<I", body[8:12])[0]
    pos = 12 + vendor_len
    count = struct.unpack("<I", body[pos:pos + 4])[0]
    pos += 4
    for _ in range(count):
        pos += 4 + struct.unpack("<I", body[pos:pos + 4])[0]
    packet = body[:pos] + b"\x01binary tail kept"
    lacing = bytes([255] * (len(packet) // 255) + [len(packet) % 255])
    new = bytearray(page[:26]) + bytes([len(lacing)]) + lacing + packet
    new[22:26] = b"\0\0\0\0"
    new[22:26] = struct.pack("<I", ogg_crc(new))
    pages[1] = new
    open(dst, "wb").write(b"".join(bytes(p) for p in pages))


def boxes(data, start=0, end=None):
    end = len(data) if end is None else end
    pos = start
    while pos < end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
            header = 16
        yield pos, size, header, kind.decode("latin-1")
        pos += size


def to_co64(payload):
    """A box range with every stco turned into co64 (offsets unchanged)."""
    out = b""
    for pos, size, header, kind in boxes(payload):
        box = payload[pos:pos + size]
        if kind in ("trak", "mdia", "minf", "stbl"):
            inner = to_co64(box[header:])
            out += struct.pack(">I4s", 8 + len(inner), kind.encode()) + inner
        elif kind == "stco":
            count = struct.unpack(">I", box[12:16])[0]
            entries = struct.unpack(">%dI" % count, box[16:16 + 4 * count])
            body = box[8:16] + b"".join(struct.pack(">Q", e) for e in entries)
            out += struct.pack(">I4s", 8 + len(body), b"co64") + body
        else:
            out += box
    return out


def shift_co64(payload, threshold, delta):
    out = bytearray(payload)
    for pos, size, header, kind in boxes(payload):
        if kind in ("trak", "mdia", "minf", "stbl"):
            out[pos + header:pos + size] = shift_co64(payload[pos + header:pos + size], threshold, delta)
        elif kind == "co64":
            count = struct.unpack(">I", payload[pos + 12:pos + 16])[0]
            for i in range(count):
                at = pos + 16 + 8 * i
                v = struct.unpack(">Q", payload[at:at + 8])[0]
                if v >= threshold:
                    out[at:at + 8] = struct.pack(">Q", v + delta)
    return bytes(out)


def mp4_co64(src, dst):
    """A fast-start file whose movie box has a 64-bit size and co64 tables."""
    data = open(src, "rb").read()
    moov = next(b for b in boxes(data) if b[3] == "moov")
    pos, size, header, _ = moov
    payload = to_co64(data[pos + header:pos + size])
    new_size = 16 + len(payload)
    payload = shift_co64(payload, pos + size, new_size - size)
    new_moov = struct.pack(">I4sQ", 1, b"moov", new_size) + payload
    open(dst, "wb").write(data[:pos] + new_moov + data[pos + size:])


def main():
    cmd = sys.argv[1]
    png = open("cover.png", "rb").read() if cmd in ("v23", "v22") else b""
    if cmd == "v23":
        prepend(v23_tag(png), sys.argv[2], sys.argv[3], id3v1("V1 Title", "a comment of thirty bytes long"))
    elif cmd == "v23-unsync":
        prepend(v23_unsync_tag(), sys.argv[2], sys.argv[3])
    elif cmd == "v22":
        prepend(v22_tag(png), sys.argv[2], sys.argv[3])
    elif cmd == "v24-footer":
        prepend(v24_footer_tag(), sys.argv[2], sys.argv[3])
    elif cmd == "gap":
        # 512 zero bytes the tag's size leaves out.
        prepend(v23_title_tag("Gap Title") + b"\0" * 512, sys.argv[2], sys.argv[3])
    elif cmd == "broken-next-tag":
        # A second tag header no reader takes, with the audio right after it.
        prepend(v23_title_tag("Broken Next") + b"ID3\xff\xff\0\0\0\0\0", sys.argv[2], sys.argv[3])
    elif cmd == "release-date":
        prepend(release_date_tag(), sys.argv[2], sys.argv[3])
    elif cmd == "id3-flac":
        prepend(v24_tag(), sys.argv[2], sys.argv[3])
    elif cmd == "flac-two-comments":
        flac_second_comments(sys.argv[2], sys.argv[3])
    elif cmd == "opus-tail":
        opus_tail(sys.argv[2], sys.argv[3])
    elif cmd == "mp4-co64":
        mp4_co64(sys.argv[2], sys.argv[3])
    elif cmd == "picture-comment":
        body = struct.pack(">I", int(sys.argv[2])) + struct.pack(">I", 10) + b"image/jpeg" + b"\0" * 20
        data = open(sys.argv[3], "rb").read()
        print("METADATA_BLOCK_PICTURE=" + base64.b64encode(body + struct.pack(">I", len(data)) + data).decode())
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()

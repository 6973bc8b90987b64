"""slx-probe write-tags on MPEG audio whose ID3 tags readers take in an order
of their own: dates in several frames, two tags in a row, an MP2 known only
by its tag, an ID3v1 trailer alone and values readers take past what the
first tag gives. Each edit reads back as made for slx-probe, ffprobe and
mutagen, and the audio packets stay the same; one that would not read back
is refused.
Usage: write_tags_id3_test.py PROBE TESTDATA_TAGWRITE_DIR"""
import json
import os
import sys
import tempfile

from mutagen.id3 import ID3, TIT2

probe, data = sys.argv[1], sys.argv[2]
sys.path.insert(0, data)
from crafted import frame23, frame24, id3v1, tag, text  # noqa: E402  (the fixtures' tag builders)
from tag_checks import fail, run, run_checks, write  # noqa: E402

def slx_tags(path):
    out = json.loads(run([probe, "tracks", path]).stdout)
    return out["tags"], out["cover_sha256"]


def edit(name, src, dst, *args):
    r = run([probe, "write-tags", src, dst] + list(args), check=False)
    if r.returncode != 0:
        fail(name, "write-tags %s: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
        return False
    return True


def ffprobe(path):
    out = json.loads(run(["ffprobe", "-v", "error", "-show_entries", "format_tags:stream=codec_type", "-of", "json",
                          path]).stdout)
    tags = {k.lower(): v for k, v in out.get("format", {}).get("tags", {}).items()}
    return tags, [s["codec_type"] for s in out.get("streams", [])]


def mid3v2(path):
    """The frames mid3v2 lists (it reads the first tag only, or else the trailer), a line each."""
    return run(["mid3v2", "-l", path]).stdout.decode(errors="replace").splitlines()[1:]


def packets(path):
    """The audio packets as ffprobe and slx-probe list them, without times (they follow byte positions)."""
    ff = run(["ffprobe", "-v", "error", "-select_streams", "a", "-show_data_hash", "sha256", "-show_entries",
              "packet=size,data_hash", "-of", "csv=p=0", path]).stdout.decode().split()
    ours = [line.split(",")[3] for line in run([probe, "packets", path]).stdout.decode().split()]
    return ff, ours


def check_dates(tmp, mp3):
    # The year is read from the first TDRC, TYER or TDRL that holds one.
    rows = [
        ("TYER, then TDRL", tag(3, frame23("TIT2", text(0, "T")) + frame23("TYER", text(0, "1999")) +
                            frame23("TDRL", text(0, "2001")))),
        ("TYER, then TDRC", tag(4, frame24("TIT2", text(3, "T")) + frame24("TYER", text(3, "1999")) +
                            frame24("TDRC", text(3, "2005")))),
        ("TDRC without a year, then TYER", tag(4, frame24("TDRC", text(3, "unknown")) + frame24("TYER", text(3, "1999")))),
        ("TDRL, then TYER", tag(4, frame24("TDRL", text(3, "2001")) + frame24("TYER", text(3, "1999")))),
    ]
    for n, (name, old_tag) in enumerate(rows):
        src = write(os.path.join(tmp, "dates%d.mp3" % n), old_tag + mp3)
        year = slx_tags(src)[0].get("year")
        retitled = os.path.join(tmp, "retitled%d.mp3" % n)
        if edit(name, src, retitled, "--set", "title=New"):
            after = slx_tags(retitled)[0]
            if after.get("year") != year or after.get("title") != "New":
                fail(name, "after a title edit the year is %r, the title %r; want %r" % (after.get("year"),
                                                                                        after.get("title"), year))
            frames = ID3(retitled)
            if frames.version != (2, 4, 0) or "TYER" in frames:
                fail(name, "mutagen reads version %r with frames %r" % (frames.version, list(frames.keys())))
        dated = os.path.join(tmp, "dated%d.mp3" % n)
        if edit(name, src, dated, "--set", "year=2024"):
            frames = ID3(dated)
            if slx_tags(dated)[0].get("year") != "2024" or ffprobe(dated)[0].get("date") != "2024" or \
                    [str(f) for f in frames.getall("TDRC")] != ["2024"] or frames.getall("TDRL"):
                fail(name, "a year edit reads %r, ffprobe %r, TDRC %r, TDRL %r" % (
                    slx_tags(dated)[0].get("year"), ffprobe(dated)[0].get("date"), frames.getall("TDRC"),
                    frames.getall("TDRL")))


def check_two_tags(tmp, mp3):
    cover = open(os.path.join(data, "cover.png"), "rb").read()
    first = tag(4, frame24("TPE1", text(3, "First Artist")))
    second = tag(3, frame23("TIT2", text(0, "Second Title")) + frame23("TALB", text(0, "Second Album")) +
                 frame23("APIC", b"\0image/png\0\x03\0" + cover))
    src = write(os.path.join(tmp, "two-tags.mp3"), first + second + mp3)
    before, cover_sha = slx_tags(src)
    ff_before, streams = ffprobe(src)
    if before.get("title") != "Second Title" or cover_sha is None or ff_before.get("title") != "Second Title" or \
            "video" not in streams:
        fail("two tags", "the fixture reads %r, cover %r; ffprobe %r, streams %r" % (before, cover_sha, ff_before,
                                                                                    streams))
    for field in ("cover", "title"):
        name = "two tags, %s cleared" % field
        out = os.path.join(tmp, "cleared-%s.mp3" % field)
        if not edit(name, src, out, "--clear", field):
            continue
        tags, cover_sha = slx_tags(out)
        ff_tags, streams = ffprobe(out)
        want = dict(before)
        want.pop(field, None)
        if tags != want or (cover_sha is None) != (field == "cover"):
            fail(name, "slx-probe reads %r, cover %r; want %r" % (tags, cover_sha, want))
        if ff_tags.get("title") != want.get("title") or ff_tags.get("album") != "Second Album" or \
                ("video" in streams) != (field != "cover"):
            fail(name, "ffprobe reads %r with streams %r" % (ff_tags, streams))
        if packets(out) != packets(src):
            fail(name, "the audio packets changed")


# Each edit as the field it changes, its ffprobe key, its frame and slx-probe's arguments.
EDITS = [
    ("title", "title", "TIT2", ["--set", "title=N"]),
    ("title", "title", "TIT2", ["--clear", "title"]),
    ("album", "album", "TALB", ["--clear", "album"]),
    ("track_total", "track", "TRCK", ["--set", "track_total=9"]),
    ("album_artist", "album_artist", "TPE2", ["--set", "album_artist=Band"]),
]


def check_fields_kept(name, before_path, after_path, field, key, frame):
    """Every field but the edited one reads as before in slx-probe, ffprobe and mid3v2."""
    def but(tags, k):
        return {n: v for n, v in tags.items() if n != k}
    (tags_before, cover_before), (tags_after, cover_after) = slx_tags(before_path), slx_tags(after_path)
    if field == "track_total" and "track" not in tags_before:
        tags_before = dict(tags_before, track="0")  # a total alone is written as 0/total
    if but(tags_before, field) != but(tags_after, field) or cover_before != cover_after:
        fail(name, "slx-probe reads %r, cover %r; before %r, cover %r" % (tags_after, cover_after, tags_before,
                                                                         cover_before))
    (ff_before, streams_before), (ff_after, streams_after) = ffprobe(before_path), ffprobe(after_path)
    if but(ff_before, key) != but(ff_after, key) or streams_before != streams_after:
        fail(name, "ffprobe reads %r with %r; before %r with %r" % (ff_after, streams_after, ff_before, streams_before))
    # mid3v2 reads the first tag only: what it listed stays, and no frame
    # holds the values of two.
    lines_after = mid3v2(after_path)
    lost = [line for line in mid3v2(before_path) if not line.startswith(frame + "=") and line not in lines_after]
    if lost or any(" / " in line for line in lines_after):
        fail(name, "mid3v2 lists %r; lost %r" % (lines_after, lost))


def check_stacked_tags(tmp, mp3):
    cover = open(os.path.join(data, "cover.png"), "rb").read()
    back = open(os.path.join(data, "back.png"), "rb").read()
    files = [
        ("text frames in both tags",
         tag(4, frame24("TIT2", text(3, "A")) + frame24("TPE1", text(3, "X")) + frame24("TRCK", text(3, "3/12"))) +
         tag(3, frame23("TIT2", text(0, "B")) + frame23("TPE1", text(0, "Y")) + frame23("TALB", text(0, "Alb")) +
             frame23("TRCK", text(0, "4/10")))),
        ("user texts in both tags",
         tag(4, frame24("TXXX", text(3, "mood") + b"\0calm") + frame24("TIT2", text(3, "A"))) +
         tag(3, frame23("TXXX", text(0, "mood") + b"\0loud") + frame23("TXXX", text(0, "tempo") + b"\0slow") +
             frame23("TIT2", text(0, "B")) + frame23("TALB", text(0, "Alb")))),
        ("pictures in both tags",
         tag(4, frame24("TIT2", text(3, "A")) + frame24("APIC", b"\0image/png\0\x03\0" + cover)) +
         tag(3, frame23("TALB", text(0, "Alb")) + frame23("TIT2", text(0, "B")) +
             frame23("APIC", b"\0image/png\0\x04\0" + back) + frame23("APIC", b"\0image/png\0\x06\0" + back))),
        # ffprobe reads an ID3v2.2 tag followed by another as it reads no
        # other pair, so the versions are mixed here without it.
        ("ID3v2.3 then ID3v2.4",
         tag(3, frame23("TIT2", text(1, "Three")) + frame23("TPE1", text(0, "P"))) +
         tag(4, frame24("TIT2", text(3, "Four")) + frame24("TPE1", text(3, "Q")) + frame24("TALB", text(3, "Alb")))),
    ]
    for n, (name, tags) in enumerate(files):
        src = write(os.path.join(tmp, "stacked%d.mp3" % n), tags + mp3)
        for m, (field, key, frame, args) in enumerate(EDITS):
            out = os.path.join(tmp, "stacked%d-%d.mp3" % (n, m))
            if edit("%s, %s" % (name, " ".join(args)), src, out, *args):
                check_fields_kept("%s, %s" % (name, " ".join(args)), src, out, field, key, frame)


def check_trailer_alone(tmp, mp3):
    src = write(os.path.join(tmp, "trailer.mp3"), mp3 + id3v1("V1 Title", "a comment")[:125] + bytes([0, 5, 17]))
    if slx_tags(src)[0].get("track") != "5" or ffprobe(src)[0].get("genre") != "Rock":
        fail("trailer alone", "the fixture reads %r, ffprobe %r" % (slx_tags(src)[0], ffprobe(src)[0]))
    for m, (field, key, frame, args) in enumerate(EDITS):
        out = os.path.join(tmp, "trailer-%d.mp3" % m)
        if edit("trailer alone, %s" % " ".join(args), src, out, *args):
            check_fields_kept("trailer alone, %s" % " ".join(args), src, out, field, key, frame)


def check_mid3v2_kept(name, before_path, after_path, frame):
    """Every frame mid3v2 listed with a value, but the edited one, is listed after the edit the same."""
    lines_after = mid3v2(after_path)
    lost = [line for line in mid3v2(before_path)
            if not line.startswith(frame + "=") and not line.endswith("=") and line not in lines_after]
    if lost or any(" / " in line for line in lines_after):
        fail(name, "mid3v2 lists %r; lost %r" % (lines_after, lost))


def check_values_readers_took(tmp, mp3):
    """Values readers take past what the first tag gives: a title behind an
    empty one, a track number from a later tag or the trailer beside a total
    set, a front cover behind a picture without bytes. Every field but the
    edited one reads as before in slx-probe and ffprobe, and mid3v2 lists what
    it listed."""
    cover = open(os.path.join(data, "cover.png"), "rb").read()
    track_in_trailer = id3v1("V1 Title", "a comment")[:125] + bytes([0, 5, 255])
    shapes = [
        ("an empty title before a later one",
         tag(4, frame24("TIT2", text(3, "")) + frame24("TPE1", text(3, "X"))) +
         tag(3, frame23("TIT2", text(0, "B")) + frame23("TALB", text(0, "Alb"))), b"",
         ("album", "album", "TALB", ["--set", "album=New"])),
        ("a total alone before a later number",
         tag(3, frame23("TRCK", text(0, "/12")) + frame23("TIT2", text(0, "T"))) + tag(4, frame24("TRCK", text(3, "3"))),
         b"", ("track_total", "track", "TRCK", ["--set", "track_total=20"])),
        ("a track number in the trailer alone", tag(4, frame24("TIT2", text(3, "A"))), track_in_trailer,
         ("track_total", "track", "TRCK", ["--set", "track_total=9"])),
        ("a picture without bytes before a front cover",
         tag(4, frame24("APIC", b"\0image/png\0\x04\0") + frame24("TIT2", text(3, "S"))) +
         tag(3, frame23("APIC", b"\0image/png\0\x03\0" + cover) + frame23("TALB", text(0, "Alb"))), b"",
         ("album", "album", "TALB", ["--set", "album=New"])),
    ]
    for n, (name, tags, trailer, (field, key, frame, args)) in enumerate(shapes):
        src = write(os.path.join(tmp, "kept%d.mp3" % n), tags + mp3 + trailer)
        out = os.path.join(tmp, "kept%d-edited.mp3" % n)
        name = "%s, %s" % (name, " ".join(args))
        if not edit(name, src, out, *args):
            continue
        (tags_before, cover_before), (tags_after, cover_after) = slx_tags(src), slx_tags(out)
        others = [k for k in set(tags_before) | set(tags_after) if k != field]
        if any(tags_before.get(k) != tags_after.get(k) for k in others) or cover_before != cover_after:
            fail(name, "slx-probe reads %r, cover %r; before %r, cover %r" % (tags_after, cover_after, tags_before,
                                                                             cover_before))
        (ff_before, streams_before), (ff_after, streams_after) = ffprobe(src), ffprobe(out)
        others = [k for k in set(ff_before) | set(ff_after) if k != key]
        if any(ff_before.get(k) != ff_after.get(k) for k in others) or streams_before != streams_after:
            fail(name, "ffprobe reads %r with %r; before %r with %r" % (ff_after, streams_after, ff_before,
                                                                       streams_before))
        check_mid3v2_kept(name, src, out, frame)


def check_refused_read_back(tmp, mp3):
    """A later tag of version 0 is read by readers but not taken for a tag by
    the writer: clearing the album it holds would not read back, so nothing
    is written."""
    src = write(os.path.join(tmp, "version0.mp3"),
                tag(4, frame24("TIT2", text(3, "T"))) + tag(0, frame23("TALB", text(0, "Alb"))) + mp3)
    out = os.path.join(tmp, "version0-edited.mp3")
    r = run([probe, "write-tags", src, out, "--clear", "album"], check=False)
    want = "slx-probe: the edited tags would not read back as asked, so nothing was written"
    if r.returncode != 1 or r.stderr.decode(errors="replace").strip() != want or os.path.exists(out):
        fail("version 0 tag", "status %d: %s" % (r.returncode, r.stderr.decode(errors="replace").strip()))


def check_mp2(tmp):
    src = os.path.join(tmp, "tone.mp2")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
         "-c:a", "mp2", "-b:a", "64k", "-f", "mp2", src])
    bare = packets(src)
    tags = ID3()
    tags.add(TIT2(encoding=3, text="Only"))
    tags.save(src)
    cleared = os.path.join(tmp, "cleared.mp2")
    again = os.path.join(tmp, "again.mp2")
    if edit("mp2", src, cleared, "--clear", "title") and edit("mp2 tagged again", cleared, again, "--set",
                                                              "title=Again"):
        if slx_tags(again)[0].get("title") != "Again" or ffprobe(again)[0].get("title") != "Again":
            fail("mp2 tagged again", "reads %r, ffprobe %r" % (slx_tags(again)[0], ffprobe(again)[0]))
        for path in (cleared, again):
            if packets(path) != bare:
                fail("mp2", "the audio packets of %s changed" % os.path.basename(path))


def main():
    mp3 = open(os.path.join(data, "plain.mp3"), "rb").read()
    with tempfile.TemporaryDirectory() as tmp:
        return run_checks([lambda: check_dates(tmp, mp3), lambda: check_two_tags(tmp, mp3),
                           lambda: check_stacked_tags(tmp, mp3), lambda: check_trailer_alone(tmp, mp3),
                           lambda: check_values_readers_took(tmp, mp3), lambda: check_refused_read_back(tmp, mp3),
                           lambda: check_mp2(tmp)])


sys.exit(main())

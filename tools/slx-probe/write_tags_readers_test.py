"""slx-probe write-tags keeps every value other programs show: a FLAC file
behind an ID3v2 tag, with no comment block, an empty one or one holding some
fields, and one with its comments cleared behind a tagger's tag holding text
frames no field shows or lyrics in several languages beside a user text or
comment named LYRICS; an MP3 file whose ID3v2 tag gives nothing, pictures
alone, a title alone, or frames that show no text (empty, or a first value
that is empty), with an ID3v1 trailer; and an MP3 file with two leading
tags, the first holding a picture readers may pass over. After each edit
slx-probe, ffprobe and mutagen read every value and picture they read
before, but the edited one (ffprobe, behind the tagger's tag, under any
name), no picture's bytes leave the file, and slx-probe and ffprobe read the
edited field as asked. No edit of these files is refused.
Usage: write_tags_readers_test.py PROBE TESTDATA_TAGWRITE_DIR [I/N]
Given I/N, the run edits the I-th of N shares of the files."""
import collections
import hashlib
import json
import os
import shutil
import sys
import tempfile

import mutagen
import mutagen.id3
from mutagen.flac import FLAC
from mutagen.id3 import APIC, COMM, ID3, TALB, TIT2, TXXX, USLT

probe, data = sys.argv[1], sys.argv[2]
SHARE, SHARES = map(int, (sys.argv[3] if len(sys.argv) > 3 else "0/1").split("/"))
sys.path.insert(0, data)
from crafted import frame22, frame23, frame24, id3v1, tag, text  # noqa: E402  (the fixtures' tag builders)
from tag_checks import fail, run, run_checks, write  # noqa: E402

TONE = "sine=frequency=440:sample_rate=44100:duration=0.2"
NEW_COVER = os.path.join(data, "new-cover.png")


def sha256(data_bytes):
    return hashlib.sha256(data_bytes).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def edit(name, src, dst, args):
    r = run([probe, "write-tags", src, dst] + args, check=False)
    if r.returncode != 0:
        fail(name, "write-tags %s: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
        return False
    return True


# Readers' own names for the fields, in slx-probe's names. Track and disc
# pairs ("3/12") are split into number and total.
KEYS = {"tracknumber": "track", "discnumber": "disc", "tpa": "disc", "date": "year",
        "tracktotal": "track_total", "totaltracks": "track_total", "trackstotal": "track_total",
        "disctotal": "disc_total", "totaldiscs": "disc_total", "discstotal": "disc_total",
        "albumartist": "album_artist", "album artist": "album_artist", "description": "comment"}
ID3_KEYS = {"TIT2": "title", "TPE1": "artist", "TALB": "album", "TPE2": "album_artist", "TCON": "genre",
            "TRCK": "track", "TPOS": "disc", "TDRC": "year"}


def number(value):
    return str(int(value)) if value.strip().isdigit() else value


def facts(key, value):
    """A reader's key and value as (field, value) pairs in slx-probe's names."""
    key = KEYS.get(key.lower(), key.lower())
    if key == "encoder" and value.startswith("Lavf"):
        return []  # ffmpeg's own mark on the fixtures
    if key in ("track", "disc"):
        n, _, total = value.partition("/")
        return [(key, number(n))] + ([(key + "_total", number(total))] if total else [])
    return [(key, number(value) if key.endswith("_total") else value)]


class View:
    """What one reader shows of a file: its (field, value) pairs and its
    pictures, each as (picture type as the reader names it, SHA-256)."""

    def __init__(self, values, pictures):
        self.values, self.pictures = set(values), collections.Counter(pictures)

    def field(self, key):
        return {v for k, v in self.values if k == key}


def slx_view(path):
    out = json.loads(run([probe, "tracks", path]).stdout)
    return View(out["tags"].items(), [("cover", out["cover_sha256"])] if out["cover_sha256"] else [])


def ffprobe_view(path):
    # Attached pictures are video streams, each with one packet: the picture.
    out = json.loads(run(["ffprobe", "-v", "error", "-show_data_hash", "sha256", "-show_entries",
                          "format_tags:stream=index,codec_type:stream_disposition=attached_pic:stream_tags=comment:"
                          "packet=stream_index,data_hash", "-of", "json", path]).stdout)
    values = [f for k, v in out.get("format", {}).get("tags", {}).items() for f in facts(k, v)]
    kinds = {s["index"]: s.get("tags", {}).get("comment") for s in out.get("streams", [])
             if s["codec_type"] == "video" and s.get("disposition", {}).get("attached_pic")}
    pictures = [(kinds[p["stream_index"]], p["data_hash"].split(":")[-1]) for p in out.get("packets", [])
                if p["stream_index"] in kinds]
    return View(values, pictures)


def mutagen_view(path):
    """FLAC: the comment block and picture blocks; MP3: the first ID3v2 tag
    with the trailer's fields it lacks (mutagen merges the two itself)."""
    f = mutagen.File(path)
    if f is None or f.tags is None:
        return View([], [])
    if isinstance(f, FLAC):
        return View([x for k, v in f.tags for x in facts(k, v)], [(p.type, sha256(p.data)) for p in f.pictures])
    values, pictures = [], []
    for frame in f.tags.values():
        fid = frame.FrameID
        if fid == "APIC":
            pictures.append((int(frame.type), sha256(frame.data)))
        elif fid == "COMM":
            # The trailer's comment is merged as "ID3v1 Comment".
            key = "comment" if frame.desc in ("", "ID3v1 Comment") else "comment:" + frame.desc
            values += [(key, str(t)) for t in frame.text]
        elif fid == "TXXX":
            values += [x for t in frame.text for x in facts(frame.desc, str(t))]
        elif fid == "TCON":
            values += [("genre", g) for g in frame.genres]
        elif fid in ID3_KEYS:
            values += [x for t in frame.text for x in facts(ID3_KEYS[fid], str(t))]
        else:
            values.append((frame.HashKey, str(frame)))
    return View(values, pictures)


# Pictures no reader may show (an ID3v2.3 grouped frame): their bytes
# stay in the file.
PICTURES = [read(os.path.join(data, name)) for name in ("cover.png", "back.png")]


def bytes_view(path):
    held = read(path)
    return View([], [("bytes", sha256(p)) for p in PICTURES if p in held])


# Each reader, and whether it reads the edited field as asked: mutagen fills
# the first ID3v2 tag's gaps from the trailer, which a clear may leave.
READERS = [("slx-probe", slx_view, True), ("ffprobe", ffprobe_view, True), ("mutagen", mutagen_view, False),
           ("the file's bytes", bytes_view, False)]

# Each edit as the field it changes, the value it reads as after (None:
# gone) and slx-probe's arguments; the cover's value is its SHA-256.
EDITS = [
    ("album", "New", ["--set", "album=New"]),
    ("artist", None, ["--clear", "artist"]),
    ("album_artist", "Band", ["--set", "album_artist=Band"]),
    ("track_total", "20", ["--set", "track_total=20"]),
    ("cover", sha256(read(NEW_COVER)), ["--cover", NEW_COVER]),
    ("cover", None, ["--clear", "cover"]),
]


def check_edit(name, views_before, out, field, want, renamed, misread):
    """renamed: ffprobe may show a value under another name after the edit;
    misread: (reader, value) pairs a reader need not keep."""
    for (reader, view, shows_edit), before in zip(READERS, views_before):
        after = view(out)
        under_any_name = renamed and reader == "ffprobe"
        shown = {v for _, v in after.values} if under_any_name else after.values
        lost = sorted((k, v) for k, v in before.values if k != field and (reader, (k, v)) not in misread and
                      (v if under_any_name else (k, v)) not in shown)
        if lost:
            fail(name, "%s no longer reads %r; it reads %r" % (reader, lost, sorted(after.values)))
        if field != "cover" and before.pictures - after.pictures:
            fail(name, "%s lost the pictures %r; it reads %r" % (reader, sorted(before.pictures - after.pictures),
                                                                 sorted(after.pictures)))
        if not shows_edit:
            continue
        if field == "cover":
            hashes = {sha for _, sha in after.pictures}
            if (want not in hashes) if want else hashes:
                fail(name, "%s reads the pictures %r" % (reader, sorted(after.pictures)))
        elif after.field(field) != ({want} if want else set()):
            fail(name, "%s reads %s as %r" % (reader, field, sorted(after.field(field))))


shapes = -1  # the files met so far, the one edited now among them


def check_shape(tmp, name, path, ffprobe_reads, renamed=False, misread=frozenset()):
    """Every edit of one file; ffprobe_reads holds values (a picture as its
    SHA-256) ffprobe must read in it, so that the shape is as meant."""
    global shapes
    shapes += 1
    if shapes % SHARES != SHARE:
        return
    before = [view(path) for _, view, _ in READERS]
    shown = before[1].values | {("picture", sha) for _, sha in before[1].pictures}
    if not ffprobe_reads <= shown:
        fail(name, "ffprobe reads the fixture as %r" % sorted(shown))
    for n, (field, want, args) in enumerate(EDITS):
        if field == "cover" and want is None and not any(v.pictures for v in before):
            continue
        row = "%s, %s" % (name, " ".join(os.path.basename(a) for a in args))
        out = os.path.join(tmp, "%s-%d%s" % (os.path.basename(path).rsplit(".", 1)[0], n, os.path.splitext(path)[1]))
        if edit(row, path, out, args):
            check_edit(row, before, out, field, want, renamed, misread)


# The ID3 frames of one full tag in each version: title, artist, album,
# track, disc, year, genre, comment and user text.
ID3_FRAMES = {2: (frame22, 0, ["TT2", "TP1", "TAL", "TRK", "TPA", "TYE", "TCO", "COM", "TXX"]),
              3: (frame23, 0, ["TIT2", "TPE1", "TALB", "TRCK", "TPOS", "TYER", "TCON", "COMM", "TXXX"]),
              4: (frame24, 3, ["TIT2", "TPE1", "TALB", "TRCK", "TPOS", "TDRC", "TCON", "COMM", "TXXX"])}


def full_id3(version):
    frame, enc, ids = ID3_FRAMES[version]
    texts = ["Id3 Title", "Id3 Ärtist", "Id3 Album", "3/12", "1/2", "1999", "Jazz"]
    frames = b"".join(frame(fid, text(enc, value)) for fid, value in zip(ids, texts))
    frames += frame(ids[7], bytes([enc]) + b"eng" + text(enc, "")[1:] + b"\0" + text(enc, "a comment")[1:])
    frames += frame(ids[8], text(enc, "REPLAYGAIN_TRACK_GAIN") + b"\0" + text(enc, "-6.50 dB")[1:])
    return tag(version, frames)


def ffmpeg_flac(path, *options):
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", TONE] + list(options) + ["-c:a", "flac", path])
    return path


def check_flac_behind_id3(tmp):
    # ffmpeg leaves a comment block with its name alone; metaflac takes it
    # out or fills it.
    empty = ffmpeg_flac(os.path.join(tmp, "empty.flac"), "-fflags", "+bitexact")
    none, some = os.path.join(tmp, "none.flac"), os.path.join(tmp, "some.flac")
    shutil.copy(empty, none)
    run(["metaflac", "--remove", "--block-type=VORBIS_COMMENT", none])
    shutil.copy(empty, some)
    run(["metaflac", "--set-tag=TITLE=Id3 Title", "--set-tag=ARTIST=Flac Artist", some])
    # ffprobe reads the ID3 tag while the block holds no value, else the block alone.
    id3_values = {("album", "Id3 Album"), ("comment", "a comment"), ("disc_total", "2")}
    blocks = [("no comment block", none, id3_values), ("an empty comment block", empty, id3_values),
              ("a comment block with fields", some, {("artist", "Flac Artist")})]
    for version in (2, 3, 4):
        for block, flac, reads in blocks:
            path = write(os.path.join(tmp, "v2%d-%s" % (version, os.path.basename(flac))),
                         full_id3(version) + read(flac))
            check_shape(tmp, "FLAC behind ID3v2.%d with %s" % (version, block), path, reads)


# Text frames that no field of slx-probe's shows, and the fields, as a
# tagger writes them; each value is one no other frame shows.
TAGGER_TEXTS = [("TIT2", "Id3 Title"), ("TPE1", "Id3 Artist"), ("TALB", "Id3 Album"), ("TRCK", "4/12"),
                ("TPOS", "2/3"), ("TDRC", "1999"), ("TCON", "Jazz"), ("TSRC", "USRC17607839"), ("TBPM", "120"),
                ("TKEY", "Am"), ("TMOO", "Calm"), ("TIT3", "Live Take"), ("TCMP", "1"), ("TSOP", "Artist, Id3"),
                ("TSOA", "Album, Id3"), ("TSOT", "Title, Id3"), ("TSO2", "Band, The"), ("TEXT", "A Lyricist"),
                ("TPE4", "A Remixer"), ("TMED", "CD"), ("TDOR", "1990-05-06")]


def mutagen_tag(tmp, version, frames, v23_sep="/"):
    """The frames as mutagen saves them in one tag; v23_sep None joins an
    ID3v2.3 frame's values with a zero byte, as ID3v2.4 does."""
    tags = ID3()
    for frame in frames:
        tags.add(frame)
    path = write(os.path.join(tmp, "mutagen.id3"), b"")
    tags.save(path, v2_version=version, v23_sep=v23_sep)
    return read(path)


def tagger_frames():
    return ([mutagen.id3.Frames[fid](encoding=3, text=value) for fid, value in TAGGER_TEXTS] +
            [USLT(encoding=3, lang="eng", desc="", text="la la la")])


def flac_comment_states(tmp):
    """A FLAC stream's comments as a tagger that clears them leaves them (the
    vendor alone) and as ffmpeg's bit-exact mode writes them."""
    cleared = ffmpeg_flac(os.path.join(tmp, "cleared.flac"))
    run(["metaflac", "--remove-all-tags", cleared])
    bitexact = ffmpeg_flac(os.path.join(tmp, "bitexact.flac"), "-fflags", "+bitexact")
    return [("cleared", cleared), ("as ffmpeg's bit-exact mode writes them", bitexact)]


def check_flac_behind_tagger_frames(tmp):
    reads = {("album", "Id3 Album"), ("tbpm", "120"), ("lyrics-eng", "la la la")}
    for version in (3, 4):
        for comments, flac in flac_comment_states(tmp):
            path = write(os.path.join(tmp, "tagger%d-%s" % (version, os.path.basename(flac))),
                         mutagen_tag(tmp, version, tagger_frames()) + read(flac))
            # ffprobe shows the comments under their own names.
            check_shape(tmp, "FLAC with its comments %s behind a mutagen ID3v2.%d tag" % (comments, version), path,
                        reads, renamed=True)


def check_flac_behind_lyrics(tmp):
    # ffprobe names each lyrics frame by its description and language; a
    # user text or comment named LYRICS it shows under that name.
    lyrics = [("eng", "", "la la"), ("deu", "", "la la de"), ("fra", "", "la la fr"), ("eng", "Verse", "a verse")]
    besides = [("a user text", TXXX(encoding=3, desc="LYRICS", text="user lyrics")),
               ("a comment", COMM(encoding=3, lang="eng", desc="LYRICS", text="comment lyrics"))]
    for version in (3, 4):
        for n, (beside, named) in enumerate(besides):
            frames = ([TIT2(encoding=3, text="Id3 Title"), TALB(encoding=3, text="Id3 Album")] +
                      [USLT(encoding=3, lang=lang, desc=desc, text=words) for lang, desc, words in lyrics] + [named])
            reads = ({("album", "Id3 Album"), ("lyrics", str(named))} |
                     {("lyrics-%s%s" % (desc.lower() + "-" if desc else "", lang), words)
                      for lang, desc, words in lyrics})
            for comments, flac in flac_comment_states(tmp):
                path = write(os.path.join(tmp, "lyrics%d-%d-%s" % (version, n, os.path.basename(flac))),
                             mutagen_tag(tmp, version, frames) + read(flac))
                check_shape(tmp, "FLAC with its comments %s behind a mutagen ID3v2.%d tag of lyrics in three "
                            "languages, with a description, and %s named LYRICS" % (comments, version, beside), path,
                            reads, renamed=True)


def id3v1_1():
    def field(s, size):
        return s.encode("latin-1").ljust(size, b"\0")
    return (b"TAG" + field("V1 Title", 30) + field("V1 Artist", 30) + field("V1 Album", 30) + b"1998" +
            field("v1 comment", 28) + bytes([0, 5, 17]))  # track 5, genre Rock


def check_mp3_with_trailer(tmp, mp3):
    # ffprobe reads the trailer while the ID3v2 tag gives no value.
    trailer_values = {("title", "V1 Title"), ("track", "5"), ("genre", "Rock")}
    heads = [("a header alone", tag(3, b""), trailer_values),
             ("512 bytes of padding", tag(3, b"\0" * 512), trailer_values),
             ("a title alone", tag(3, frame23("TIT2", text(0, "Only Title"))), {("title", "Only Title")})]
    for n, (head, id3, reads) in enumerate(heads):
        path = write(os.path.join(tmp, "trailer%d.mp3" % n), id3 + mp3 + id3v1_1())
        check_shape(tmp, "MP3 with an ID3v2 tag of %s and an ID3v1 trailer" % head, path, reads)


def picture_frame(version, kind, png):
    if version == 2:
        return frame22("PIC", b"\0PNG" + bytes([kind]) + b"\0" + png)
    return {3: frame23, 4: frame24}[version]("APIC", b"\0image/png\0" + bytes([kind]) + b"\0" + png)


def trailers():
    """Each kind of ID3v1 trailer with the values ffprobe shows of it."""
    return [("v1.0", id3v1("V1 Title", "a comment of thirty bytes long"),
             {("title", "V1 Title"), ("comment", "a comment of thirty bytes long"), ("genre", "Other")}),
            ("v1.1", id3v1_1(), {("title", "V1 Title"), ("track", "5"), ("genre", "Rock")})]


def v1_0_misread(v1):
    """mutagen takes the last byte of an ID3v1.0 comment for a track number."""
    return {("mutagen", ("track", str(v1[126])))} if v1[125] else set()


def check_pictures_over_trailer(tmp, mp3):
    # ffprobe reads the trailer while the ID3v2 tags show no text, pictures
    # aside.
    cover, back = PICTURES
    for version in (2, 3, 4):
        heads = [("a front cover", picture_frame(version, 3, cover), [cover]),
                 ("a back cover and a front cover", picture_frame(version, 4, back) + picture_frame(version, 3, cover),
                  [back, cover]),
                 ("a back cover and padding", picture_frame(version, 4, back) + b"\0" * 512, [back])]
        for head, frames, pictures in heads:
            for trailer, v1, reads in trailers():
                path = write(os.path.join(tmp, "pictures%d-%d-%s.mp3" % (version, len(frames), trailer)),
                             tag(version, frames) + mp3 + v1)
                check_shape(tmp, "MP3 with an ID3v2.%d tag of %s and an ID3%s trailer" % (version, head, trailer), path,
                            reads | {("picture", sha256(p)) for p in pictures}, misread=v1_0_misread(v1))


def check_frames_showing_no_text_over_trailer(tmp, mp3):
    # ffprobe reads the trailer while the ID3v2 tag shows no text: an empty
    # title and album, or a title whose first value is empty beside a front
    # cover, as mutagen writes it.
    cover = PICTURES[0]
    for version in (3, 4):
        frame, encoding = {3: (frame23, 0), 4: (frame24, 3)}[version]
        first_empty = [TIT2(encoding=3, text=["", "Second"]),
                       APIC(encoding=0, mime="image/png", type=3, desc="", data=cover)]
        heads = [("an empty title and album", tag(version, frame("TIT2", text(encoding, "")) +
                                                  frame("TALB", text(encoding, ""))), set()),
                 ("a title whose first value is empty beside a front cover",
                  mutagen_tag(tmp, version, first_empty, v23_sep=None), {("picture", sha256(cover))})]
        for n, (head, id3, pictures) in enumerate(heads):
            for trailer, v1, reads in trailers():
                path = write(os.path.join(tmp, "no-text%d-%d-%s.mp3" % (version, n, trailer)), id3 + mp3 + v1)
                check_shape(tmp, "MP3 with an ID3v2.%d tag of %s and an ID3%s trailer" % (version, head, trailer), path,
                            reads | pictures, misread=v1_0_misread(v1))


def check_stacked_tags(tmp, mp3):
    cover, back = PICTURES
    artist4, artist3 = frame24("TPE1", text(3, "First Artist")), frame23("TPE1", text(0, "First Artist"))
    firsts = [("a back cover", tag(4, artist4 + frame24("APIC", b"\0image/png\0\x04\0" + back))),
              ("a picture of type 0", tag(4, artist4 + frame24("APIC", b"\0image/png\0\x00\0" + back))),
              # ID3v2.3 grouping: the group byte comes before the body.
              ("a grouped picture", tag(3, artist3 + frame23("APIC", b"\x07\0image/png\0\x04\0" + back, 0x0020)))]
    second = tag(3, frame23("TALB", text(0, "Second Album")) + frame23("TIT2", text(0, "Second Title")) +
                 frame23("APIC", b"\0image/png\0\x03\0" + cover))
    for n, (first, id3) in enumerate(firsts):
        path = write(os.path.join(tmp, "stacked%d.mp3" % n), id3 + second + mp3)
        check_shape(tmp, "MP3 with a first tag holding %s and a front cover in the second" % first, path,
                    {("album", "Second Album"), ("picture", sha256(cover))})


def main():
    with tempfile.TemporaryDirectory() as tmp:
        mp3 = os.path.join(tmp, "tone.mp3")
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", TONE, "-c:a", "libmp3lame", "-b:a", "64k",
             "-write_xing", "0", "-id3v2_version", "0", mp3])
        mp3 = read(mp3)
        return run_checks([lambda: check_flac_behind_id3(tmp), lambda: check_flac_behind_tagger_frames(tmp),
                           lambda: check_flac_behind_lyrics(tmp), lambda: check_mp3_with_trailer(tmp, mp3),
                           lambda: check_pictures_over_trailer(tmp, mp3),
                           lambda: check_frames_showing_no_text_over_trailer(tmp, mp3),
                           lambda: check_stacked_tags(tmp, mp3)])


sys.exit(main())

"""The checks behind write_tags_test.sh (see there)."""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

from mutagen.id3 import ID3, ID3NoHeaderError

probe, data = sys.argv[1], sys.argv[2]
# An optional SHARD/SHARDS third argument runs every SHARDS-th fixture from
# the SHARD-th on (the checks that need no fixture with shard 0), so that
# several runs share the work.
SHARD, SHARDS = map(int, (sys.argv[3] if len(sys.argv) > 3 else "0/1").split("/"))
failures = []

FIXTURES = ["plain.mp3", "tagged.mp3", "v23.mp3", "v23-unsync.mp3", "v22.mp3", "v24-footer.mp3", "gap.mp3",
            "broken-next-tag.mp3", "release-date.mp3",
            "pictures.flac", "id3.flac", "vorbis.ogg", "big-comments.ogg", "tail.opus", "chained.ogg",
            "faststart.m4a", "moov-at-end.m4a", "co64.m4a", "frag-relative.m4a", "frag-absolute.m4a",
            "frag-mfra.m4a"]
# Files whose media data must not move: edits that would move it are refused.
REFUSALS = {"frag-absolute.m4a": "slx-probe: this file cannot be edited: a fragmented file with absolute data offsets",
            "frag-mfra.m4a": "slx-probe: this file cannot be edited: a fragmented file with a random access index"}
COVER = os.path.join(data, "new-cover.png")
COVER_SHA = hashlib.sha256(open(COVER, "rb").read()).hexdigest()
SET_ALL = {"title": "New Title", "artist": "New Artist", "album": "New Album", "album_artist": "New Band",
           "genre": "Jazz", "track": "4", "track_total": "10", "disc": "2", "disc_total": "3", "year": "2024"}
TEXT_FIELDS = ["title", "artist", "album", "album_artist", "genre"]
FIELDS = list(SET_ALL)
# Comment keys each field of a Vorbis comment edit owns.
COMMENT_KEYS = {"title": ["TITLE"], "artist": ["ARTIST"], "album": ["ALBUM"],
                "album_artist": ["ALBUMARTIST", "ALBUM ARTIST"], "genre": ["GENRE"],
                "track": ["TRACKNUMBER", "TRACKTOTAL", "TOTALTRACKS", "TRACKSTOTAL"],
                "track_total": ["TRACKNUMBER", "TRACKTOTAL", "TOTALTRACKS", "TRACKSTOTAL"],
                "disc": ["DISCNUMBER", "DISCTOTAL", "TOTALDISCS", "DISCSTOTAL"],
                "disc_total": ["DISCNUMBER", "DISCTOTAL", "TOTALDISCS", "DISCSTOTAL"], "year": ["DATE", "YEAR"],
                "cover": ["METADATA_BLOCK_PICTURE", "COVERART", "COVERARTMIME"]}
ID3_FRAMES = {"title": "TIT2", "artist": "TPE1", "album": "TALB", "album_artist": "TPE2", "genre": "TCON",
              "year": "TDRC"}


def run(args, check=True):
    r = subprocess.run(args, capture_output=True)
    if check and r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (args[0], r.stderr.decode(errors="replace")))
    return r


def fail(name, message):
    failures.append("FAIL %s: %s" % (name, message))


def audio_md5(path):
    out = run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "framemd5", "-"])
    # Side data is left out: Ogg's first packet carries the comments there.
    lines = [re.sub(r", S=.*", "", line) for line in out.stdout.decode().splitlines() if not line.startswith("#")]
    if path.endswith(".mp3"):
        # ffmpeg guesses MP3 times from byte positions, which move with the tag.
        lines = [re.sub(r"^(\d+),[^,]*,[^,]*,", r"\1,", line) for line in lines]
    return lines


def slx_tags(path):
    out = json.loads(run([probe, "tracks", path]).stdout)
    return out["tags"], out["cover_sha256"]


def ffprobe_tags(path):
    out = json.loads(run(["ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json",
                          path]).stdout)
    tags = {k.lower(): v for k, v in out.get("format", {}).get("tags", {}).items()}
    for stream in out.get("streams", []):
        tags.update({k.lower(): v for k, v in stream.get("tags", {}).items()})
    return tags


def comments(path):
    if path.endswith(".flac"):
        out = run(["metaflac", "--export-tags-to=-", path]).stdout
    elif path.endswith(".opus"):
        # vorbiscomment reads Vorbis only; Opus comments through mutagen.
        out = run(["mutagen-inspect", path]).stdout
        lines = out.decode().splitlines()[2:]
        return [l for l in lines if "=" in l]
    else:
        out = run(["vorbiscomment", "-l", path]).stdout
    return out.decode("utf-8", errors="replace").splitlines()


def key(comment):
    return comment.split("=", 1)[0].upper()


def front_cover(path, tmp):
    """The bytes of the stream ffprobe labels the front cover (MP4 covers carry no label)."""
    out = json.loads(run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path]).stdout)
    video = [s for s in out.get("streams", []) if s.get("codec_type") == "video"]
    for n, s in enumerate(video):
        label = s.get("tags", {}).get("comment")
        if label == "Cover (front)" or (path.endswith(".m4a") and s.get("disposition", {}).get("attached_pic")):
            target = os.path.join(tmp, "c.bin")
            run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-map", "0:v:%d" % n, "-c", "copy",
                 "-frames:v", "1", "-f", "image2", target])
            return open(target, "rb").read()
    return None


def edit_args(edit, old_title):
    if edit == "set-all":
        return sum((["--set", "%s=%s" % kv] for kv in SET_ALL.items()), []) + ["--cover", COVER]
    if edit == "clear-all":
        return sum((["--clear", f] for f in FIELDS + ["cover"]), [])
    if edit == "set-cover":
        return ["--cover", COVER]
    if edit == "clear-cover":
        return ["--clear", "cover"]
    if edit == "title-longer":
        return ["--set", "title=" + old_title + "x" * 3000]
    if edit == "title-shorter":
        return ["--set", "title=" + old_title + "x" * 2980]
    return []


def expected_values(edit, old_title):
    """Field -> expected text (None: absent), for the fields the edit names."""
    if edit == "set-all":
        return dict(SET_ALL)
    if edit == "clear-all":
        return {f: None for f in FIELDS}
    if edit == "title-longer":
        return {"title": old_title + "x" * 3000}
    if edit == "title-shorter":
        return {"title": old_title + "x" * 2980}
    return {}


def touched_fields(edit):
    return {"set-all": FIELDS + ["cover"], "clear-all": FIELDS + ["cover"], "set-cover": ["cover"],
            "clear-cover": ["cover"], "title-longer": ["title"], "title-shorter": ["title"]}.get(edit, [])


def check_comments(name, before, after, edit, values):
    owned = {k for f in touched_fields(edit) for k in COMMENT_KEYS[f]}
    kept_before = [c for c in before if key(c) not in owned]
    kept_after = [c for c in after if key(c) not in owned]
    if kept_before != kept_after:
        fail(name, "untouched comments changed: %r -> %r" % (kept_before, kept_after))
    new = [c for c in after if key(c) in owned]
    want = []
    for field, value in values.items():
        if value is None:
            continue
        want.append({"title": "TITLE", "artist": "ARTIST", "album": "ALBUM", "album_artist": "ALBUMARTIST",
                     "genre": "GENRE", "track": "TRACKNUMBER", "track_total": "TRACKTOTAL", "disc": "DISCNUMBER",
                     "disc_total": "DISCTOTAL", "year": "DATE"}[field] + "=" + value)
    got = [c for c in new if key(c) != "METADATA_BLOCK_PICTURE"]
    if sorted(got) != sorted(want):
        fail(name, "edited comments %r, want %r" % (got, want))


def check_id3(name, out, edit, values, fixture):
    if open(out, "rb").read(3) == b"ID3" and ID3(out).version != (2, 4, 0):
        fail(name, "not an ID3v2.4 tag: %r" % (ID3(out).version,))
    run(["mid3v2", "--list", out])
    # The ID3v2 frames alone: mid3v2 mixes in the ID3v1 trailer, whose track
    # byte it reads even where a 30-byte comment fills it.
    try:
        frames = [f.pprint() for f in ID3(out, load_v1=False).values()]
    except ID3NoHeaderError:
        frames = []
    have = {l.split("=", 1)[0]: l.split("=", 1)[1] for l in frames if "=" in l}
    for field, frame in ID3_FRAMES.items():
        if field in values:
            want = values[field]
            if (have.get(frame) if want is not None else frame in have) != (want if want is not None else False):
                fail(name, "%s is %r, want %r" % (frame, have.get(frame), want))
    pairs = {"set-all": {"TRCK": "4/10", "TPOS": "2/3"}, "clear-all": {"TRCK": None, "TPOS": None}}.get(edit, {})
    for frame, value in pairs.items():
        if have.get(frame) != value:
            fail(name, "%s is %r, want %r" % (frame, have.get(frame), value))
    migrated = {"v23.mp3": {"TDOR": "1990", "TDRC": "1999-05-12 13:30", "TCOM": "Compressed Composer"},
                "v22.mp3": {"TDOR": "1985", "PCNT": "9", "TPE1": "Old Two"}}.get(fixture, {})
    for frame, value in migrated.items():
        if frame in ID3_FRAMES.values() and edit in ("set-all", "clear-all"):
            continue
        if have.get(frame) != value:
            fail(name, "%s is %r, want %r" % (frame, have.get(frame), value))
    if fixture == "v23.mp3" and not edit.startswith("clear") and "APIC=cover back" not in "\n".join(frames):
        fail(name, "the back cover is gone")


def check_output(fixture, edit, out, tmp, before):
    name = "%s %s" % (fixture, edit)
    old_title = before["slx"][0].get("title", "")
    values = expected_values(edit, old_title)
    # Readers prefer the untouched ID3 tag in front of this FLAC stream for
    # the fields it holds; its comments are checked below.
    shadowed = {"title", "disc", "disc_total"} if fixture == "id3.flac" else set()
    read_values = {f: v for f, v in values.items() if f not in shadowed}
    if audio_md5(out) != before["md5"]:
        fail(name, "the audio changed")
    tags = ffprobe_tags(out)
    for field, value in read_values.items():
        if field not in TEXT_FIELDS and field != "year":
            continue
        keys = {"album_artist": ["album_artist", "albumartist", "album artist"], "year": ["date", "year"]}.get(
            field, [field])
        found = [tags[k] for k in keys if k in tags]
        if value is None and found:
            fail(name, "ffprobe still shows %s=%r" % (field, found))
        if value is not None and value not in found:
            fail(name, "ffprobe shows %s=%r, want %r" % (field, found, value))
    slx, cover_sha = slx_tags(out)
    for field, value in read_values.items():
        if slx.get(field) != value:
            fail(name, "slx-probe tracks shows %s=%r, want %r" % (field, slx.get(field), value))
    if edit == "all-unchanged" and slx != before["slx"][0]:
        fail(name, "tags changed: %r -> %r" % (before["slx"][0], slx))
    if edit in ("set-all", "set-cover"):
        if cover_sha != COVER_SHA:
            fail(name, "cover_sha256 %r" % cover_sha)
        if front_cover(out, tmp) != open(COVER, "rb").read():
            fail(name, "the front cover stream is not the given picture")
    if edit in ("clear-all", "clear-cover") and cover_sha is not None:
        fail(name, "cover_sha256 %r after clearing" % cover_sha)
    if out.endswith(".flac"):
        if run(["flac", "-s", "-t", out], check=False).returncode != 0:
            fail(name, "flac -t fails")
        pictures = run(["metaflac", "--list", "--block-type=PICTURE", out]).stdout.decode()
        types = re.findall(r"type: (\d+) \(", pictures)
        types = [t for t in types if t != "6"]
        if edit in ("set-all", "set-cover") and types.count("3") != 1:
            fail(name, "picture types %r" % types)
        if fixture == "pictures.flac" and edit not in ("clear-all", "clear-cover") and "4" not in types:
            fail(name, "the back cover is gone: %r" % types)
    if out.endswith((".flac", ".ogg", ".opus")):
        check_comments(name, before["comments"], comments(out), edit, values)
    if out.endswith((".ogg", ".opus")):
        info = run(["ogginfo", out], check=False)
        text = info.stdout.decode(errors="replace")
        if info.returncode != 0 or re.search(r"^(ERROR|WARNING)", text, re.M):
            fail(name, "ogginfo: " + text[-500:])
    if out.endswith(".m4a"):
        # ffmpeg says this of its own files with a cover picture too.
        warnings = [w for w in run(["ffprobe", "-v", "warning", out]).stderr.decode().splitlines()
                    if not w.endswith("timescale not set")]
        if warnings:
            fail(name, "ffprobe warns: " + "\n".join(warnings))
    if out.endswith(".mp3"):
        check_id3(name, out, edit, values, fixture)
    if run(["mutagen-inspect", out], check=False).returncode != 0:
        fail(name, "mutagen-inspect cannot read it")
    again = os.path.join(tmp, "again-" + os.path.basename(out))
    r = run([probe, "write-tags", out, again, "--set", "title=Again"], check=False)
    # A longer title moves the media data, which these files still refuse.
    if r.returncode != 0 and r.stderr.decode(errors="replace").strip() != REFUSALS.get(fixture):
        fail(name, "a second edit fails: " + r.stderr.decode(errors="replace").strip())


def main():
    edits = ["set-all", "clear-all", "set-cover", "clear-cover", "all-unchanged", "title-longer", "title-shorter"]
    with tempfile.TemporaryDirectory() as tmp:
        for fixture in FIXTURES[SHARD::SHARDS]:
            src = os.path.join(data, fixture)
            before = {"md5": audio_md5(src), "slx": slx_tags(src)}
            if fixture.endswith((".flac", ".ogg", ".opus")):
                before["comments"] = comments(src)
            refused = 0
            for edit in edits:
                out = os.path.join(tmp, edit + "-" + fixture)
                source = src
                if edit == "title-shorter":
                    source = os.path.join(tmp, "title-longer-" + fixture)
                    if not os.path.exists(source):
                        continue
                r = run([probe, "write-tags", source, out] + edit_args(edit, before["slx"][0].get("title", "")),
                        check=False)
                err = r.stderr.decode(errors="replace").strip()
                if fixture in REFUSALS and r.returncode == 1:
                    refused += 1
                    if err != REFUSALS[fixture]:
                        fail(fixture + " " + edit, "refused with %r" % err)
                    if os.path.exists(out):
                        fail(fixture + " " + edit, "an output was written")
                    continue
                if r.returncode != 0 or r.stdout:
                    fail(fixture + " " + edit, "status %d: %s" % (r.returncode, err))
                    continue
                try:
                    check_output(fixture, edit, out, tmp, before)
                except RuntimeError as e:
                    fail(fixture + " " + edit, str(e))
            if fixture in REFUSALS and refused == 0:
                fail(fixture, "no edit was refused")
    if SHARD == 0:
        check_cover_and_arguments()
    for f in failures:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


def check_cover_and_arguments():
    # The cover's type comes from its first bytes.
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "jpeg.mp3")
        run([probe, "write-tags", os.path.join(data, "plain.mp3"), out, "--cover", os.path.join(data, "new-cover.jpg")])
        if "image/jpeg" not in run(["mid3v2", "--list", out]).stdout.decode():
            fail("jpeg cover", "not image/jpeg")
        bad = os.path.join(tmp, "bad.gif")
        open(bad, "wb").write(b"GIF89a")
        r = run([probe, "write-tags", os.path.join(data, "plain.mp3"), os.path.join(tmp, "gif.mp3"), "--cover", bad],
                check=False)
        want = "slx-probe: this file cannot be edited: the cover must be a JPEG or a PNG picture"
        if r.returncode != 1 or r.stderr.decode().strip() != want:
            fail("gif cover", "status %d: %s" % (r.returncode, r.stderr.decode()))
        r = run([probe, "write-tags", os.path.join(data, "plain.mp3"), os.path.join(data, "plain.mp3")], check=False)
        if r.returncode != 2:
            fail("same file", "status %d" % r.returncode)
        r = run([probe, "write-tags", os.path.join(data, "plain.mp3"), os.path.join(tmp, "x.mp3"), "--set", "track=-1"],
                check=False)
        if r.returncode != 2:
            fail("negative track", "status %d" % r.returncode)


sys.exit(main())

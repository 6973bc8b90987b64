#!/usr/bin/env python3
"""Scans the library tree of testdata/library/make_tree.sh with
`slx-probe library-scan` and checks what it finds: the counts against the
tree's expected.json, every track's tags and duration against ffprobe, a
rescan, a rescan after files changed and vanished, the albums listed by
`slx-probe library-albums`, and the stores by `slx-probe library-check`.
The library screen's model is checked on the same scan by the UI tests'
LibraryOnRealFiles group, given these facts in a file.

usage: library_scan_test.py SLX_PROBE MAKE_TREE UI_TESTS"""

import json
import os
import re
import subprocess
import sys
import tempfile

PROBE, MAKE_TREE, UI_TESTS = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def probe(*args):
    run = subprocess.run([PROBE, *args], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"slx-probe {' '.join(args)} failed ({run.returncode}): {run.stderr}")
    return run.stdout


def scan(tree, data):
    lines = probe("library-scan", tree, "--data-dir", data).splitlines()
    check(len(lines) == 1, "library-scan prints one line")
    return json.loads(lines[0])


# Keys in the orders of a JSON object the output contract fixes.
SCAN_KEYS = ["files", "tracks", "videos", "albums", "artists", "added", "updated", "removed", "unchanged",
             "unreadable", "art_found", "thumbnails", "walk_ms", "read_ms", "merge_ms", "save_ms"]
TRACK_KEYS = ["id", "root", "path", "title", "artist", "album", "album_artist", "genre", "track", "track_total",
              "disc", "disc_total", "year", "duration_us", "unreadable", "art"]
VIDEO_KEYS = ["id", "root", "path", "width", "height", "duration_us", "video_codec", "audio_codec", "unreadable",
              "poster"]


def number_pair(text):
    """ "3/11" as (3, 11), "3" as (3, 0); 0 for what is not a number."""
    parts = (text or "").split("/")

    def num(s):
        s = s.strip()
        return int(s) if s.isdigit() else 0
    return num(parts[0]), num(parts[1]) if len(parts) > 1 else 0


def ffprobe_tags(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration:format_tags:stream_tags",
                          "-of", "json", path], capture_output=True, text=True, check=True).stdout
    info = json.loads(out)
    tags = {}
    for stream in info.get("streams", []):
        for k, v in stream.get("tags", {}).items():
            tags.setdefault(k.lower(), v)
    for k, v in info.get("format", {}).get("tags", {}).items():
        tags[k.lower()] = v
    duration = float(info.get("format", {}).get("duration", "0"))
    return tags, duration


def expected_of(tags):
    def first(*names):
        for n in names:
            if n in tags:
                return tags[n]
        return ""
    track, track_total = number_pair(first("track", "tracknumber"))
    disc, disc_total = number_pair(first("disc", "discnumber"))
    year_text = first("date", "year")[:4]
    return {
        "title": first("title"), "artist": first("artist"), "album": first("album"),
        "album_artist": first("album_artist", "albumartist", "album artist"), "genre": first("genre"),
        "track": track, "track_total": track_total or number_pair(first("tracktotal", "totaltracks"))[0],
        "disc": disc, "disc_total": disc_total or number_pair(first("disctotal", "totaldiscs"))[0],
        "year": int(year_text) if year_text.isdigit() else 0,
    }


def natural(name):
    """A file name's sort key: folded, its runs of digits compared as numbers."""
    return [int(p) if p.isdigit() else p for p in re.split(r"(\d+)", name.lower())]


def check_screen_model(data, tracks, albums):
    """Runs the UI tests' LibraryOnRealFiles group on the scanned data folder."""
    readable = [t for t in tracks if not t["unreadable"]]
    folders = {}
    for t in readable:
        folders.setdefault(os.path.dirname(t["path"]), []).append(t)
    facts = os.path.join(os.path.dirname(data), "screen_facts.txt")
    with open(facts, "w") as f:
        f.write(f"data\t{data}\n")
        f.write("tracks\t" + " ".join(str(t["id"]) for t in readable) + "\n")
        for a in albums:
            f.write(f"album\t{a[0]}\t{a[1]}\n")
        for members in folders.values():
            members.sort(key=lambda t: (t["disc"], t["track"], natural(os.path.basename(t["path"]))))
            f.write("folder\t" + " ".join(str(t["id"]) for t in members) + "\n")
    run = subprocess.run([UI_TESTS, "--gtest_filter=LibraryOnRealFiles.*"], capture_output=True, text=True,
                         env={**os.environ, "SLX_LIBRARY_FACTS": facts})
    check(run.returncode == 0 and "[  PASSED  ] 1 test" in run.stdout,
          f"the library screen's model on the scan: {run.stdout[-3000:]}{run.stderr[-2000:]}")


def check_keys(obj, keys, what):
    check(list(obj.keys()) == keys, f"{what} has the keys {keys} in order, not {list(obj.keys())}")


with tempfile.TemporaryDirectory() as tmp:
    tree = os.path.join(tmp, "tree")
    data = os.path.join(tmp, "data")
    subprocess.run([MAKE_TREE, tree], check=True)
    with open(os.path.join(tree, "expected.json")) as f:
        expected = json.load(f)

    first = scan(tree, data)
    check_keys(first, SCAN_KEYS, "the scan's object")
    tracks = first["tracks"]
    for t in tracks[:1]:
        check_keys(t, TRACK_KEYS, "a track")
    for v in first["videos"][:1]:
        check_keys(v, VIDEO_KEYS, "a video")
    check(first["files"] == expected["files"], f"files {first['files']} == {expected['files']}")
    check(len(tracks) == expected["tracks"], f"tracks {len(tracks)} == {expected['tracks']}")
    unreadable = [t["path"] for t in tracks if t["unreadable"]]
    check(len(unreadable) == expected["unreadable"], f"unreadable tracks {unreadable}")
    check(first["unreadable"] == expected["unreadable"], f"unreadable count {first['unreadable']}")
    check(first["albums"] == expected["albums"], f"albums {first['albums']} == {expected['albums']}")
    check(first["artists"] == expected["artists"], f"artists {first['artists']} == {expected['artists']}")
    check(len(first["videos"]) == expected["videos"], f"videos {len(first['videos'])} == {expected['videos']}")
    with_art = sum(1 for t in tracks if t["art"] is not None)
    check(with_art == expected["art"], f"tracks with art {with_art} == {expected['art']}")
    check(first["added"] == expected["tracks"] + expected["videos"], f"added {first['added']}")
    check(sorted(t["id"] for t in tracks) == [t["id"] for t in tracks], "tracks in id order")
    root = "dir:" + tree
    check(all(t["root"] == root for t in tracks), "every track under the scanned folder's key")

    for t in tracks:
        if t["unreadable"]:
            continue
        tags, duration = ffprobe_tags(os.path.join(tree, t["path"]))
        want = expected_of(tags)
        for field, value in want.items():
            check(t[field] == value, f"{t['path']}: {field} {t[field]!r}, ffprobe {value!r}")
        # ffprobe estimates MP3 durations from the bit rate and keeps the
        # encoder's padding, which the scan's exact count leaves out; an Ogg
        # Opus duration of ffprobe keeps the 312 samples of pre-skip (6.5 ms),
        # which the stream's start leaves out.
        slack = {".mp3": 0.06, ".opus": 0.0066}.get(os.path.splitext(t["path"])[1], 0.002)
        check(abs(t["duration_us"] / 1e6 - duration) <= slack,
              f"{t['path']}: duration {t['duration_us']} µs, ffprobe {duration} s")
    for v in first["videos"]:
        _, duration = ffprobe_tags(os.path.join(tree, v["path"]))
        check(abs(v["duration_us"] / 1e6 - duration) <= 0.05,
              f"{v['path']}: duration {v['duration_us']} µs, ffprobe {duration} s")
        check(not v["unreadable"] and v["width"] == 320 and v["height"] == 240, f"{v['path']}: 320 × 240 {v}")
        check(v["poster"], f"{v['path']} has a poster")

    albums = [line.split("\t") for line in probe("library-albums", "--data-dir", data).splitlines()]
    listed = sorted([a[0], a[1], int(a[2]), int(a[3]), int(a[4])] for a in albums)
    check(listed == sorted(expected["album_list"]), f"library-albums lists {listed}")
    check(["Various Artists", "Summer Hits", 2005, 12, 1] in listed, "the compilation is by Various Artists")
    check_screen_model(data, tracks, albums)

    check_run = json.loads(probe("library-check", "--data-dir", data))
    check(check_run["counts"]["tracks"] == expected["playable"], f"library-check counts {check_run['counts']}")
    check(check_run["thumbnails_missing"] == 0, "no thumbnail missing")

    media = expected["tracks"] + expected["videos"]
    second = scan(tree, data)
    check(second["added"] == 0 and second["updated"] == 0 and second["removed"] == 0,
          f"a rescan adds, updates and removes nothing: {second['added']} {second['updated']} {second['removed']}")
    check(second["unchanged"] == media, f"a rescan leaves {second['unchanged']} of {media} unchanged")
    check([t["id"] for t in second["tracks"]] == [t["id"] for t in tracks], "a rescan keeps the ids")

    readable = [t["path"] for t in tracks if not t["unreadable"]]
    for path in readable[:3]:
        os.utime(os.path.join(tree, path), (1_000_000_000, 1_000_000_000))
    for path in readable[-2:]:
        os.remove(os.path.join(tree, path))
    third = scan(tree, data)
    check(third["updated"] == 3, f"3 touched files are updated, not {third['updated']}")
    check(third["removed"] == 2, f"2 deleted files are removed, not {third['removed']}")
    check(third["added"] == 0, f"nothing added, not {third['added']}")
    check(len(third["tracks"]) == expected["tracks"] - 2, "the deleted files' tracks are gone")

    check_run = json.loads(probe("library-check", "--data-dir", data))
    check(check_run["stores"]["index"] == "ok", f"library-check reads the index: {check_run['stores']}")

print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)

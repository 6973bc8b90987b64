#!/usr/bin/env python3
"""Compares `slx-probe cues` with ffmpeg's SubRip rendering of the same files
(testdata/subs, made by make.sh): the same cues, times equal to the
millisecond, texts equal once the reference's <...> tags are removed, except
where the player rightly differs, each listed below with its reason.

usage: cues_test.py SLX_PROBE TESTDATA_SUBS
"""
import csv
import json
import re
import subprocess
import sys

probe, data = sys.argv[1], sys.argv[2]

# (input, track id, ffprobe stream index of a container track, reference)
CASES = [
    ("sample.srt", 0, None, "sample.srt.ref.srt"),
    ("sample-crlf.srt", 0, None, "sample-crlf.srt.ref.srt"),
    ("sample-cr.srt", 0, None, "sample-cr.srt.ref.srt"),
    ("sample.vtt", 0, None, "sample.vtt.ref.srt"),
    ("sample.ass", 0, None, "sample.ass.ref.srt"),
    ("features.vtt", 0, None, "features.vtt.ref.srt"),
    ("styled.ass", 0, None, "styled.ass.ref.srt"),
    ("text.mkv", 1, 0, "text.mkv.0.ref.srt"),
    ("text.mkv", 2, 1, "text.mkv.1.ref.srt"),
    ("text.mkv", 3, 2, "text.mkv.2.ref.srt"),
    ("text.mp4", 1, 0, "text.mp4.0.ref.srt"),
]

SRT_SIDE = ("sample.srt", "sample-crlf.srt", "sample-cr.srt")
NBSP = "\u00a0"

# Reference cues the player rightly drops: (input, reference index) -> reason.
DROPPED = {
    (name, 5): "a SubRip block whose end precedes its start gives no cue (ffmpeg moves the end)"
    for name in SRT_SIDE
}

# Texts that rightly differ: (input, track, reference index) -> (our text, reason).
EXTRA_LINE = ("A cue without a number",
              "a line before a timing line belongs to no cue (ffmpeg adds it to the cue before)")
ASS_TEXTS = {
    2: ("Soft break and" + NBSP + "no-break",
        "ASS \\n is a space without WrapStyle 2 and \\h a no-break space (ffmpeg breaks the line, keeps \\h)"),
    5: ("After drawing", "drawing commands after \\p1 are dropped (ffmpeg keeps them as text)"),
}
TEXTS = {(name, 0, 2): EXTRA_LINE for name in SRT_SIDE}
TEXTS.update({(name, track, i): v for name, track in (("styled.ass", 0), ("text.mkv", 2))
              for i, v in ASS_TEXTS.items()})
TEXTS[("sample.ass", 0, 4)] = ("Rock &amp; roll\nthree\nlines",
                               "ASS text has no character references; ffmpeg copied the SubRip text into the script")

# Container packets without a duration show for 3 s (ffmpeg's reference ends them at once).
TEXT_DEFAULT_US = 3_000_000


def parse_srt(path):
    cues = []
    with open(path, encoding="utf-8") as f:
        blocks = f.read().replace("\r", "").strip("\n").split("\n\n")
    for block in blocks:
        lines = block.split("\n")
        if len(lines) < 2:
            continue
        start, end = (to_us(t) for t in lines[1].split(" --> "))
        cues.append((start, end, "\n".join(lines[2:])))
    return cues


def to_us(stamp):
    h, m, rest = stamp.strip().split(":")
    s, ms = rest.split(",")
    return ((int(h) * 60 + int(m)) * 60 + int(s)) * 1_000_000 + int(ms) * 1000


def normalise(text):
    """The reference text as the player shows it: tags removed, references
    decoded, override blocks such as {\\an8} removed, lines trimmed."""
    text = re.sub(r"<[^>]*>", "", text)
    text = re.sub(r"\{\\[^}]*\}", "", text)
    text = text.replace("&amp;", "&")
    return "\n".join(line.strip() for line in text.split("\n") if line.strip())


def packets(name):
    """(pts_us, duration_us or None, size, stream index) of the subtitle packets of a container."""
    out = []
    with open(f"{data}/{name}.packets.csv") as f:
        for row in csv.reader(f):
            dur = None if row[2] == "N/A" else round(float(row[2]) * 1e6)
            out.append((round(float(row[1]) * 1e6), dur, int(row[3]), int(row[0])))
    return out


def run(name):
    out = subprocess.run([probe, "cues", f"{data}/{name}"], capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


failures = []
checked = 0
for name, track, stream, ref_name in CASES:
    ours = [c for c in run(name) if c["track"] == track]
    ref = parse_srt(f"{data}/{ref_name}")
    kept = [(i, r) for i, r in enumerate(ref) if (name, i) not in DROPPED]
    if len(ours) != len(kept):
        failures.append(f"{name} track {track}: {len(ours)} cues, reference {len(kept)}")
        continue
    no_duration = set()
    if stream is not None:
        stream_packets = [p for p in packets(name) if p[3] == stream]
        # mov_text's 2-byte empty samples add nothing
        stream_packets = [p for p in stream_packets if not (name.endswith(".mp4") and p[2] <= 2)]
        if len(stream_packets) != len(ours):
            failures.append(f"{name} track {track}: {len(ours)} cues for {len(stream_packets)} packets")
            continue
        for cue, (pts, dur, _, _) in zip(ours, stream_packets):
            want_end = pts + (dur if dur else TEXT_DEFAULT_US)
            if (cue["start_us"], cue["end_us"]) != (pts, want_end):
                failures.append(f"{name} track {track}: cue at {cue['start_us']} does not follow its packet")
            if not dur:
                no_duration.add(pts)
    for cue, (i, (start, end, text)) in zip(ours, kept):
        checked += 1
        if cue["start_us"] != start or (cue["end_us"] != end and cue["start_us"] not in no_duration):
            failures.append(f"{name} cue {i}: {cue['start_us']}..{cue['end_us']}, reference {start}..{end}")
        want = TEXTS.get((name, track, i), (normalise(text), ""))[0]
        if cue["text"] != want:
            failures.append(f"{name} cue {i}: text {cue['text']!r}, expected {want!r}")

for f in failures:
    print("FAIL", f)
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""Writes subtitle files at the limits a player must cope with: 64 cues of
4 KB showing together for the first 10 s, as ASS (styled runs in every
alignment) and as SubRip (plain text).

Usage: heavy_cues.py ASS_PATH SRT_PATH"""

import sys

WORDS = ["the", "river", "kept", "its", "light", "under", "winter", "glass", "while", "we", "waited", "for",
         "morning", "trains", "to", "come"]


def words(seed, size):
    text, i = "", seed
    while len(text) < size:
        text += WORDS[i % len(WORDS)] + " "
        i = i * 7 + 3
    return text[:size]


def write_ass(path):
    """64 events showing for the whole 10 s, each 4 KB: plain, bold, italic
    and coloured runs, outlined, in every alignment."""
    events = []
    for i in range(64):
        tags = "{\\an%d}" % (1 + i % 9)
        runs = ["", "{\\b1}", "{\\b0\\i1}", "{\\i0\\c&H60E0FF&}"]
        text = tags + "".join(run + words(i * 4 + r, 1000) for r, run in enumerate(runs))
        events.append("Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,,%s" % text[:4096])
    with open(path, "w") as f:
        f.write("[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n[V4+ Styles]\n"
                "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
                "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
                "Alignment, MarginL, MarginR, MarginV, Encoding\n"
                "Style: Default,Sans,14,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,"
                "10,10,10,1\n\n[Events]\n"
                "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n")
        f.write("\n".join(events) + "\n")


def write_srt(path):
    """64 SubRip cues showing for the whole 10 s, 4 KB of text each."""
    with open(path, "w") as f:
        for i in range(64):
            f.write("%d\n00:00:00,000 --> 00:00:10,000\n%s\n\n" % (i + 1, words(i, 4096)))


if __name__ == "__main__":
    write_ass(sys.argv[1])
    write_srt(sys.argv[2])

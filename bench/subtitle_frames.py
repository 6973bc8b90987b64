#!/usr/bin/env python3
"""Plays a 10 s video bare, under 64 ASS cues of 4 KB and under 64 SubRip
cues of 4 KB (testdata/subs/heavy_cues.py), in a 1280x720 window on SDL's
dummy driver with no sound, five runs each, and prints the median number of
frames presented and its share of the bare run's. Heavy subtitles should
cost the player no more than a tenth of its frames.

Usage: bench/subtitle_frames.py BUILD_DIR (best an optimised build without
the sanitizers)."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOLVANE = os.path.join(os.path.abspath(sys.argv[1]), "solvane")
VIDEO = os.path.join(ROOT, "testdata", "ui", "ten_seconds.webm")
RUNS = 5


def frames_presented(extra):
    folder = tempfile.mkdtemp(prefix="slx-bench-")
    try:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME",
                                                                  "XDG_CONFIG_HOME")}
        env.update(HOME=folder, SDL_VIDEODRIVER="dummy")
        report = os.path.join(folder, "report.json")
        subprocess.run([SOLVANE, "--no-media-keys", "--data-dir", os.path.join(folder, "data"), "--no-audio",
                        "--window", "1280x720", "--exit-after", "12", "--report", report, VIDEO] + extra,
                       env=env, check=True, capture_output=True, timeout=60)
        with open(report) as f:
            return json.load(f)["frames_presented"]
    finally:
        shutil.rmtree(folder)


def main():
    media = tempfile.mkdtemp(prefix="slx-bench-")
    styled, plain = os.path.join(media, "heavy.ass"), os.path.join(media, "heavy.srt")
    subprocess.run([sys.executable, os.path.join(ROOT, "testdata", "subs", "heavy_cues.py"), styled, plain],
                   check=True)
    print(f"{'subtitles':<16} {'frames':>6} {'of_bare':>8}")
    bare = None
    for name, extra in (("none", []), ("64 ASS cues", [styled]), ("64 SubRip cues", [plain])):
        frames = statistics.median(frames_presented(extra) for _ in range(RUNS))
        bare = bare or frames
        print(f"{name:<16} {frames:>6.0f} {100 * frames / bare:>7.1f}%", flush=True)
    shutil.rmtree(media)


main()

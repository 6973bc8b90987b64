#!/usr/bin/env python3
"""End-to-end checks of the whole player through scripted runs: the JSON
report, the screenshot, key presses, the silent and the ALSA outputs, and
pixel probes of the player's screens, under Xvfb and SDL's dummy driver.

Usage: scripted_runs_test.py GROUP SOLVANE SLX_PROBE TESTDATA
GROUP is "main" (the main run, no sound card, videos opened paused), "sounds"
(the ALSA output into a file), "runs" (presses, times, files), "subtitles-none",
"subtitles-ass" or "subtitles-srt" (a video bare or under heavy subtitles), "screens-dummy" or "screens-xvfb" (the
screenshot probes of the player screen, and an HEVC file played),
"overlays-dummy" or "overlays-xvfb" (those of subtitles and sheets),
"instances" (two on one data directory), "handovers" (seeks that call a
hand-over off, heard through ALSA's file plugin), "library" (a stored
library, a damaged one and a folder walked), "library-face" (the library
screen over a fixture library and the empty one), "library-tree" (a generated
music library scanned, stored and unmounted), "theme" (the theme dialog's
preview, kept and left, under Xvfb), "visualizer-dummy:0-4", "visualizer-dummy:5-9",
"visualizer-xvfb:0-4" or "visualizer-xvfb:5-9" (five of the ten scenes behind the library's Visualizer section), "library-keys-dummy" or
"library-keys-xvfb" (key presses on the library screen), "tag-form" (the tag
form drawn over the library screen), "tag-save" (a title typed into the tag
form and saved into a copy of the library's first track), "tag-save-stalled" (that save's write stalled, and
two quit requests), "library-hearts" (a queued library track
hearted and unhearted from a key press), "history" (two videos played, then History's posters),
"playlists" (a play list imported through a click on the
Playlists page and exported, with a stand-in file chooser, and a damaged file on the command line), "trims" (video-only
MP4s cut without re-encoding, played and opened paused), "library-folders" (a
folder the rail leaves out taken out of the library through "+2 more", with xdotool on a private X server),
"up-next" (Now playing's Up next rows under shuffle against what Next plays), "update-checks" (the Settings
list and the automatic check without and with a manifest location).
SLX_KEEP_SHOTS=DIR keeps the probed screenshots there; the library tree is a
copy of the one in SLX_LIBRARY_TREE where that is set."""

import array
import json
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
import zlib

GROUP, SOLVANE, PROBE, TESTDATA = sys.argv[1:5]
XVFB = ["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)), "private_xvfb.sh"), "1920x1080x24"]
INK_800 = (0x12, 0x0C, 0x1F)
INK_700 = (0x1B, 0x12, 0x30)
INK_850 = (0x0C, 0x0A, 0x16)
# The middle of the rail's Albums entry at x 190 in a 1280 × 720 window.
ALBUMS_ENTRY_720 = 204
KEYS = ["version", "state", "saw_playing", "saw_ended", "position_ms", "max_position_ms", "duration_ms",
        "clock_ratio", "clock_span_s", "title", "artist", "queue_len", "video_frames", "video_size",
        "frames_presented", "window", "audio_backend", "audio_frames_written", "audio_frames_played",
        "audio_failed", "media_controls", "mode", "fullscreen", "library_tracks", "library_albums",
        "library_videos", "library_playable_tracks", "library_playable_videos", "library_roots_connected",
        "library_roots", "dialog", "dialog_labels", "first_run", "crossfade", "crossfade_secs", "auto_level",
        "target_lufs", "level_mode", "up_next", "played"]

failures = []
waiting = False  # inside until_ready(): failures are printed once the last try has failed


def check(condition, what):
    if not condition:
        failures.append(what)
        if not waiting:
            print("FAIL:", what, flush=True)


def write_tone(path):
    """3 s of a 440 Hz tone, 48,000 Hz mono, 16-bit."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<h", round(16384 * math.sin(2 * math.pi * 440 * n / 48000)))
                               for n in range(144000)))


class Run:
    def __init__(self, status, stderr, report, folder):
        self.status = status
        self.stderr = stderr
        self.report = report
        self.folder = folder


def environment(folder, display, home=None):
    env = dict(os.environ)
    env["HOME"] = home or folder
    # Without XDG_CONFIG_HOME the user's folders are read from the temporary
    # HOME, so a first run never walks the machine's own music folder.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
        env.pop(name, None)
    if display == "dummy":
        env["SDL_VIDEODRIVER"] = "dummy"
    return env


def solvane(folder, args, display="dummy", home=None, timeout=60, preload=None):
    """Runs the player with HOME in `folder` (or `home`) under Xvfb or the dummy driver,
    `preload` loaded before everything else."""
    env = environment(folder, display, home)
    if preload:
        env["LD_PRELOAD"] = preload
        # A sanitized build wants its runtime first; the stand-in only replaces two calls.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0"]))
    wrapper = XVFB if display == "xvfb" else []
    command = wrapper + [SOLVANE, "--no-media-keys", "--data-dir", os.path.join(folder, "data")] + args
    done = subprocess.run(command, env=env, capture_output=True, timeout=timeout)
    report_path = os.path.join(folder, "report.json")
    report = None
    if os.path.exists(report_path):
        with open(report_path, "rb") as f:
            report = f.read().decode("utf-8")
    return Run(done.returncode, done.stderr.decode("utf-8", "replace"), report, folder)


def new_folder():
    return tempfile.mkdtemp(prefix="slx-scripted-")


def parsed(run, name):
    check(run.report is not None, f"{name}: no report")
    if run.report is None:
        return {}
    lines = run.report.split("\n")
    check(len(lines) == 43 and lines[-1] == "", f"{name}: the report has {len(lines) - 1} lines")
    keys = [re.match(r'  "([a-z_]+)": ', line).group(1) for line in lines[1:-2] if re.match(r'  "([a-z_]+)": ', line)]
    check(keys == KEYS, f"{name}: report keys {keys}")
    return json.loads(run.report)


def read_png(path):
    """(width, height, colour type, rows of RGBA tuples) of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    raw = zlib.decompress(idat)
    stride, rows, prior = width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prior[i]
            c = prior[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prior = line
    return width, height, depth, colour, rows


def pixel(png, x, y):
    row = png[4][y]
    return tuple(row[x * 4:x * 4 + 3])


def near(rgb, want, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def advance_width(font, text, size, spacing):
    """The width the UI sets `text` in: the TrueType font's unhinted advances
    at `size` pixels, no kerning, `spacing` added after every glyph."""
    with open(font, "rb") as f:
        data = f.read()
    tables = {}
    for i in range(struct.unpack(">H", data[4:6])[0]):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = offset
    units = struct.unpack(">H", data[tables[b"head"] + 18:tables[b"head"] + 20])[0]
    metrics = struct.unpack(">H", data[tables[b"hhea"] + 34:tables[b"hhea"] + 36])[0]
    cmap = tables[b"cmap"]
    for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
        platform, encoding, offset = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        if (platform, encoding) == (3, 1):
            sub = cmap + offset
    segments = struct.unpack(">H", data[sub + 6:sub + 8])[0] // 2

    def field(k, j):  # k: 0 end codes, 1 start codes, 2 deltas, 3 range offsets
        at = sub + 14 + k * 2 * segments + (2 if k else 0) + 2 * j
        return struct.unpack(">H", data[at:at + 2])[0]

    def glyph(ch):
        for j in range(segments):
            end, start, delta, range_offset = field(0, j), field(1, j), field(2, j), field(3, j)
            if start <= ch <= end:
                if range_offset == 0:
                    return (ch + delta) & 0xFFFF
                at = sub + 16 + 6 * segments + 2 * j + range_offset + 2 * (ch - start)
                return (struct.unpack(">H", data[at:at + 2])[0] + delta) & 0xFFFF
        return 0

    hmtx = tables[b"hmtx"]
    width = 0.0
    for ch in text:
        g = min(glyph(ord(ch)), metrics - 1)
        width += struct.unpack(">H", data[hmtx + 4 * g:hmtx + 4 * g + 2])[0] * size / units + spacing
    return width


def bright_span(png, rows, columns, floor=180):
    """The first and last column of the box with a pixel brighter than `floor` in every channel."""
    xs = [x for y in rows for x in columns if min(pixel(png, x, y)) > floor]
    return (min(xs), max(xs)) if xs else None


SLOW_FLUSH_C = r"""
#include <time.h>
static void wait_a_while(void) { struct timespec t = {0, 200000000}; nanosleep(&t, 0); }
int fsync(int fd) { (void)fd; wait_a_while(); return 0; }
int fdatasync(int fd) { (void)fd; wait_a_while(); return 0; }
"""


def slow_flush_library():
    """A library whose fsync and fdatasync take 0.2 s, or None without a C compiler."""
    cc = shutil.which("cc")
    if not cc:
        print("no C compiler: the slow-disk run is left out")
        return None
    folder = tempfile.mkdtemp(prefix="slx-slow-flush-")
    source = os.path.join(folder, "slow_flush.c")
    with open(source, "w") as f:
        f.write(SLOW_FLUSH_C)
    library = os.path.join(folder, "slow_flush.so")
    done = subprocess.run([cc, "-shared", "-fPIC", "-o", library, source], capture_output=True)
    check(done.returncode == 0, f"slow flush library: {done.stderr!r}")
    return library if done.returncode == 0 else None


def alsa_to_file(home, raw):
    """ALSA's default device writes what it plays into `raw` (interleaved, the device's format)."""
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write('pcm.!default {\n type file\n slave.pcm "null"\n format "raw"\n file "%s"\n}\n' % raw)


def decoded_tone(path):
    """The file's first audio track as slx-probe decodes it: mono f32 samples."""
    done = subprocess.run([PROBE, "decode-audio", path], capture_output=True, timeout=60)
    check(done.returncode == 0 and b"channels=1" in done.stderr, f"decode-audio {path}: {done.stderr!r}")
    return array.array("f", done.stdout)


def check_heard_whole(captured, mono, name):
    """The stereo f32 capture, after its leading silence, is `mono` on both sides
    from its first sounding sample on, and then only silence. Answers the
    number of silent frames before it."""
    stereo = array.array("f", captured[:len(captured) - len(captured) % 8])
    first = next((i for i, v in enumerate(mono) if v != 0.0), len(mono))
    want = mono[first:]
    lead = next((i // 2 for i, v in enumerate(stereo) if v != 0.0), len(stereo) // 2)
    heard = stereo[2 * lead:2 * (lead + len(want))]
    check(len(heard) == 2 * len(want), f"{name}: {len(heard) // 2} of {len(want)} frames heard")
    mismatch = next((i for i in range(len(heard) // 2)
                     if heard[2 * i] != want[i] or heard[2 * i + 1] != want[i]), None)
    if mismatch is not None:
        zeros = 0
        while mismatch + zeros < len(heard) // 2 and heard[2 * (mismatch + zeros)] == 0.0:
            zeros += 1
        check(False, f"{name}: differs from the decoded tone at frame {mismatch} ({zeros} silent frames there)")
    check(all(v == 0.0 for v in stereo[2 * (lead + len(want)):]), f"{name}: sound after the tone")
    return lead


# --- the main run ------------------------------------------------------------

def main_run_checks(run, name, backend="none"):
    check(run.status == 0, f"{name}: status {run.status}")
    r = parsed(run, name)
    if not r:
        return r
    check(r["state"] == "Ended" and r["saw_playing"] and r["saw_ended"], f"{name}: state {r['state']}")
    check(r["duration_ms"] == 3000, f"{name}: duration {r['duration_ms']}")
    check(2900 <= r["max_position_ms"] <= 3000, f"{name}: max position {r['max_position_ms']}")
    check(r["clock_ratio"] is not None and 0.97 <= r["clock_ratio"] <= 1.03, f"{name}: clock ratio {r['clock_ratio']}")
    check(r["clock_span_s"] >= 1.0, f"{name}: clock span {r['clock_span_s']}")
    check(r["audio_frames_written"] == 144000, f"{name}: frames written {r['audio_frames_written']}")
    check(r["audio_backend"] == backend and not r["audio_failed"], f"{name}: audio {r['audio_backend']}")
    if backend == "none":
        check(r["audio_frames_played"] == 144000, f"{name}: frames played {r['audio_frames_played']}")
    check(r["queue_len"] == 1 and r["window"] == [1280, 720, 1.0], f"{name}: queue or window")
    # Starting the session counts as one (empty) picture; an audio file adds none.
    check(r["video_frames"] == 0 and r["video_size"] == [0, 0], f"{name}: video {r['video_frames']}")
    check(r["frames_presented"] > 0, f"{name}: no frame presented")
    return r


def group_main():
    for display in ("xvfb", "dummy"):
        t = new_folder()
        write_tone(os.path.join(t, "tone-3s.wav"))
        args = ["--no-audio", "--window", "1280x720", "--exit-after", "4.5", "--screenshot",
                os.path.join(t, "shot.png"), "--report", os.path.join(t, "report.json"), os.path.join(t, "tone-3s.wav")]
        run = solvane(t, args, display)
        check(run.stderr == "", f"{display}: stderr {run.stderr!r}")
        r = main_run_checks(run, display)
        if display == "xvfb":
            print(run.report, end="")
        png = read_png(os.path.join(t, "shot.png"))
        check(png[:4] == (1280, 720, 8, 6), f"{display}: screenshot header {png[:4]}")
        shutil.rmtree(t)

    # No sound card: one line, the rest as without sound.
    t = new_folder()
    write_tone(os.path.join(t, "tone-3s.wav"))
    with open(os.path.join(t, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type hw card 63 }\n')
    run = solvane(t, ["--window", "1280x720", "--exit-after", "4.5", "--report", os.path.join(t, "report.json"),
                      os.path.join(t, "tone-3s.wav")])
    check(re.fullmatch(r"solvane: no sound \(.+\); playing silently\n", run.stderr) is not None,
          f"no card: stderr {run.stderr!r}")
    main_run_checks(run, "no card")
    shutil.rmtree(t)

    # Videos opened paused, sound to a device: the first picture shows.
    for name in ("vp9-opus.webm", "h264-opus.mkv", "h264-aac.mp4"):
        t = new_folder()
        alsa_to_file(t, os.path.join(t, "out.raw"))
        shot_path = os.path.join(t, "shot.png")
        run = solvane(t, ["--paused", "--window", "640x360", "--screenshot", shot_path, "--exit-after", "3",
                          "--report", os.path.join(t, "report.json"), os.path.join(TESTDATA, "play", name)], "xvfb")
        check(run.status == 0 and run.stderr == "", f"paused {name}: {run.status} {run.stderr!r}")
        r = parsed(run, f"paused {name}")
        check(r.get("state") == "Paused" and r.get("video_frames", 0) >= 1,
              f"paused {name}: {r.get('state')} with {r.get('video_frames')} pictures")
        check(r.get("position_ms", 999) < 100, f"paused {name}: position {r.get('position_ms')}")
        if os.path.exists(shot_path):
            keep = os.environ.get("SLX_KEEP_SHOTS")
            if keep:
                shutil.copy(shot_path, os.path.join(keep, "paused-" + name.replace(".", "-") + ".png"))
            # The test pictures' colour bars: many saturated colours in the middle of the window.
            png = read_png(shot_path)
            colours = {pixel(png, x, y) for y in range(120, 240, 6) for x in range(200, 440, 6)}
            vivid = {c for c in colours if max(c) - min(c) > 100}
            check(len(vivid) >= 4, f"paused {name}: no picture in the screenshot ({len(vivid)} vivid colours)")
        shutil.rmtree(t)


def group_sounds():
    """The ALSA output into a file: the tone as slx-probe plays it, on a slow
    disk too, and started paused."""
    # ALSA into a file: the samples equal those of slx-probe play.
    t = new_folder()
    tone = os.path.join(t, "tone-3s.wav")
    write_tone(tone)
    raw = os.path.join(t, "out.raw")
    alsa_to_file(t, raw)
    run = solvane(t, ["--window", "1280x720", "--exit-after", "4.5", "--report", os.path.join(t, "report.json"), tone])
    check(run.stderr == "", f"alsa: stderr {run.stderr!r}")
    main_run_checks(run, "alsa", "alsa:default")
    probe = subprocess.run([PROBE, "play", tone], capture_output=True, timeout=60)
    check(probe.returncode == 0, "alsa: slx-probe play failed")

    def sounding_frames(data):
        frames = [data[i:i + 8] for i in range(0, len(data) - len(data) % 8, 8)]
        return [frame for frame in frames if frame != bytes(8)]

    with open(raw, "rb") as f:
        captured = f.read()
    played = sounding_frames(captured)
    expected = sounding_frames(probe.stdout)
    check(len(expected) > 140000, f"alsa: slx-probe gave {len(expected)} frames")
    check(played == expected, f"alsa: {len(played)} sounding frames written, {len(expected)} expected")
    # The device hears the tone from its first sample on, once, without a gap.
    check_heard_whole(captured, decoded_tone(tone), "alsa")
    shutil.rmtree(t)

    # The same on a slow disk: each stored item written in a frame stalls it
    # (0.2 s a flush here, through a preloaded stand-in for fsync).
    shim = slow_flush_library()
    if shim:
        t = new_folder()
        tone = os.path.join(t, "tone-3s.wav")
        write_tone(tone)
        raw = os.path.join(t, "out.raw")
        alsa_to_file(t, raw)
        run = solvane(t, ["--exit-after", "7", "--report", os.path.join(t, "report.json"), tone],
                      preload=shim)
        check(run.status == 0, f"alsa slow disk: status {run.status} {run.stderr!r}")
        with open(raw, "rb") as f:
            check_heard_whole(f.read(), decoded_tone(tone), "alsa slow disk")
        shutil.rmtree(t)
        shutil.rmtree(os.path.dirname(shim))

    # Started paused, then played at 2 s: nothing sounds before the press.
    t = new_folder()
    tone = os.path.join(t, "tone-3s.wav")
    write_tone(tone)
    raw = os.path.join(t, "out.raw")
    alsa_to_file(t, raw)
    run = solvane(t, ["--paused", "--press", "2:space", "--exit-after", "6.5", "--report",
                      os.path.join(t, "report.json"), tone])
    check(run.stderr == "", f"alsa paused: stderr {run.stderr!r}")
    r = parsed(run, "alsa paused")
    check(r.get("state") == "Ended", f"alsa paused: state {r.get('state')}")
    with open(raw, "rb") as f:
        captured = f.read()
    leading = check_heard_whole(captured, decoded_tone(tone), "alsa paused")
    # The device ran paused from the open (well before 1.8 s) to the press.
    check(leading >= 9600, f"alsa paused: sound after {leading} frames of silence")
    shutil.rmtree(t)


# --- further runs --------------------------------------------------------------

def group_runs():
    tone_dir = new_folder()
    tone = os.path.join(tone_dir, "tone-3s.wav")
    write_tone(tone)

    def scripted(args, name):
        t = new_folder()
        run = solvane(t, args + ["--report", os.path.join(t, "report.json"), tone])
        check(run.status == 0, f"{name}: status {run.status}")
        check(run.stderr == "", f"{name}: stderr {run.stderr!r}")
        r = parsed(run, name)
        shutil.rmtree(t)
        return r

    # Press times count from the start of the program, which takes about 0.05 s
    # to start playing in a release build (1430-1464 ms measured here) and has
    # taken 0.73 s with the sanitizers while a build ran beside the tests. The
    # bound that matters is the upper one: nothing plays on after the press.
    # The lower one only shows that it played before the press.
    r = scripted(["--no-audio", "--press", "1.5:space", "--exit-after", "3"], "pause at 1.5 s")
    check(r.get("state") == "Paused" and not r.get("saw_ended"), f"pause at 1.5 s: {r.get('state')}")
    check(200 <= r.get("max_position_ms", 0) <= 1700, f"pause at 1.5 s: max position {r.get('max_position_ms')}")

    r = scripted(["--no-audio", "--paused", "--exit-after", "1.5"], "paused start")
    check(r.get("state") == "Paused" and r.get("position_ms", 999) < 100, f"paused start: {r.get('state')}")

    # The seek needs the file open, so it comes once the file is ready.
    for _ in until_ready():
        r = scripted(["--no-audio", "--press", at_ready(0) + ":right", "--exit-after", at_ready(1)], "seek to the end")
        check(r.get("state") == "Ended", f"seek to the end: {r.get('state')}")
    r = scripted(["--no-audio", "--exit-after", "2"], "no seek")
    check(r.get("state") == "Playing", f"no seek: {r.get('state')}")

    r = scripted(["--no-audio", "--press", "0.5:ctrl+q", "--exit-after", "3"], "quit key")
    check(r.get("max_position_ms", 9999) < 1500, f"quit key: max position {r.get('max_position_ms')}")

    # The screenshot at its time, once, before the report.
    t = new_folder()
    shot = os.path.join(t, "shot.png")
    run = solvane(t, ["--no-audio", "--screenshot", shot, "--screenshot-after", "1", "--exit-after", "2",
                      "--report", os.path.join(t, "report.json"), tone])
    check(run.status == 0 and run.stderr == "", f"timed screenshot: {run.status} {run.stderr!r}")
    check(os.path.exists(shot) and os.stat(shot).st_mtime_ns < os.stat(os.path.join(t, "report.json")).st_mtime_ns,
          "timed screenshot: not written before the report")
    shutil.rmtree(t)

    # A file that does not open stays out of the queue; the next one plays.
    t = new_folder()
    run = solvane(t, ["--no-audio", "--exit-after", "2.5", "--report", os.path.join(t, "report.json"),
                      os.path.join(t, "missing.mp4"), os.path.join(TESTDATA, "play", "a.mp3")])
    check(run.status == 0 and run.stderr == "", f"missing first: {run.status} {run.stderr!r}")
    r = parsed(run, "missing first")
    check(r.get("saw_playing") is True and r.get("queue_len") == 1, f"missing first: {r}")
    shutil.rmtree(t)

    # An exit time alone writes nothing.
    t = new_folder()
    run = solvane(t, ["--no-audio", "--exit-after", "1", tone])
    check(run.status == 0 and run.stderr == "", f"exit alone: {run.status} {run.stderr!r}")
    check(sorted(os.listdir(t)) == ["data"], f"exit alone wrote {os.listdir(t)}")
    shutil.rmtree(t)

    # A report that cannot be written.
    t = new_folder()
    missing = os.path.join(t, "missing", "r.json")
    run = solvane(t, ["--no-audio", "--exit-after", "0.5", "--report", missing, tone])
    check(run.status == 0, f"unwritable report: status {run.status}")
    check(run.stderr == f"solvane: could not write {missing}: No such file or directory (os error 2)\n",
          f"unwritable report: stderr {run.stderr!r}")
    shutil.rmtree(t)
    # Nothing redraws an idle window: the library face shows with nothing
    # loaded and nothing on it moves.
    t = new_folder()
    run = solvane(t, ["--no-audio", "--exit-after", "10", "--report", os.path.join(t, "report.json")])
    presented = parsed(run, "idle").get("frames_presented", 0)
    check(0 < presented <= 20, f"idle: {presented} frames presented in 10 s")
    shutil.rmtree(t)
    shutil.rmtree(tone_dir)


# --- heavy subtitles -------------------------------------------------------------

def group_subtitles(cues):
    """A 10 s video under 64 cues of 4 KB, styled ("ass") or plain ("srt"),
    plays to its end as it does bare ("none"). How many frames it presents is
    bench/subtitle_frames.py's to measure, on an optimised build."""
    media = new_folder()
    video = os.path.join(TESTDATA, "ui", "ten_seconds.webm")
    styled, plain = os.path.join(media, "heavy.ass"), os.path.join(media, "heavy.srt")
    subprocess.run([sys.executable, os.path.join(TESTDATA, "subs", "heavy_cues.py"), styled, plain], check=True)
    extra, name = {"none": ([], "no subtitles"), "ass": ([styled], "64 ASS cues"), "srt": ([plain], "64 SubRip cues")}[cues]
    # 12 s on a machine that keeps up; a busy one starts and decodes later.
    for _ in until_ready():
        t = new_folder()
        run = solvane(t, ["--no-audio", "--window", "1280x720", "--exit-after", f"{11 + 2 * READY:g}",
                          "--report", os.path.join(t, "report.json"), video] + extra)
        check(run.status == 0 and run.stderr == "", f"{name}: {run.status} {run.stderr!r}")
        r = parsed(run, name)
        shutil.rmtree(t)
        check(r.get("saw_ended") and r.get("state") == "Ended",
              f"{name}: the video did not end ({r.get('state')})")
        check(r.get("frames_presented", 0) > 0 and r.get("video_frames", 0) > 0, f"{name}: nothing shown")
    print(f"{name}: {r.get('frames_presented')} frames presented", flush=True)
    shutil.rmtree(media)


# --- hand-overs called off by a seek ---------------------------------------------

HANDOVER_RATE = 48000


def write_tagged_flac(path, seconds, amplitude, start_hz, rise_hz, title, gain_db):
    """A mono 48 kHz FLAC of a tone rising from start_hz by rise_hz each second,
    titled and tagged with a ReplayGain track gain (loudness -18 dB less it)."""
    samples, phase = array.array("h"), 0.0
    for n in range(int(seconds * HANDOVER_RATE)):
        phase += 2 * math.pi * (start_hz + rise_hz * n / HANDOVER_RATE) / HANDOVER_RATE
        samples.append(round(amplitude * 32767 * math.sin(phase)))
    wav_path = path + ".wav"
    with wave.open(wav_path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(HANDOVER_RATE)
        w.writeframes(samples.tobytes())
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", wav_path, "-metadata", f"title={title}", "-metadata",
                    f"REPLAYGAIN_TRACK_GAIN={gain_db:.2f} dB", path], check=True)
    os.remove(wav_path)


def left_channel(captured):
    """The left channel of a stereo f32 capture."""
    return array.array("f", captured[:len(captured) - len(captured) % 8])[0::2]


def tone_windows(left, start):
    """The samples from `start` on cut into 20 ms windows: the frequency (from
    the zero crossings, to 25 Hz) and the peak of each."""
    size, windows = HANDOVER_RATE // 50, []
    for at in range(start, len(left) - size + 1, size):
        part = left[at:at + size]
        crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0.0) != (b < 0.0))
        windows.append((crossings * 25, max(abs(v) for v in part)))
    return windows


def replay_start(left, lead, windows):
    """Where a sounds again from its start after the seek, as (the frame, the
    window in which a was last heard before it), or None. The seek shows
    where a's rising tone falls back to 300 Hz, after the silence the output
    plays while the seek is read; the frame is the end of that silence (to
    the frame), or the window's start when none is left in it."""
    size = HANDOVER_RATE // 50
    last_heard = None
    for i, (hz, peak) in enumerate(windows):
        if peak == 0.0:
            continue
        if last_heard is not None and hz <= 350 < windows[last_heard][0] - 50 and windows[last_heard][0] < 1000:
            begin, end = lead + (i - 1) * size, lead + (i + 1) * size
            frame = lead + i * size
            for f in range(end - 1, begin + 47, -1):
                if all(v == 0.0 for v in left[f - 48:f]):
                    frame = f
                    break
            return frame, last_heard
        last_heard = i
    return None


def handover_run(media, crossfade, start, press, exit_after):
    """Plays a then b from paused, Space at `start`, Left (back to a's start)
    `press` seconds later and the exit `exit_after` seconds after Left.
    Answers the run, the captured left channel and where a sounds
    again from its start (see replay_start), or None."""
    t = new_folder()
    os.makedirs(os.path.join(t, "data"))
    with open(os.path.join(t, "data", "settings%2faudio.bin"), "w") as f:
        f.write("slx-audio-settings 1\ncrossfade=%d\ncrossfade_secs=2\nauto_level=1\ntarget_lufs=-14\n"
                "level_mode=track\n" % crossfade)
    raw = os.path.join(t, "out.raw")
    alsa_to_file(t, raw)
    run = solvane(t, ["--paused", "--press", f"{start:.2f}:space", "--press", f"{start + press:.2f}:left",
                      "--exit-after", f"{start + press + exit_after:.2f}", "--report", os.path.join(t, "report.json"),
                      os.path.join(media, "a.flac"), os.path.join(media, "b.flac")])
    with open(raw, "rb") as f:
        left = left_channel(f.read())
    shutil.rmtree(t)
    lead = next((i for i, v in enumerate(left) if v != 0.0), len(left))
    return run, left, replay_start(left, lead, tone_windows(left, lead))


def group_handovers():
    """Item a (4 s, a tone rising from 300 Hz by 50 Hz a second, -20 LUFS) hands
    over to b (4 s at 1500 Hz, -30 LUFS) with auto-level aiming at -14 LUFS:
    a sounds 6 dB louder, b 12 dB. A seek back (Left) after the hand-over has
    begun and before b is heard calls it off; a plays again from its start,
    and then b must be taken over when its first frame is heard, at its own
    level: the report at the exit names b at the position the captured sound
    has reached in it. Windows of the capture are 20 ms, counted from where
    a plays again."""
    media = new_folder()
    a, b = os.path.join(media, "a.flac"), os.path.join(media, "b.flac")
    write_tagged_flac(a, 4, 0.1, 300, 50, "Rising A", 2.0)
    write_tagged_flac(b, 4, 0.02, 1500, 0, "Steady B", 12.0)
    a_out, b_out = 0.1 * 10 ** (6 / 20), 0.02 * 10 ** (12 / 20)
    # A gapless switch begins once a is read to its end, a few tenths of a
    # second before its end is heard; the 2 s crossfade, a third of b (1.33 s),
    # is short, so b counts as heard from the fade's start at a's 2.67 s, and
    # the fade is begun a few tenths before that. Either way b sounds alone
    # from a's end on, and at its own level once its gain has ramped there
    # (at most 50 ms). The player opens paused and Space plays it at `start`,
    # once the item is read and the output open: Space and Left then take as
    # long to be heard, so Left `press` seconds after Space comes at a's
    # `press`, however long the program took to start.
    start = 2.5
    for crossfade, b_heard_in_a, window in ((False, 4.0, 0.3), (True, 4 - 4 / 3, 0.2)):
        name = "seek in a crossfade" if crossfade else "seek in a gapless switch"
        press = b_heard_in_a - window / 2
        for attempt in range(5):
            run, left, replay = handover_run(media, crossfade, start, press, 6.4)
            r = parsed(run, name)
            windows = tone_windows(left, replay[0]) if replay else []
            if not replay or len(windows) <= 100 or windows[100][0] > 1000:
                print(f"{name}: pressed at {press:.2f} s, the seek came once b was heard", flush=True)
                press -= window / 2
                continue
            heard_at = (replay[1] + 1) / 50
            print(f"{name}: pressed at {press:.2f} s, a was heard at {heard_at:.2f} s", flush=True)
            if heard_at < b_heard_in_a - window:
                press += b_heard_in_a - window / 2 - heard_at  # before the hand-over began
                continue
            check(run.status == 0 and run.stderr == "", f"{name}: {run.status} {run.stderr!r}")
            check(r.get("title") == "Steady B" and r.get("state") == "Playing",
                  f"{name}: {r.get('state')} {r.get('title')!r} at the exit")
            b_start = round(b_heard_in_a * 50)
            if not crossfade:
                found = next((i for i, (hz, _) in enumerate(windows) if hz > 1200), None)
                check(found is not None and abs(found - b_start) <= 2,
                      f"{name}: b heard from window {found}, {b_start} wanted")
            b_heard_ms = (len(windows) - b_start) * 20
            check(abs(r.get("position_ms", 0) - b_heard_ms) <= 250,
                  f"{name}: b at {r.get('position_ms')} ms in the report, {b_heard_ms} ms of it captured")
            levels = [peak for _, peak in windows[30:120]]
            check(all(abs(peak - a_out) < 0.03 * a_out for peak in levels),
                  f"{name}: a's peaks {min(levels):.4f}..{max(levels):.4f}, {a_out:.4f} wanted")
            # b alone from a's end, past its gain's ramp and a window either
            # side for where the replay was placed.
            levels = [peak for _, peak in windows[200 + 4:-2]]
            check(levels and all(abs(peak - b_out) < 0.03 * b_out for peak in levels),
                  f"{name}: b's peaks {min(levels, default=0):.4f}..{max(levels, default=0):.4f}, {b_out:.4f} wanted")
            break
        else:
            check(False, f"{name}: no run had its seek inside the hand-over")
    check_quit_before_handover(media)
    shutil.rmtree(media)


def check_quit_before_handover(media):
    """A quit 1.8 s before a's end, after a seek that called a short crossfade
    off, finds a still playing: the fade that follows counts b as heard from
    its start at a's 2.67 s, not once a has been read that far ahead (about
    1.2 s sooner). The report at the exit names a, at a's time."""
    name, b_heard_in_a = "quit before the hand-over after a seek", 4 - 4 / 3
    press = b_heard_in_a - 0.1
    for attempt in range(5):
        run, left, replay = handover_run(media, True, 2.5, press, 2.2)
        r = parsed(run, name)
        if not replay:
            print(f"{name}: pressed at {press:.2f} s, the seek came once b was heard", flush=True)
            press -= 0.1
            continue
        heard_at = (replay[1] + 1) / 50
        if heard_at < b_heard_in_a - 0.2:
            print(f"{name}: pressed at {press:.2f} s, a was heard at {heard_at:.2f} s", flush=True)
            press += b_heard_in_a - 0.1 - heard_at  # before the hand-over began
            continue
        # The exit must come between where a has been read to its end and
        # where b's start is heard; elsewhere the run tells nothing.
        at = r.get("position_ms", 0)
        if not 1800 <= at <= 2450 and r.get("title") == "Rising A":
            print(f"{name}: the exit came at a's {at} ms, outside the window", flush=True)
            continue
        print(f"{name}: pressed at {press:.2f} s, {r.get('title')!r} at {at} ms at the exit", flush=True)
        check(run.status == 0 and run.stderr == "", f"{name}: {run.status} {run.stderr!r}")
        check(r.get("title") == "Rising A" and r.get("state") == "Playing" and 1800 <= at <= 2450,
              f"{name}: {r.get('state')} {r.get('title')!r} at {at} ms, a between 1800 and 2450 ms wanted")
        return
    check(False, f"{name}: no run had its seek inside the hand-over")


# --- screenshots ---------------------------------------------------------------

def shot(args, display, window=(1280, 720), at="1", media=None, name="", home=None):
    """Runs with a screenshot at `at` seconds (HOME in `home` when given, else in
    the run's own folder); answers the PNG and the report."""
    t = new_folder()
    path = os.path.join(t, "shot.png")
    run = solvane(t, ["--no-audio", "--window", "%dx%d" % window, "--screenshot", path, "--screenshot-after", at,
                      "--exit-after", str(float(at) + 0.3), "--report", os.path.join(t, "report.json")] + args +
                  ([media] if media else []), display, home=home)
    check(run.status == 0 and run.stderr == "", f"{name} ({display}): {run.status} {run.stderr!r}")
    png = read_png(path) if os.path.exists(path) else None
    check(png is not None and png[:2] == window, f"{name} ({display}): no screenshot of the window's size")
    report = parsed(run, name)
    keep = os.environ.get("SLX_KEEP_SHOTS")
    if keep and png is not None:
        shutil.copy(path, os.path.join(keep, re.sub(r"[^a-z0-9]+", "-", f"{name} {display}".lower()) + ".png"))
    shutil.rmtree(t)
    return png, report


# What needs a small file open and its first picture shown comes at READY
# seconds or after it. A release build is there in 0.05 s, the sanitizer build
# in about 0.35 s, and later on a busy machine: rather than always waiting for
# the slowest start, until_ready() tries each of these times in turn.
READY_STEPS = (0.5, 1.0, 2.0, 4.0)
READY = READY_STEPS[-1]


def at_ready(offset):
    return f"{READY + offset:g}"


def until_ready():
    """Runs the loop's body with READY at each of READY_STEPS until the checks
    made in it pass: the body's runs wait for what they look for instead of a
    fixed time. Only the last try's failures count."""
    global READY, failures, waiting
    kept, found = failures, []
    waiting = True
    for step in READY_STEPS:
        READY = step
        failures = []
        yield step
        found = failures
        if not found:
            break
        if step != READY_STEPS[-1]:
            print(f"not there at {step:g} s ({found[0]}); trying later", flush=True)
    waiting = False
    READY = READY_STEPS[-1]
    failures = kept + found
    for what in found:
        print("FAIL:", what, flush=True)


# The library face's bottom bar: its top and its cover slot's probe point.
def bar_slot(w, h):
    """The point of the bar's empty cover slot (ink_800) in a w × h window at scale 1."""
    return (22, h - 152 + 52) if w < 600 else (26, h - 96 + 22)


def to_player(at):
    """A press of B, which shows the player instead of the library's Now playing."""
    return ["--press", f"{at}:b"]


def group_screens(display):
    media = new_folder()
    tone = os.path.join(media, "tone-3s.wav")
    write_tone(tone)
    not_media = os.path.join(TESTDATA, "app", "not-media.bin")
    # Nothing loaded: a first run opens on the library, whose bar holds an empty cover slot.
    for w, h in ((1280, 720), (599, 400), (1920, 1080)):
        png, report = shot([], display, (w, h), name=f"no file {w}x{h}")
        check(report.get("mode") == "library", f"no file {w}x{h} ({display}): mode {report.get('mode')}")
        if png:
            x, y = bar_slot(w, h)
            check(near(pixel(png, x, y), INK_800, 1), f"no file {w}x{h} ({display}): {pixel(png, x, y)} at {x},{y}")

    # A file that fails leaves the library shown, its Albums entry active in the rail.
    png, _ = shot([], display, media=not_media, name="not media")
    if png:
        check(near(pixel(png, 190, ALBUMS_ENTRY_720), INK_700, 1), f"not media ({display}): "
              f"{pixel(png, 190, ALBUMS_ENTRY_720)}")

    # An audio file opens on the library's Now playing; B shows the player, whose probes follow.
    for _ in until_ready():
        png, report = shot(to_player(at_ready(0)), display, at=at_ready(0.3), media=tone, name="tone")
        check(report.get("mode") == "player", f"tone ({display}): mode {report.get('mode')}")
        if png:
            check(near(pixel(png, 600, 340), INK_700, 8), f"tone ({display}): {pixel(png, 600, 340)}")
            r, g, _ = pixel(png, 24, 646)
            check(r > 180 and g < 90, f"tone progress ({display}): {pixel(png, 24, 646)}")

    for _ in until_ready():
        png, _ = shot(to_player(at_ready(0)) + ["--press", at_ready(0.3) + ":tab"], display, at=at_ready(1.0),
                      media=tone, name="tooltip")
        if png:
            check(pixel(png, 14, 648) == INK_700, f"tooltip ({display}): {pixel(png, 14, 648)}")

    # The queue menu's bottom padding, above the Queue control (x 1110..1146, top 664).
    for _ in until_ready():
        png, _ = shot(to_player(at_ready(0)) + ["--press", at_ready(0.3) + ":q"], display, at=at_ready(0.8),
                      media=tone, name="queue menu")
        if png:
            check(pixel(png, 1128, 651) == INK_800, f"queue menu ({display}): {pixel(png, 1128, 651)}")

    # A second of HEVC played to its end by our own decoder.
    t = new_folder()
    run = solvane(t, ["--no-audio", "--exit-after", "4", "--report", os.path.join(t, "report.json"),
                      os.path.join(TESTDATA, "play", "hevc-aac.mp4")], display)
    check(run.status == 0 and run.stderr == "", f"hevc ({display}): {run.status} {run.stderr!r}")
    r = parsed(run, f"hevc ({display})")
    check(r.get("state") == "Ended" and r.get("video_size") == [176, 144] and r.get("video_frames", 0) > 0,
          f"hevc ({display}): {r.get('state')} {r.get('video_size')} with {r.get('video_frames')} pictures")
    shutil.rmtree(t)

    shutil.rmtree(media)


def group_overlays(display):
    """Subtitles over a paused clip, the sheets over a playing tone."""
    media = new_folder()
    tone = os.path.join(media, "tone-3s.wav")
    write_tone(tone)
    clip = os.path.join(TESTDATA, "ui", "clip.mkv")
    for _ in until_ready():
        png, _ = shot(["--paused"], display, at=at_ready(0), media=clip, name="paused clip")
        if png:
            check(min(pixel(png, 642, 348)) >= 230, f"paused clip ({display}): {pixel(png, 642, 348)}")

    # Each "s" chooses the next subtitle track: plain, styled, picture.
    for _ in until_ready():
        presses = ["--press", at_ready(0) + ":s"]
        png, _ = shot(["--paused"] + presses, display, at=at_ready(1), media=clip, name="plain subtitles")
        if png:
            check(max(pixel(png, 640, 558)) < 70, f"plain subtitles ({display}): {pixel(png, 640, 558)}")
    for _ in until_ready():
        presses = ["--press", at_ready(0) + ":s", "--press", at_ready(0.2) + ":s"]
        png, _ = shot(["--paused"] + presses, display, at=at_ready(1), media=clip, name="styled subtitles")
        if png:
            yellow = [(x, y) for y in range(40, 91) for x in range(40, 301)
                      if pixel(png, x, y)[0] > 200 and pixel(png, x, y)[1] > 200 and pixel(png, x, y)[2] < 80]
            check(yellow, f"styled subtitles ({display}): no yellow text at the top left")
    for _ in until_ready():
        presses = ["--press", at_ready(0) + ":s", "--press", at_ready(0.2) + ":s", "--press", at_ready(0.4) + ":s"]
        png, _ = shot(["--paused"] + presses, display, at=at_ready(1), media=clip, name="picture subtitles")
        if png:
            check(pixel(png, 640, 180) == (255, 255, 255), f"picture subtitles ({display}): {pixel(png, 640, 180)}")

    # Inside the help sheet's left inset, the audio panel and the Settings card.
    for key, x, y, what in (("h", 265, 300, "help"), ("u", 405, 400, "audio panel"), ("ctrl+,", 415, 360, "settings")):
        for _ in until_ready():
            png, report = shot(to_player(at_ready(0)) + ["--press", at_ready(0.3) + ":" + key], display,
                               at=at_ready(0.8), media=tone, name=what)
            if png:
                check(pixel(png, x, y) == INK_800, f"{what} ({display}): {pixel(png, x, y)}")
            if what == "settings":
                check(report.get("dialog") == "Settings", f"settings ({display}): dialog {report.get('dialog')}")
    shutil.rmtree(media)


# --- the theme dialog ---------------------------------------------------------------

# A corner of the backdrop, which the page colour fills on every theme: on the
# library face (a first run opens on it) the content's lower left, right of the
# rail and above the bottom bar.
CORNER = (244, 616)


def typed(at, text):
    """Presses that type `text` at `at` seconds, one character each, all in one frame."""
    presses = []
    for c in text:
        presses += ["--press", f"{at}:{'space' if c == ' ' else c}"]
    return presses


def theme_run(folder, presses, shot_at, name):
    """A run of the player on the data folder in `folder` under Xvfb with the screenshot
    at `shot_at`; answers the PNG and the report."""
    path = os.path.join(folder, "shot.png")
    report = os.path.join(folder, "report.json")
    if os.path.exists(report):
        os.remove(report)
    run = solvane(folder, ["--no-audio", "--screenshot", path, "--screenshot-after", f"{shot_at:g}",
                           "--exit-after", f"{shot_at + 0.4:g}", "--report", report] + presses, "xvfb")
    check(run.status == 0 and run.stderr == "", f"{name}: {run.status} {run.stderr!r}")
    png = read_png(path) if os.path.exists(path) else None
    check(png is not None, f"{name}: no screenshot")
    keep = os.environ.get("SLX_KEEP_SHOTS")
    if keep and png is not None:
        shutil.copy(path, os.path.join(keep, re.sub(r"[^a-z0-9]+", "-", name.lower()) + ".png"))
    return png, parsed(run, name)


def open_theme_dialog(at):
    """Ctrl+, opens Settings with Close focused; three steps up reach "Theme…"."""
    return (["--press", f"{at:g}:ctrl+,"] + sum((["--press", f"{at + 0.1 * i:g}:up"] for i in (1, 2, 3)), []) +
            ["--press", f"{at + 0.4:g}:enter"])


def group_theme():
    """CSS typed into the theme dialog is previewed at once; Apply keeps it, so the next
    start draws its backdrop in the sheet's page colour; Back leaves a second preview."""
    kept = (0x0B, 0x3D, 0x2E)
    tried = (0x3A, 0x0C, 0x10)
    sheet = ":root { --background: #%02x%02x%02x; --foreground: #f1f5f9; --primary: #f59e0b; }"
    for _ in until_ready():
        t = new_folder()
        start = READY
        preview = open_theme_dialog(start) + typed(f"{start + 0.7:g}", sheet % kept) + \
            ["--press", f"{start + 1.0:g}:enter"]
        png, report = theme_run(t, preview, start + 1.6, "theme preview")
        check(report.get("dialog") == "Theme", f"theme preview: dialog {report.get('dialog')}")
        if png:
            check(pixel(png, *CORNER) == kept, f"theme preview: backdrop {pixel(png, *CORNER)}")
        stored = os.path.join(t, "data", "settings%2ftheme.bin")
        check(not os.path.exists(stored), "theme preview: stored without Apply")

        keep = preview + ["--press", f"{start + 1.3:g}:tab", "--press", f"{start + 1.5:g}:enter"]
        png, report = theme_run(t, keep, start + 1.8, "theme kept")
        check(os.path.exists(stored), "theme kept: no settings/theme")
        png, report = theme_run(t, [], start, "theme at the next start")
        if png:
            check(pixel(png, *CORNER) == kept, f"theme at the next start: backdrop {pixel(png, *CORNER)}")

        back = open_theme_dialog(start) + typed(f"{start + 0.7:g}", sheet % tried) + \
            ["--press", f"{start + 1.0:g}:enter", "--press", f"{start + 1.4:g}:escape"]
        png, report = theme_run(t, back, start + 1.8, "theme preview left")
        check(report.get("dialog") == "Settings", f"theme preview left: dialog {report.get('dialog')}")
        if png:
            check(pixel(png, *CORNER) == kept, f"theme preview left: backdrop {pixel(png, *CORNER)}")
        shutil.rmtree(t)



# --- update checks ----------------------------------------------------------------

def last_check(folder):
    """The time of the last update check that "settings/app" in `folder`'s data holds, 0 for none."""
    with open(os.path.join(folder, "data", "settings%2fapp.bin"), encoding="utf-8") as f:
        values = dict(line.split("=", 1) for line in f.read().splitlines()[1:] if "=" in line)
    return int(values.get("last_check", "0"))


def group_update_checks():
    """With the app's services and the automatic check asked for, Settings opened by
    Ctrl+, lists "Check for updates…" and a check is made only where a manifest
    location is given: this build names no update server."""
    for _ in until_ready():
        for manifest in (False, True):
            name = "update checks with a manifest" if manifest else "update checks without a manifest"
            t = new_folder()
            os.makedirs(os.path.join(t, "data"), mode=0o700)
            with open(os.path.join(t, "data", "settings%2fapp.bin"), "w") as f:
                f.write("slx-app-settings 1\nauto_check=1\nintegration=never\ndefault_player=never\n")
            args = ["--no-audio", "--app-services", "--press", f"{READY:g}:ctrl+,", "--exit-after", f"{READY + 1:g}",
                    "--report", os.path.join(t, "report.json")]
            if manifest:
                # Unsigned, so the check fails quietly; that it ran is what counts here.
                path = os.path.join(t, "m.json")
                with open(path, "w") as f:
                    f.write('{"schema": 1, "version": "0.0.1", "released": "today", "files": {}}\n')
                args += ["--update-manifest", path]
            run = solvane(t, args)
            check(run.status == 0 and run.stderr == "", f"{name}: {run.status} {run.stderr!r}")
            report = parsed(run, name)
            check(report.get("dialog") == "Settings", f"{name}: dialog {report.get('dialog')}")
            labels = report.get("dialog_labels", [])
            check("Audio settings\u2026" in labels and "Close" in labels, f"{name}: labels {labels}")
            listed = "Check for updates\u2026" in labels
            check(listed == manifest, f"{name}: labels {labels}")
            checked = last_check(t) != 0
            check(checked == manifest, f"{name}: last check {last_check(t)}")
            shutil.rmtree(t)


# --- the library ------------------------------------------------------------------

def index_roots(path):
    """The root paths of a stored library index."""
    with open(path, "rb") as f:
        data = f.read()
    count, = struct.unpack_from("<H", data, 9)
    at, roots = 11, []
    for _ in range(count):
        for field in ("key", "path"):
            length, = struct.unpack_from("<H", data, at)
            text = data[at + 2:at + 2 + length].decode("utf-8")
            at += 2 + length
        roots.append(text)
    return roots


def library_face_shot(home, window, display, name):
    """A first run on `home` at `window`, screenshot at 5 s (the data folder is
    the run's own, so each run is a first run)."""
    return shot([], display, window, at="5", name=name, home=home)


def group_library_face():
    """The library face over a scanned fixture library, and the empty library's panel."""
    home = new_folder()
    subprocess.run([os.path.join(TESTDATA, "library", "make.sh"), home], check=True)
    for display in ("dummy", "xvfb"):
        png, r = library_face_shot(home, (1920, 1080), display, "library face")
        check((r.get("mode"), r.get("library_tracks"), r.get("library_albums")) == ("library", 8, 3),
              f"library face ({display}): {r.get('mode')} {r.get('library_tracks')} {r.get('library_albums')}")
        if png:
            for (x, y), want, tolerance, what in (((190, 218), INK_700, 1, "the active Albums entry"),
                                                  ((190, 174), INK_850, 6, "Now playing"),
                                                  ((357, 193), (0x20, 0x80, 0xFF), 3, "Alpha's cover"),
                                                  ((26, 1006), INK_800, 1, "the empty cover slot")):
                check(near(pixel(png, x, y), want, tolerance), f"library face ({display}): {what} {pixel(png, x, y)}")
    for window in ((1280, 720), (599, 500)):
        png, _ = library_face_shot(home, window, "dummy", "library face %dx%d" % window)
        x, y = bar_slot(*window)
        if png:
            check(near(pixel(png, x, y), INK_800, 1), f"library face {window}: {pixel(png, x, y)} at {x},{y}")
    shutil.rmtree(home)

    empty = new_folder()
    png, r = library_face_shot(empty, (1920, 1080), "dummy", "empty library")
    check(r.get("mode") == "library" and r.get("library_tracks") == 0, f"empty library: {r}")
    if png:
        check(pixel(png, 1067, 349)[2] > 200, f"empty library: the Add folder pill {pixel(png, 1067, 349)}")
        # "Your music goes here." centred on the content (236 + 1684 / 2) on its line at 224.
        span = bright_span(png, range(212, 242), range(236, 1920))
        want = advance_width(os.path.join(TESTDATA, "..", "assets", "fonts", "SpaceGrotesk-Bold.ttf"),
                             "Your music goes here.", 24, -0.2)
        check(span and abs((span[0] + span[1]) / 2 - 1078) <= 3 and abs(span[1] - span[0] - want) <= 6,
              f"empty library: the title spans {span}, its text is {want:.1f} wide")
    shutil.rmtree(empty)


INK_900 = (0x07, 0x06, 0x0D)
FOCUS_RING = (0x19, 0xE3, 0xFF)


def library_fixture():
    """A home holding the library screen's fixture music folder."""
    home = new_folder()
    subprocess.run([os.path.join(TESTDATA, "library", "make.sh"), home], check=True)
    return home


def pressed(presses):
    """--press arguments for (seconds, key) pairs, later by what the loaded
    machine needs for its first scan (READY - 0.5, so nothing at first)."""
    return [a for at, key in presses for a in ("--press", f"{at + READY - 0.5:g}:{key}")]


def library_keys_shot(home, display, presses, name):
    """The library face at 1920 × 1080 after the presses, its screenshot at 5.5 s."""
    return shot(pressed(presses), display, (1920, 1080), at=f"{5 + READY:g}", name=name, home=home)


def probe_pixels(png, probes, name):
    """Each probe is ((x, y), the colour or a test of it, its tolerance, what it shows)."""
    if png is None:
        return
    for (x, y), want, tolerance, what in probes:
        rgb = pixel(png, x, y)
        ok = want(rgb) if callable(want) else near(rgb, want, tolerance)
        check(ok, f"{name}: {what} {rgb} at {x},{y}")


def shown_title(track):
    """A library-scan record's title as the player shows it: the file name without a title."""
    return track["title"] or os.path.splitext(os.path.basename(track["path"]))[0]


def scanned_tracks(home):
    """The library-scan records of the fixture's music folder, scanned into a data folder of their own."""
    data = new_folder()
    scan = subprocess.run([PROBE, "library-scan", os.path.join(home, "Music"), "--data-dir", data],
                          capture_output=True, text=True)
    shutil.rmtree(data)
    check(scan.returncode == 0, f"library-scan: {scan.returncode} {scan.stderr!r}")
    return json.loads(scan.stdout)["tracks"] if scan.returncode == 0 else []


def first_in_title_order(home):
    """The fixture's first track in title order, as the library sorts it (a
    track without a title by its file name): its library-scan record."""
    return min(scanned_tracks(home), key=lambda track: shown_title(track).casefold(), default=None)


def group_library_keys(display):
    """Key presses on the library face over the fixture library: Tracks, a row
    selected and played, the search typed into, an album opened."""
    home = library_fixture()
    runs = (
        ([(4, "3"), (4.3, "down")], "tracks", (((190, 306), INK_700, 1, "the active Tracks entry"),
                                               ((190, 218), INK_850, 6, "the Albums entry"),
                                               ((346, 132), INK_800, 1, "the selected row's fill"))),
        ([(4, "/"), (4.2, "b"), (4.4, "r")], "search", (((190, 130), INK_700, 1, "the active Search entry"),
                                                        ((1563, 46), FOCUS_RING, 4, "the search field's focus"))),
        ([(4, "right"), (4.3, "enter")], "album", (((362, 210), (0x20, 0x80, 0xFF), 3, "Alpha's hero cover"),)),
    )
    for presses, name, probes in runs:
        for _ in until_ready():
            png, r = library_keys_shot(home, display, presses, f"keys {name}")
            check(r.get("mode") == "library", f"keys {name} ({display}): mode {r.get('mode')}")
            probe_pixels(png, probes, f"keys {name} ({display})")
    first = first_in_title_order(home)
    for _ in until_ready():
        _, r = library_keys_shot(home, display, [(4, "3"), (4.3, "down"), (4.6, "enter")], "keys play")
        check(r.get("saw_playing") is True and first and r.get("title") == shown_title(first),
              f"keys play ({display}): saw_playing {r.get('saw_playing')}, title {r.get('title')!r}, not {first}")
    shutil.rmtree(home)


TAG_FORM_PRESSES = [(4, "3"), (4.3, "down"), (4.6, "e")]


def group_tag_form():
    """E on the first track opens the tag form over the library face."""
    home = library_fixture()
    for display in ("dummy", "xvfb"):
        for _ in until_ready():
            png, _ = library_keys_shot(home, display, TAG_FORM_PRESSES, "tag form")
            probe_pixels(png, (((620, 525), INK_800, 1, "the card left of the fields"),
                               ((1270, 347), INK_900, 1, "the focused title box"),
                               ((639, 348), FOCUS_RING, 4, "the title box's focus ring"),
                               ((1272, 704), lambda rgb: rgb[2] > 200, 0, "the Save pill")), f"tag form ({display})")
    shutil.rmtree(home)


def probed_titles(path):
    """The title tags ffprobe reads from the file's container and streams
    (Vorbis comment names are read in any case)."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=title:stream_tags=title", path],
                           capture_output=True, text=True)
    check(probe.returncode == 0, f"ffprobe {path}: {probe.returncode} {probe.stderr!r}")
    return [line[len("TAG:title="):] for line in probe.stdout.splitlines() if line.lower().startswith("tag:title=")]


def audio_packets(path):
    """The file's audio packets as ffmpeg's framemd5 lists them: stream, dts,
    pts, duration, size and checksum of each. A line may go on with the
    packet's side data; for Ogg Vorbis the first packet carries the stream's
    comment header there, which changes with every tag while the packet
    itself stays the same, so those fields are left out."""
    listed = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f",
                             "framemd5", "-"], capture_output=True, text=True)
    check(listed.returncode == 0 and listed.stderr == "", f"framemd5 {path}: {listed.returncode} {listed.stderr!r}")
    return [[field.strip() for field in line.split(",")[:6]] for line in listed.stdout.splitlines()
            if not line.startswith("#")]


TAG_SAVE_PRESSES = TAG_FORM_PRESSES + [(5, "X"), (5.2, "enter")]


def fresh_library_copy(fixture, name):
    """A new folder holding a copy of the library fixture as its home, with
    the track first in title order and its file's path; None (a failure
    checked) when the fixture has no tracks."""
    t = new_folder()
    home = os.path.join(t, "home")
    shutil.copytree(fixture, home)
    first = first_in_title_order(home)
    check(first is not None, f"{name}: the fixture has no tracks")
    if first is None:
        shutil.rmtree(t)
        return None
    return t, home, first, os.path.join(home, "Music", first["path"])


def group_tag_save():
    """The tag form's whole road on a real file: E on the first track in
    title order, "X" typed after its title and Enter. The file then holds the
    longer title and the same audio packets, and a scan reads the new title."""
    fixture = library_fixture()
    for display in ("dummy", "xvfb"):
        for _ in until_ready():
            # Every try edits a fresh copy, measured before the run.
            copied = fresh_library_copy(fixture, "tag save")
            if copied is None:
                break
            t, home, first, path = copied
            folder_before = sorted(os.listdir(os.path.dirname(path)))
            titles_before, packets_before = probed_titles(path), audio_packets(path)
            check(titles_before in ([], [first["title"]]), f"tag save: {path} has the titles {titles_before}")
            # The save runs on worker threads after Enter: a later try leaves it more time.
            exit_at = 9 + 2 * (READY - 0.5)
            run = solvane(t, ["--no-audio", "--window", "1920x1080", "--exit-after", f"{exit_at:g}", "--report",
                              os.path.join(t, "report.json")] + pressed(TAG_SAVE_PRESSES), display, home=home)
            name = f"tag save ({display})"
            check(run.status == 0 and run.stderr == "", f"{name}: {run.status} {run.stderr!r}")
            parsed(run, name)
            new_title = first["title"] + "X"
            check(probed_titles(path) == [new_title], f"{name}: the titles {probed_titles(path)}, not {new_title!r}")
            check(audio_packets(path) == packets_before, f"{name}: the audio packets differ")
            check(sorted(os.listdir(os.path.dirname(path))) == folder_before,
                  f"{name}: the folder holds {sorted(os.listdir(os.path.dirname(path)))}")
            scanned = [track["title"] for track in scanned_tracks(home) if track["path"] == first["path"]]
            check(scanned == [new_title], f"{name}: library-scan reads {scanned}, not {new_title!r}")
            shutil.rmtree(t)
    shutil.rmtree(fixture)


def group_tag_save_stalled():
    """A tag save whose write stalls (stalled_sync.c: the copy's disk sync
    never returns), as on a network folder that stopped answering: the
    first quit request (SIGTERM, as the window's close) waits for the
    write, the second ends the program at once. The file keeps its old
    title, and the next start's walk removes the copy left beside it."""
    fixture = library_fixture()
    built = new_folder()
    stalled = os.path.join(built, "stalled_sync.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-o", stalled,
                    os.path.join(os.path.dirname(os.path.abspath(__file__)), "stalled_sync.c"), "-ldl"], check=True)
    for _ in until_ready():
        copied = fresh_library_copy(fixture, "stalled save")
        if copied is None:
            break
        t, home, _, path = copied
        folder = os.path.dirname(path)
        folder_before, titles_before = sorted(os.listdir(folder)), probed_titles(path)
        env = dict(environment(t, "dummy", home), LD_PRELOAD=stalled, SLX_STALLED_FOLDER=folder)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0"]))
        process = subprocess.Popen([SOLVANE, "--no-audio", "--no-media-keys", "--data-dir", os.path.join(t, "data"),
                                    "--window", "1920x1080", "--exit-after", "300"] + pressed(TAG_SAVE_PRESSES),
                                   env=env, stderr=subprocess.PIPE)
        copy, waited = None, False
        deadline = time.monotonic() + 10 + 2 * READY
        while copy is None and time.monotonic() < deadline and process.poll() is None:
            copy = next((name for name in os.listdir(folder) if name.endswith(".tmp") and name not in folder_before),
                        None)
            time.sleep(0.1)
        if copy:
            process.send_signal(signal.SIGTERM)
            # Long enough to be another turn of the loop, and for a close
            # that did not wait to have ended.
            time.sleep(1)
            waited = process.poll() is None
            process.send_signal(signal.SIGTERM)
        try:
            _, err = process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            _, err = process.communicate()
            err = b"still running after the second quit: " + err
        check(copy is not None, f"stalled save: no copy of {path} was being written")
        check(waited, "stalled save: the first quit did not wait for the write")
        check(process.returncode == 0 and err == b"", f"stalled save: {process.returncode} {err!r}")
        check(probed_titles(path) == titles_before, f"stalled save: the titles {probed_titles(path)}")
        if copy:
            check(copy in os.listdir(folder), f"stalled save: {copy} was not left behind")
        # The next start walks the folder again.
        run = solvane(t, ["--no-audio", "--exit-after", at_ready(1), "--report", os.path.join(t, "report.json")],
                      home=home)
        check(run.status == 0 and run.stderr == "", f"next start: {run.status} {run.stderr!r}")
        check(sorted(os.listdir(folder)) == folder_before, f"next start: the folder holds {sorted(os.listdir(folder))}")
        shutil.rmtree(t)
    shutil.rmtree(built)
    shutil.rmtree(fixture)


def group_trims():
    """Video-only MP4s cut without re-encoding from an x264 open-GOP encode
    (a key frame every 2 s): the cut keeps the pictures from the key frame
    at 0 and its edit list puts the 1.9 s before the cut at negative times,
    once as cut and once without its SEI units. Over their first 3 s they
    show nearly as many pictures as the whole file, and opened paused they
    show their first picture."""
    t = new_folder()
    whole = os.path.join(t, "open.mp4")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t",
                    "8", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-x264-params", "keyint=50:open-gop=1", whole],
                   check=True)
    cuts = {"cut.mp4": [], "cut-no-sei.mp4": ["-bsf:v", "filter_units=remove_types=6"]}
    for name, extra in cuts.items():
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-ss", "1.9", "-i", whole, "-map", "0:v:0", "-c", "copy"]
                       + extra + [os.path.join(t, name)], check=True)

    def played(name, paused, display):
        folder = new_folder()
        args = ["--paused"] if paused else []
        args += ["--no-audio", "--window", "640x360", "--exit-after", "3", "--report",
                 os.path.join(folder, "report.json"), os.path.join(t, name)]
        run = solvane(folder, args, display)
        check(run.status == 0 and run.stderr == "", f"{name} ({display}): {run.status} {run.stderr!r}")
        r = parsed(run, f"{name} ({display})")
        shutil.rmtree(folder)
        return r

    # The pace of the window's frames decides how far the reader runs ahead:
    # both displays.
    for display in ("xvfb", "dummy"):
        shown = played("open.mp4", False, display).get("video_frames", 0)
        check(shown >= 50, f"open.mp4 ({display}): {shown} pictures in 3 s")
        for name in cuts:
            r = played(name, False, display)
            check(r.get("video_frames", 0) >= 0.8 * shown,
                  f"{name} ({display}): {r.get('video_frames')} pictures in 3 s where the whole file shows {shown}")
            r = played(name, True, display)
            check(r.get("state") == "Paused" and r.get("video_frames", 0) >= 1 and r.get("position_ms", 999) < 100,
                  f"paused {name} ({display}): {r.get('state')} at {r.get('position_ms')} ms"
                  f" with {r.get('video_frames')} pictures")
    shutil.rmtree(t)


def group_library():
    t = new_folder()
    data = os.path.join(t, "data")
    subprocess.run([PROBE, "library-churn", "--data-dir", data, "--seed", "7", "--rounds", "20"], check=True)
    checked = json.loads(subprocess.run([PROBE, "library-check", "--data-dir", data], check=True,
                                        capture_output=True).stdout)
    index = os.path.join(data, "library%2findex.bin")
    for _ in until_ready():
        args = ["--no-audio", "--exit-after", at_ready(0.5), "--report", os.path.join(t, "report.json")]
        run = solvane(t, args, display="xvfb")
        check(run.status == 0 and run.stderr == "", f"stored library: {run.status} {run.stderr!r}")
        r = parsed(run, "stored library")
        counts = checked["counts"]
        check(counts["tracks"] > 0 and r.get("library_tracks") == counts["tracks"],
              f"stored library: {r.get('library_tracks')} tracks, the check counts {counts['tracks']}")
        check(r.get("library_albums") == counts["albums"],
              f"stored library: {r.get('library_albums')} albums, the check counts {counts['albums']}")
        check(r.get("library_roots") == index_roots(index), f"stored library: roots {r.get('library_roots')}")
        check(r.get("library_roots_connected") == 0 and r.get("library_playable_tracks") == 0,
              f"stored library: {r.get('library_roots_connected')} connected, "
              f"{r.get('library_playable_tracks')} playable")

    # A newer build's index is kept aside whole, never overwritten.
    damaged = b"SLXL\x09" + bytes(range(40))
    kept = os.path.join(data, "library%2findex-unreadable.bin")
    for _ in until_ready():
        with open(index, "wb") as f:
            f.write(damaged)
        if os.path.exists(kept):
            os.remove(kept)
        args = ["--no-audio", "--exit-after", at_ready(0.5), "--report", os.path.join(t, "report.json")]
        run = solvane(t, args, display="xvfb")
        check(run.status == 0, f"damaged index: status {run.status}")
        check("solvane: library/index could not be read; it is kept as library/index-unreadable\n" in run.stderr,
              f"damaged index: stderr {run.stderr!r}")
        r = parsed(run, "damaged index")
        check(r.get("library_tracks") == 0, f"damaged index: {r.get('library_tracks')} tracks")
        check(os.path.exists(kept) and open(kept, "rb").read() == damaged, "damaged index: the kept item differs")
    shutil.rmtree(t)

    # A folder on the command line is walked and scanned, and walked again at
    # the next start from the stored folders.
    for _ in until_ready():
        t = new_folder()
        music = os.path.join(t, "music")
        os.makedirs(os.path.join(music, "A"))
        for name in ("tags/tagged.m4a", "play/a.mp3", "play/tones.flac"):
            shutil.copy(os.path.join(TESTDATA, name), os.path.join(music, "A"))
        shutil.copy(os.path.join(TESTDATA, "app/not-media.bin"), os.path.join(music, "bad.flac"))
        args = ["--no-audio", "--exit-after", at_ready(1), "--report", os.path.join(t, "report.json")]
        for name, extra in (("scanned folder", [music]), ("stored folder", [])):
            run = solvane(t, args + extra, display="xvfb")
            check(run.status == 0 and run.stderr == "", f"{name}: {run.status} {run.stderr!r}")
            r = parsed(run, name)
            check(r.get("library_tracks") == 3 and r.get("library_playable_tracks") == 3,
                  f"{name}: {r.get('library_tracks')} tracks, {r.get('library_playable_tracks')} playable")
            check(r.get("library_albums") == 2, f"{name}: {r.get('library_albums')} albums")
            check(r.get("library_roots_connected") == 1 and r.get("library_roots") == [os.path.realpath(music)],
                  f"{name}: roots {r.get('library_roots')}, {r.get('library_roots_connected')} connected")
        shutil.rmtree(t)


def group_library_tree():
    """The library tree: tracks, albums and videos with their posters; walked
    again from the stored folders; an empty folder in its place (an
    unmounted drive) keeps everything, unconnected."""
    tree_folder = new_folder()
    tree = os.path.join(tree_folder, "tree")
    made = os.environ.get("SLX_LIBRARY_TREE")
    if made:
        shutil.copytree(made, tree)
    else:
        subprocess.run([os.path.join(TESTDATA, "library", "make_tree.sh"), tree], check=True)
    with open(os.path.join(tree, "expected.json")) as f:
        expected = json.load(f)
    # A play list handed over beside the tree: 7 of its 10 entries are tree
    # tracks, read before the scan ends and matched when the scan is merged.
    in_tree = sorted(os.path.join(folder, name) for folder, _, names in os.walk(os.path.join(tree, "Basalt"))
                     for name in names if name.endswith((".mp3", ".flac", ".ogg", ".opus", ".m4a", ".wav")))[:7]
    mix = os.path.join(tree_folder, "mix.m3u8")
    with open(mix, "w") as f:
        f.write("#EXTM3U\n" + "".join(path + "\n" for path in in_tree))
        f.write("".join(f"/nowhere/gone {n}.mp3\n" for n in range(3)))
    # The scan takes about 2 s in a sanitizer build and longer on a busy
    # machine: each try gives it more time, the last 23 s.
    for _ in until_ready():
        t = new_folder()
        args = ["--no-audio", "--exit-after", at_ready(4 * READY + 3), "--report", os.path.join(t, "report.json")]
        runs = (("library tree", [tree, mix], expected["playable"], 1), ("stored tree", [], expected["playable"], 1),
                ("unmounted tree", [], 0, 0))
        for name, extra, playable, connected in runs:
            if name == "unmounted tree":
                os.rename(tree, tree + ".away")
                os.mkdir(tree)
            run = solvane(t, args + extra, display="xvfb", timeout=120)
            check(run.status == 0 and run.stderr == "", f"{name}: {run.status} {run.stderr!r}")
            r = parsed(run, name)
            check(r.get("library_tracks") == expected["playable"], f"{name}: {r.get('library_tracks')} tracks")
            check(r.get("library_albums") == expected["albums"], f"{name}: {r.get('library_albums')} albums")
            check(r.get("library_videos") == expected["videos"], f"{name}: {r.get('library_videos')} videos")
            check(r.get("library_playable_tracks") == playable,
                  f"{name}: {r.get('library_playable_tracks')} playable, not {playable}")
            check(r.get("library_roots_connected") == connected and r.get("library_roots") == [os.path.realpath(tree)],
                  f"{name}: roots {r.get('library_roots')}, {r.get('library_roots_connected')} connected")
            if name == "library tree":
                done = subprocess.run([PROBE, "library-check", "--data-dir", os.path.join(t, "data")],
                                      capture_output=True, text=True)
                stored = json.loads(done.stdout) if done.stdout else {}
                stores, counts = stored.get("stores", {}), stored.get("counts", {})
                check(done.returncode == 0 and all(stores.get(k) == "ok" for k in ("index", "videos", "playlists")),
                      f"mix.m3u8: library-check {done.returncode} {done.stdout!r} {done.stderr!r}")
                check((counts.get("playlists"), counts.get("playlist_items"), counts.get("playlist_items_resolved"))
                      == (1, 10, 7), f"mix.m3u8: counts {counts}")
        os.rmdir(tree)
        os.rename(tree + ".away", tree)
        shutil.rmtree(t)
    shutil.rmtree(tree_folder)


def group_library_hearts():
    """Ctrl+F hearts the restored queue's library track as it plays, and a
    second run takes the heart off again."""
    tree = os.environ.get("SLX_LIBRARY_TREE")
    made = None
    if not tree:
        made = new_folder()
        tree = os.path.join(made, "tree")
        subprocess.run([os.path.join(TESTDATA, "library", "make_tree.sh"), tree], check=True)
    t = new_folder()
    data = os.path.join(t, "data")
    scan = subprocess.run([PROBE, "library-scan", tree, "--data-dir", data], capture_output=True, text=True)
    check(scan.returncode == 0, f"heart: library-scan {scan.returncode} {scan.stderr!r}")
    track = next(x for x in json.loads(scan.stdout)["tracks"] if x["title"] and not x["unreadable"])
    full_path = os.path.join(track["root"].removeprefix("dir:"), track["path"]).encode()
    title = track["title"].encode()
    # The queue as the player keeps it: shuffle, repeat, current, one entry.
    with open(os.path.join(data, "library%2fqueue.bin"), "wb") as f:
        f.write(b"SLQ1" + struct.pack("<BBII", 0, 0, 0, 1) + struct.pack("<H", len(title)) + title +
                struct.pack("<H", len(full_path)) + full_path + struct.pack("<I", track["id"]))
    kept = os.path.join(data, "library%2ffavorites.bin")
    for favorites in (1, 0):
        before = open(kept, "rb").read() if os.path.exists(kept) else None
        for _ in until_ready():
            # A later try starts from the hearts the first one found.
            if before is None and os.path.exists(kept):
                os.remove(kept)
            elif before is not None:
                with open(kept, "wb") as f:
                    f.write(before)
            run = solvane(t, ["--no-audio", "--press", f"{at_ready(3)}:ctrl+f", "--exit-after", at_ready(5),
                              "--report", os.path.join(t, "report.json")], display="xvfb")
            check(run.status == 0 and run.stderr == "", f"heart: {run.status} {run.stderr!r}")
            check(parsed(run, "heart").get("title") == track["title"], f"heart: title {run.report!r}")
            done = subprocess.run([PROBE, "library-check", "--data-dir", data], capture_output=True, text=True)
            counts = json.loads(done.stdout).get("counts", {}) if done.stdout else {}
            check(counts.get("favorites") == favorites, f"heart: {counts.get('favorites')} favorites, not {favorites}")
    shutil.rmtree(t)
    if made:
        shutil.rmtree(made)


# --- History after two videos ------------------------------------------------------

def write_queue(data, entries):
    """The stored queue: shuffle and repeat off, the first entry current, each
    entry (title, full path, library id)."""
    body = b"".join(struct.pack("<H", len(t)) + t + struct.pack("<H", len(p)) + p + struct.pack("<I", i)
                    for t, p, i in entries)
    with open(os.path.join(data, "library%2fqueue.bin"), "wb") as f:
        f.write(b"SLQ1" + struct.pack("<BBII", 0, 0, 0, len(entries)) + body)


def group_history():
    """Two short videos played from the restored queue, then History at 1280 × 720:
    their posters side by side under one day, each with its caption."""
    t = new_folder()
    media, data = os.path.join(t, "Videos"), os.path.join(t, "data")
    os.makedirs(media)
    for name, source in (("Colour bars.webm", "smptehdbars"), ("Harbour at dawn.webm", "testsrc2")):
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        f"{source}=s=640x360:r=25", "-t", "2", "-c:v", "libvpx-vp9", "-b:v", "300k",
                        os.path.join(media, name)], check=True)
    scan = subprocess.run([PROBE, "library-scan", media, "--data-dir", data], capture_output=True, text=True)
    check(scan.returncode == 0, f"history: library-scan {scan.returncode} {scan.stderr!r}")
    videos = sorted(json.loads(scan.stdout)["videos"], key=lambda v: v["path"]) if scan.returncode == 0 else []
    check(len(videos) == 2, f"history: {len(videos)} videos scanned")
    write_queue(data, [(os.path.splitext(v["path"])[0].encode(),
                        os.path.join(v["root"].removeprefix("dir:"), v["path"]).encode(), v["id"]) for v in videos])
    # Played through, the queue leaves both in the history (half of a short item counts).
    for _ in until_ready():
        history = os.path.join(data, "library%2fhistory.bin")
        if os.path.exists(history):
            os.remove(history)
        run = solvane(t, ["--no-audio", "--press", f"{at_ready(0.5)}:space", "--exit-after", at_ready(6)],
                      display="xvfb")
        check(run.status == 0 and run.stderr == "", f"history: played {run.status} {run.stderr!r}")
        done = subprocess.run([PROBE, "library-check", "--data-dir", data], capture_output=True, text=True)
        counts = json.loads(done.stdout).get("counts", {}) if done.stdout else {}
        check(counts.get("history") == 2, f"history: {counts.get('history')} entries, not 2")
    # Harbour at dawn, played last, comes first; Colour bars' title lies right of it on the caption line.
    for _ in until_ready():
        path = os.path.join(t, "shot.png")
        run = solvane(t, ["--no-audio", "--window", "1280x720", "--press", f"{at_ready(0.5)}:b", "--press",
                          f"{at_ready(1)}:0", "--screenshot", path, "--screenshot-after", at_ready(2),
                          "--exit-after", at_ready(2.3), "--report", os.path.join(t, "report.json")], display="xvfb")
        check(run.status == 0 and run.stderr == "", f"history: shown {run.status} {run.stderr!r}")
        check(parsed(run, "history").get("mode") == "library", "history: not on the library face")
        png = read_png(path) if os.path.exists(path) else None
        check(png is not None, "history: no screenshot")
        keep = os.environ.get("SLX_KEEP_SHOTS")
        if keep and png is not None:
            shutil.copy(path, os.path.join(keep, "history.png"))
        if png:
            span = bright_span(png, range(358, 375), range(590, 930))
            check(span and 598 <= span[0] <= 604, f"history: the second caption spans {span}")
    shutil.rmtree(t)


# --- every library folder reachable ---------------------------------------------

# The rail's "+N more" line in a 1280 × 720 window at scale 1.
MORE_FOLDERS_720 = (60, 478)


def group_library_folders():
    """Starts itself again on a private X server, which xdotool shares."""
    done = subprocess.run(XVFB + [sys.executable, __file__, "library-folders-on-display", SOLVANE, PROBE, TESTDATA],
                          timeout=300)
    check(done.returncode == 0, "library folders: failed on the display")


def group_library_folders_on_display():
    """Three library folders at 1280 × 720: the rail lists one and "+2 more";
    a click on that line and the keys of its menu take the third folder out."""
    t = new_folder()
    folders = [os.path.join(t, name) for name in ("first", "second", "third")]
    for folder in folders:
        os.makedirs(folder)
        write_tone(os.path.join(folder, "tone.wav"))
    report = os.path.join(t, "report.json")
    run = solvane(t, ["--no-audio", "--exit-after", "3", "--report", report] + folders)
    roots = parsed(run, "three folders").get("library_roots")
    check(run.status == 0 and roots is not None and len(roots) == 3, f"three folders: {run.status} roots {roots}")
    if not roots or len(roots) != 3:
        return
    env = dict(environment(t, "x11"), DISPLAY=os.environ["DISPLAY"], XAUTHORITY=os.environ["XAUTHORITY"])
    # Each try starts from the three folders: a try that took one out would
    # have the next take out another.
    data, three = os.path.join(t, "data"), os.path.join(t, "three-folders")
    os.rename(data, three)
    for _ in until_ready():
        os.remove(report)
        shutil.rmtree(data, ignore_errors=True)
        shutil.copytree(three, data)
        process = subprocess.Popen([SOLVANE, "--no-audio", "--no-media-keys", "--data-dir", data,
                                    "--window", "1280x720", "--exit-after", "60", "--report", report], env=env,
                                   stderr=subprocess.PIPE)
        window = None
        deadline = time.monotonic() + 25
        while time.monotonic() < deadline and process.poll() is None and not window:
            window = next(iter(subprocess.run(["xdotool", "search", "--class", "org.solvane.Solvane"],
                                              capture_output=True, text=True).stdout.split()), None)
            time.sleep(0.1)
        # The stored library is read in the first frames.
        time.sleep(READY)
        if window:
            x, y = MORE_FOLDERS_720
            subprocess.run(["xdotool", "windowfocus", window])
            subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"])
            time.sleep(0.3)
            for key in ("Down", "Down", "Right", "Down", "Return", "ctrl+q"):
                subprocess.run(["xdotool", "key", key])
                time.sleep(0.2)
        try:
            _, err = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            _, err = process.communicate()
        left = None
        if os.path.exists(report):
            with open(report, "rb") as f:
                left = json.loads(f.read().decode("utf-8")).get("library_roots")
        check(window is not None and process.returncode == 0, f"+2 more: {process.returncode} {err!r}")
        check(left == roots[:2], f"+2 more: roots {left}, not {roots[:2]}")
    shutil.rmtree(t)


# --- Up next under shuffle -------------------------------------------------------

def group_up_next():
    """Twelve files with shuffle on: Now playing's Up next rows are the five
    entries Next plays, in that order, which five presses of Previous walk
    back; the screenshot shows the rows on the Now playing face."""
    t = new_folder()
    files = []
    for n in range(1, 13):
        files.append(os.path.join(t, f"Song {n:02}.flac"))
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"sine=frequency={200 + 40 * n}:duration=30",
                        "-ar", "8000", "-ac", "1", files[-1]], check=True)
    for _ in until_ready():
        presses = ["--press", f"{at_ready(0)}:z", "--press", f"{at_ready(0.3)}:6"]
        presses += sum((["--press", f"{at_ready(0.8 + 0.3 * i)}:{key}"] for i, key in enumerate("nnnnnppppp")), [])
        _, r = shot(presses + files, "xvfb", at=at_ready(4.5), name="up next", home=t)
        up_next, played = r.get("up_next"), r.get("played")
        check(r.get("mode") == "library" and r.get("queue_len") == 12, f"up next: {r.get('mode')} {r.get('queue_len')}")
        check(up_next is not None and len(up_next) == 5, f"up next: rows {up_next}")
        if not up_next or not played:
            continue
        first = played[0]
        check(played == [first] + up_next + up_next[-2::-1] + [first],
              f"up next: rows {up_next}, Next and Previous played {played}")
        listed = [os.path.splitext(os.path.basename(f))[0] for f in files]
        after = listed[listed.index(first) + 1:][:5] if first in listed else []
        check(up_next != after, f"up next: the rows {up_next} follow the display order")
    shutil.rmtree(t)


# --- two instances on one data directory ------------------------------------------

def group_instances():
    """Starts itself again inside a private session bus."""
    done = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "instances-on-bus", SOLVANE, PROBE,
                           TESTDATA], timeout=120)
    check(done.returncode == 0, "two instances: failed on the bus")


def group_instances_on_bus():
    t = new_folder()
    env = environment(t, "dummy")
    data = os.path.join(t, "data")

    def start(seconds, report):
        return subprocess.Popen([SOLVANE, "--no-audio", "--data-dir", data, "--exit-after", seconds,
                                 "--report", os.path.join(t, report)], env=env, stderr=subprocess.PIPE)

    mine = "org.mpris.MediaPlayer2.org.solvane.Solvane"

    def names_when(wanted):
        for _ in range(100):
            listed = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                     "org.freedesktop.DBus.ListNames"], capture_output=True, text=True)
            if wanted in listed.stdout:
                break
            time.sleep(0.1)
        return listed.stdout

    first = start("6", "first.json")
    names_when(f'"{mine}"')
    second = start("4", "second.json")
    names = names_when("instance")
    check(f'"{mine}"' in names, f"two instances: {mine} is not on the bus")
    check(f'"{mine}.instance{second.pid}"' in names, f"two instances: the second's name is missing: {names}")
    for process, report in ((first, "first.json"), (second, "second.json")):
        _, err = process.communicate(timeout=60)
        check(process.returncode == 0 and err == b"", f"two instances: {process.returncode} {err!r}")
        with open(os.path.join(t, report)) as f:
            check(json.load(f)["media_controls"], f"two instances: {report} says no media controls")
    shutil.rmtree(t)


def scene_area(png):
    """The visualizer's picture in a 960 × 540 window, clear of its chrome."""
    return [pixel(png, x, y) for y in range(160, 380, 4) for x in range(120, 840, 4)]


def mean_difference(a, b):
    return sum(abs(p - q) for pa, pb in zip(a, b) for p, q in zip(pa[:3], pb[:3])) / (3 * len(a))


def group_visualizer(display, scenes):
    """Each of `scenes` in turn: the Visualizer section opened once the item is
    ready, N presses of Right, and a screenshot a second later. Every picture
    differs from the plain backdrop and from the scene before it, which a
    later share shoots first to compare with."""
    t = new_folder()
    media = os.path.join(t, "tones.wav")
    # Long enough for the latest screenshot of the slowest start.
    subprocess.run(["ffmpeg", "-v", "error", "-stream_loop", "4", "-i", os.path.join(TESTDATA, "viz", "tones.wav"),
                    "-c", "copy", media], check=True)
    # Reduced motion keeps the night backdrop behind the section, switched on.
    os.environ["SLX_REDUCE_MOTION"] = "1"
    plain, _ = shot(["--press", f"{at_ready(0)}:v", "--press", f"{at_ready(0.2)}:enter"], display,
                    (960, 540), at=at_ready(1), media=media, name=f"visualizer at rest ({display})")
    del os.environ["SLX_REDUCE_MOTION"]
    for _ in until_ready():
        previous = scene_area(plain) if plain else None
        for n in range(max(scenes.start - 1, 0), scenes.stop):
            presses = ["--press", f"{at_ready(0)}:v"]
            for i in range(1, n + 1):
                presses += ["--press", f"{at_ready(0.2 * i)}:right"]
            png, r = shot(presses, display, (960, 540), at=at_ready(0.2 * n + 1), media=media,
                          name=f"visualizer scene {n} ({display})")
            if n < scenes.start:
                previous = scene_area(png) if png else None
                continue
            check(r.get("mode") == "library", f"visualizer scene {n}: mode {r.get('mode')}")
            if not png or not plain or not previous:
                continue
            area = scene_area(png)
            check(mean_difference(area, scene_area(plain)) > 2, f"visualizer scene {n}: the plain backdrop")
            check(mean_difference(area, previous) > 2, f"visualizer scene {n}: the same as the scene before")
            previous = area
    shutil.rmtree(t)


# --- playlists ------------------------------------------------------------------

def stand_in_chooser(home, answers):
    """A "zenity" first on PATH that answers each dialog by its title with a
    path (cancelling any other) and logs its arguments; answers its folder."""
    programs = os.path.join(home, "bin")
    os.makedirs(programs, exist_ok=True)
    log = os.path.join(home, "chooser.log")
    lines = ["#!/bin/sh", f"printf '%s\\n' \"$*\" >> '{log}'", 'case "$*" in']
    lines += [f"  *'--title={title}'*) printf '%s\\n' '{path}' ;;" for title, path in answers.items()]
    lines += ["  *) exit 1 ;;", "esac"]
    path = os.path.join(programs, "zenity")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(path, 0o755)
    return programs


def clicked_run(home, data, args, clicks, exit_after, shot_at=None):
    """A run at 1280 × 720 on a virtual X server with HOME in `home`, no session
    bus (so the file chooser is the stand-in) and a click of the left button at
    each (seconds, x, y) in the window; the clicks' seconds count from before the
    program's start. Answers the report and the screenshot."""
    env = environment(home, "xvfb")
    env["PATH"] = os.path.join(home, "bin") + os.pathsep + env["PATH"]
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    report, picture = os.path.join(home, "report.json"), os.path.join(home, "shot.png")
    for old in (report, picture):
        if os.path.exists(old):
            os.remove(old)
    command = [SOLVANE, "--no-media-keys", "--no-audio", "--data-dir", data, "--window", "1280x720",
               "--exit-after", f"{exit_after:g}", "--report", report] + args
    if shot_at is not None:
        command += ["--screenshot", picture, "--screenshot-after", f"{shot_at:g}"]
    script, waited = ['"$@" & app=$!'], 0.0
    for at, x, y in clicks:
        script.append(f"sleep {at - waited:g}")
        script.append(f"xdotool mousemove {x + WINDOW_AT[0]} {y + WINDOW_AT[1]} click 1")
        waited = at
    script.append('wait "$app"')
    done = subprocess.run(XVFB + ["sh", "-c", "; ".join(script), "sh"] + command, env=env, capture_output=True,
                          timeout=120)
    stderr = done.stderr.decode("utf-8", "replace")
    run = Run(done.returncode, stderr, open(report).read() if os.path.exists(report) else None, home)
    png = read_png(picture) if os.path.exists(picture) else None
    keep = os.environ.get("SLX_KEEP_SHOTS")
    if keep and png is not None:
        shutil.copy(picture, os.path.join(keep, f"playlists-{len(os.listdir(keep))}.png"))
    return run, png


def first_entry(list_path):
    """The first entry of an M3U list, resolved against the list's folder as players do."""
    with open(list_path, encoding="utf-8") as f:
        entry = next(line.strip() for line in f if line.strip() and not line.startswith("#"))
    return entry if os.path.isabs(entry) else os.path.normpath(os.path.join(os.path.dirname(list_path), entry))


# The Playlists page's Import button in a 1280 × 720 window; its Export as M3U8 button once a playlist is open.
IMPORT_BUTTON_720 = (877, 46)
EXPORT_BUTTON_720 = (876, 300)
# Where the virtual X server's screen places a 1280 × 720 window: in the middle of 1920 × 1080.
WINDOW_AT = (320, 180)


def group_playlists():
    """A list of three library files imported through the Playlists page's
    Import button and shown; the playlist exported as M3U8 outside the library
    and read back by ffprobe."""
    home = library_fixture()
    music = os.path.join(home, "Music")
    lists, saved = os.path.join(home, "lists"), os.path.join(home, "saved")
    os.makedirs(lists)
    os.makedirs(saved)
    listed = ["Alpha/01 One.flac", "Bravo/01 Four.mp3", "Charlie/1-01 Six.ogg"]
    with open(os.path.join(lists, "Road trip.m3u8"), "w") as f:
        f.write("#EXTM3U\n" + "".join(f"../Music/{name}\n" for name in listed))
    exported = os.path.join(saved, "Road trip.m3u8")
    stand_in_chooser(home, {"Import a playlist": os.path.join(lists, "Road trip.m3u8"), "Save": exported})
    data = os.path.join(home, "data")
    for _ in until_ready():
        shutil.rmtree(data, ignore_errors=True)
        start = READY + 2
        run, png = clicked_run(home, data, ["--press", f"{start:g}:4"], [(start + 3, *IMPORT_BUTTON_720)],
                               start + 5.3, shot_at=start + 5)
        check(run.status == 0, f"import: {run.status} {run.stderr!r}")
        r = parsed(run, "import")
        check(r.get("mode") == "library" and r.get("library_tracks") == 8, f"import: {r}")
        check(os.path.exists(os.path.join(data, "library%2fplaylists.bin")), "import: no stored playlists")
        log = open(os.path.join(home, "chooser.log")).read() if os.path.exists(os.path.join(home, "chooser.log")) else ""
        check("--title=Import a playlist" in log, f"import: the chooser was asked {log!r}")
        probe_pixels(png, (((190, 342), INK_700, 1, "the active Playlists entry"),
                           ((362, 210), (0x20, 0x80, 0xFF), 3, "the playlist's cover, Alpha's")), "import")
    for _ in until_ready():
        if os.path.exists(exported):
            os.remove(exported)
        start = READY + 2
        presses = ["--press", f"{start:g}:4", "--press", f"{start + 0.3:g}:down", "--press", f"{start + 0.6:g}:enter"]
        run, _ = clicked_run(home, data, presses, [(start + 3.5, *EXPORT_BUTTON_720)], start + 5.3)
        check(run.status == 0, f"export: {run.status} {run.stderr!r}")
        check(os.path.exists(exported), "export: nothing saved")
        if os.path.exists(exported):
            first = first_entry(exported)
            check(first == os.path.join(os.path.realpath(music), listed[0]), f"export: the first entry names {first}")
            probe = subprocess.run(["ffprobe", "-v", "error", "-i", first], capture_output=True)
            check(probe.returncode == 0, f"export: ffprobe -i {first}: {probe.stderr!r}")

    # A damaged file on the command line fails on the library face; the next
    # start keeps it queued but not current.
    broken = os.path.join(home, "broken.mp3")
    shutil.copy(os.path.join(TESTDATA, "app/not-media.bin"), broken)
    for _ in until_ready():
        run, _ = clicked_run(home, data, [broken], [], READY + 0.3)
        r = parsed(run, "broken file")
        check((r.get("state"), r.get("mode")) == ("Failed", "library"), f"broken file: {r.get('state')} {r.get('mode')}")
        run, _ = clicked_run(home, data, [], [], READY + 0.3)
        r = parsed(run, "after the broken file")
        check((r.get("state"), r.get("queue_len"), r.get("mode")) == ("Idle", 1, "library"),
              f"after the broken file: {r.get('state')} {r.get('queue_len')} {r.get('mode')}")
    shutil.rmtree(home)
    failure_message_shown()


# Where the on-screen message stands over the library face at 1280 × 720:
# above the bottom bar, across the window's middle.
MESSAGE_AREA_720 = (range(440, 840, 4), range(576, 606, 2))


def message_area(png):
    xs, ys = MESSAGE_AREA_720
    return [pixel(png, x, y) for y in ys for x in xs]


def failure_message_shown():
    """A damaged file's failure message in a screenshot of the library face.
    The home has no library, so no scan's message takes its place; the
    screenshot is tried at later times until one falls while the message shows."""
    home = new_folder()
    broken, data = os.path.join(home, "broken.mp3"), os.path.join(home, "data")
    shutil.copy(os.path.join(TESTDATA, "app/not-media.bin"), broken)
    _, plain = clicked_run(home, data, [], [], 2.3, shot_at=2.0)
    seen = None
    for tenths in range(6, 62, 4):
        shutil.rmtree(data, ignore_errors=True)
        run, png = clicked_run(home, data, [broken], [], tenths / 10 + 0.3, shot_at=tenths / 10)
        r = parsed(run, "broken file's message")
        if not png or not plain or r.get("state") != "Failed":
            continue
        if mean_difference(message_area(png), message_area(plain)) > 8:
            seen = tenths / 10
            break
    check(plain is not None and seen is not None, "broken file: no failure message in any screenshot")
    check(r.get("mode") == "library", f"broken file's message: mode {r.get('mode')}")
    shutil.rmtree(home)


GROUPS = {"instances": group_instances, "instances-on-bus": group_instances_on_bus, "main": group_main,
          "sounds": group_sounds, "runs": group_runs, "subtitles-none": lambda: group_subtitles("none"),
          "subtitles-ass": lambda: group_subtitles("ass"), "subtitles-srt": lambda: group_subtitles("srt"),
          "handovers": group_handovers,
          "library": group_library, "library-face": group_library_face,
          "library-tree": group_library_tree, "screens-dummy": lambda: group_screens("dummy"),
          "screens-xvfb": lambda: group_screens("xvfb"), "overlays-dummy": lambda: group_overlays("dummy"),
          "overlays-xvfb": lambda: group_overlays("xvfb"), "theme": group_theme,
          "visualizer-dummy:0-4": lambda: group_visualizer("dummy", range(0, 5)),
          "visualizer-dummy:5-9": lambda: group_visualizer("dummy", range(5, 10)),
          "visualizer-xvfb:0-4": lambda: group_visualizer("xvfb", range(0, 5)),
          "visualizer-xvfb:5-9": lambda: group_visualizer("xvfb", range(5, 10)), "library-keys-dummy": lambda: group_library_keys("dummy"),
          "library-keys-xvfb": lambda: group_library_keys("xvfb"), "tag-form": group_tag_form,
          "tag-save": group_tag_save, "tag-save-stalled": group_tag_save_stalled,
          "library-hearts": group_library_hearts,
          "playlists": group_playlists, "trims": group_trims,
          "library-folders": group_library_folders, "up-next": group_up_next, "update-checks": group_update_checks,
          "library-folders-on-display": group_library_folders_on_display, "history": group_history}
GROUPS[GROUP]()
if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("all checks passed")

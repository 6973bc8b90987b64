"""slx-probe play end to end: queues of real files played through one session
against the simulated clock, checked sample for sample against the files'
own decodes, ffmpeg's references (testdata/play, made by its make.sh) and
the equal-power crossfade. WAV inputs are written here.

usage: play_test.py SLX_PROBE TESTDATA/play
"""

import array
import hashlib
import math
import os
import re
import subprocess
import sys
import tempfile
import wave

PROBE, DATA = sys.argv[1], sys.argv[2]
RATE = 48_000
STRETCH_WINDOW = RATE * 40 // 1000  # the time-stretcher's 40 ms window
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL", what)


class Run:
    def __init__(self, *args):
        p = subprocess.run([PROBE, "play", *args], capture_output=True, timeout=600)
        self.rc = p.returncode
        self.samples = array.array("f", p.stdout)
        self.lines = p.stderr.decode("utf-8", "replace").splitlines()
        self.items = {}
        self.summary = {}
        self.trace = []
        for line in self.lines:
            fields = dict(f.split("=", 1) for f in line.split(" ") if "=" in f)
            if line.startswith("item=") and "status=" in line:
                self.items[int(fields["item"])] = line
            elif line.startswith("rate="):
                self.summary = {k: int(v) for k, v in fields.items()}
            elif line.startswith("t_us="):
                self.trace.append(fields)

    def item(self, n):
        line = self.items.get(n, "")
        return {k: v for k, v in (f.split("=", 1) for f in line.split(" ") if "=" in f)}


def tone_samples(frames, left, right, rate=RATE):
    """Interleaved 16-bit samples of sums of (amplitude, Hz) sines."""
    out = array.array("h")
    for i in range(frames):
        t = i / rate
        for parts in (left, right):
            v = sum(a * math.sin(2 * math.pi * f * t) for a, f in parts)
            out.append(int(round(v * 32767)))
    return out


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def as_float(samples):
    return array.array("f", (s / 32768 for s in samples))


def decode(path):
    p = subprocess.run([PROBE, "decode-audio", path], capture_output=True, check=True)
    return array.array("f", p.stdout)


tmp = tempfile.mkdtemp()
path = lambda name: os.path.join(tmp, name)
TONES = ([(0.25, 100), (0.25, 1000)], [(0.25, 3000), (0.2, 10_000)])
tones = tone_samples(2 * RATE, *TONES)
write_wav(path("tones.wav"), tones)
data = lambda name: os.path.join(DATA, name)


def status_line(run, n):
    return run.items.get(n, "(none)")


# 1: a WAV plays exactly as it decodes, without a gap, the clock at its end.
one = Run("--trace", path("tones.wav"))
check(one.rc == 0, f"wav: exit {one.rc}")
check(one.samples.tobytes() == decode(path("tones.wav")).tobytes(), "wav: output differs from decode-audio")
check(status_line(one, 1) == "item=1 status=ended start=0 frames=96000 fade=0 shown=0", f"wav: {status_line(one, 1)}")
check(one.summary.get("frames") == 96_000 and one.summary.get("gaps") == 0, f"wav: {one.summary}")
check(2_000_000 <= one.summary.get("clock_us", 0) <= 2_010_000, f"wav: clock {one.summary}")

# 2: two halves of a sweep as LAME-tagged MP3s join sample for sample.
two = Run("--trace", data("a.mp3"), data("b.mp3"))
with open(data("ab.txt")) as f:
    ab_hash, ab_frames = f.read().split()
check(hashlib.sha256(two.samples.tobytes()).hexdigest() == ab_hash, "mp3 pair: output differs from ffmpeg's")
check(f"frames={two.summary.get('frames')}" == ab_frames, f"mp3 pair: {two.summary}")
check(two.item(2).get("start") == two.item(1).get("frames"), f"mp3 pair: {two.items}")
check(two.summary.get("gaps") == 0, f"mp3 pair: gaps {two.summary}")

# 3: resampled to 44.1 kHz: every input frame reaches the output, the
# resampler's last ones too; compared with the tones computed at 44.1 kHz.
three = Run("--rate", "44100", path("tones.wav"))
check(three.summary.get("rate") == 44_100 and three.summary.get("frames") == 88_200, f"44.1 kHz: {three.summary}")
ref = tone_samples(88_200, *TONES, rate=44_100)


def snr(got, want, lag):
    signal = noise = 0.0
    n = min(len(got) // 2, len(want) // 2 - max(lag, 0))
    for i in range(max(0, -lag), n):
        for c in range(2):
            w = want[2 * (i + lag) + c] / 32767
            signal += w * w
            d = got[2 * i + c] - w
            noise += d * d
    return 10 * math.log10(signal / max(noise, 1e-30))


best = max(snr(three.samples, ref, lag) for lag in range(-8, 9))
print(f"44.1 kHz: {best:.1f} dB SNR")
check(best >= 60, f"44.1 kHz: SNR {best:.1f} dB")

# 4: crossfades between two 9 s and two 3 s WAVs.
def crossfade_case(secs, fade_secs, a_hz, b_hz, low, high, half_way):
    frames = secs * RATE
    a = tone_samples(frames, [(0.4, a_hz)], [(0.3, a_hz * 2)])
    b = tone_samples(frames, [(0.4, b_hz)], [(0.3, b_hz / 2)])
    write_wav(path("a.wav"), a)
    write_wav(path("b.wav"), b)
    run = Run("--crossfade", str(fade_secs), path("a.wav"), path("b.wav"))
    name = f"crossfade {secs} s"
    length = int(run.item(2).get("fade", -1))
    check(low <= length <= high, f"{name}: fade {length}")
    check(run.summary.get("frames") == 2 * frames - length, f"{name}: {run.summary}")
    start = frames - length
    want_mark = start + length // 2 if half_way else start
    check(int(run.item(2).get("start", -1)) == want_mark, f"{name}: {run.items}")
    out, fa, fb = run.samples, as_float(a), as_float(b)
    check(out[: 2 * start] == fa[: 2 * start], f"{name}: before the fade")
    check(out[2 * frames:] == fb[2 * length:], f"{name}: after the fade")
    worst = 0.0
    for k in range(length):
        theta = math.pi / 2 * min(1.0, (k + 0.5) / length)
        for c in range(2):
            want = fa[2 * (start + k) + c] * math.cos(theta) + fb[2 * k + c] * math.sin(theta)
            worst = max(worst, abs(out[2 * (start + k) + c] - want))
    check(worst <= 1e-6, f"{name}: mix off by {worst}")


crossfade_case(9, 5, 440, 660, 3 * RATE - 4096, 3 * RATE, True)
crossfade_case(3, 2, 500, 750, RATE - 4096, RATE, False)

# 5: a start position, as a resume applies it.
for name, file in (("wav", path("tones.wav")), ("flac", data("tones.flac"))):
    run = Run("--seek", "500", file)
    check(run.summary.get("frames") == 72_000, f"seek {name}: {run.summary}")
    check(run.samples.tobytes() == decode(file)[2 * 24_000:].tobytes(), f"seek {name}: output")

# 6: one and a half times the speed.
six = Run("--trace", "--speed", "1.5", path("tones.wav"))
frames = six.summary.get("frames", 0)
check(64_000 - STRETCH_WINDOW <= frames <= 64_000, f"speed: {six.summary}")
expected = 1.5 * frames * 1_000_000 / RATE
check(abs(six.summary.get("clock_us", 0) - expected) <= 15_000, f"speed: clock {six.summary}")

# 7: the trace: statuses never go back, and the clock follows what is heard.
ORDER = {"loading": 0, "paused": 1, "starting": 2, "playing": 3, "ended": 4}
for name, run, rate in (("wav", one, RATE), ("mp3 pair", two, RATE), ("speed", six, RATE)):
    check(len(run.trace) > 0, f"trace {name}: no lines")
    rank, seen = {}, set()
    for t in run.trace:
        item, status = t["item"], t["status"]
        check(ORDER.get(status, -1) >= rank.get(item, 0), f"trace {name}: {status} after rank {rank.get(item)}")
        rank[item] = ORDER.get(status, -1)
        if status == "playing" and int(t["ring"]) > 0 and item in seen and t["heard_us"] != "none":
            drift = abs(int(t["clock_us"]) - int(t["heard_us"]))
            check(drift <= -(-1_000_000 // rate), f"trace {name}: t={t['t_us']} drift {drift}")
        if status == "playing":
            seen.add(item)

# 8: files that do not play.
with open(path("text.wav"), "w") as f:
    f.write("not a media file\n" * 20)
write_wav(path("tones2.wav"), tone_samples(RATE, [(0.3, 200)], [(0.3, 300)]))
eight = Run(path("tones.wav"), path("text.wav"), path("tones2.wav"))
check(status_line(eight, 2) == "item=2 status=failed error=unsupported: unrecognised container", f"text: {eight.items}")
want = decode(path("tones.wav")) + decode(path("tones2.wav"))
check(eight.samples.tobytes() == want.tobytes() and eight.summary.get("gaps") == 0, f"text: {eight.summary}")
missing = Run(path("missing.wav"))
check(status_line(missing, 1) == f"item=1 status=failed error=host error: {path('missing.wav')}: No such file or directory (os error 2)"
      or status_line(missing, 1).startswith("item=1 status=failed error=host error: "), f"missing: {missing.items}")
check(missing.rc == 1, f"missing: exit {missing.rc}")
cut = Run(data("cut.mp3"))
with open(data("cut.txt")) as f:
    cut_frames = f.read().split("=")[1].strip()
check(cut.lines[:2] == ["item=1 warning=The file ends early: playing what is there.",
                        f"item=1 status=ended start=0 frames={cut_frames} fade=0 shown=0"], f"cut mp3: {cut.lines}")
ac3 = Run(data("ac3.mkv"))
check(ac3.lines[0] == "item=1 warning=audio disabled (ac3): unsupported: audio codec `ac3`", f"ac3: {ac3.lines}")
check(Run(path("text.wav")).rc == 1, "text alone: exit status")

# A crossfade whose outgoing item runs out of data after the take-over: an
# MP3 of silent 48 kHz mono frames (32 kbit/s, 96 bytes each) whose Info frame
# says 30 s, cut in the middle of a frame at 29.0 s, fading for 10 s into a
# 30 s tone.
frames_30s = 30 * RATE // 1152
header = bytes([0xFF, 0xFB, 0x14, 0xC0])
info = header + bytes(17) + b"Info" + (1).to_bytes(4, "big") + frames_30s.to_bytes(4, "big")
mp3 = info + bytes(96 - len(info)) + (header + bytes(92)) * frames_30s
with open(path("cut-long.mp3"), "wb") as f:
    f.write(mp3[: 96 + int(29.0 * RATE / 1152) * 96 + 50])
write_wav(path("tone-30s.wav"), tone_samples(30 * RATE, [(0.3, 440)], [(0.3, 660)]))
faded = Run("--crossfade", "10", path("cut-long.mp3"), path("tone-30s.wav"))
check(faded.rc == 0 and "playback stalled" not in "\n".join(faded.lines), f"cut crossfade: {faded.rc} {faded.lines[-3:]}")
check(faded.item(1).get("status") == "ended" and faded.item(2).get("status") == "ended", f"cut crossfade: {faded.items}")

# 9: video through the host's decoders.
nine = Run(data("vp9-opus.webm"))
check(nine.item(1).get("shown") == "10" and nine.item(1).get("status") == "ended", f"webm: {nine.items}")
for name in ("h264-aac.mp4", "h264-opus.mkv", "hevc-aac.mp4", "hevc-opus.mkv"):
    video = Run(data(name))
    check(video.item(1).get("shown") == "10" and video.item(1).get("status") == "ended", f"{name}: {video.items}")

# Damaged inputs give item lines and the run goes on.
with open(data("b.mp3"), "rb") as f:
    mp3 = bytearray(f.read())
with open(path("truncated.flac"), "wb") as f, open(data("tones.flac"), "rb") as g:
    f.write(g.read()[:20_000])
for i in range(0, len(mp3), 97):
    mp3[i] ^= 0x5A
with open(path("flipped.mp3"), "wb") as f:
    f.write(mp3)
os.mkfifo(path("fifo"))
bad = [path("fifo"), tmp, path("truncated.flac"), path("flipped.mp3"), path("text.wav"), path("tones2.wav")]
run = Run(*bad)
check(run.rc == 0 and sorted(run.items) == list(range(1, len(bad) + 1)), f"damaged: {run.rc} {run.items}")
check(run.item(6).get("status") == "ended", f"damaged: last item {run.items}")

# Usage errors.
for args in ([], ["--rate", "7999", "x"], ["--speed", "nan", "x"], ["--crossfade", "11", "x"], ["--seek", "x", "y"],
             ["--what", "x"], ["--rate"]):
    p = subprocess.run([PROBE, "play", *args], capture_output=True)
    check(p.returncode == 2 and p.stderr.startswith(b"slx-probe: "), f"usage {args}: {p.returncode}")

if failures:
    sys.exit(f"{len(failures)} play checks failed")
print("play tests passed")

#!/usr/bin/env python3
"""Checks slx-probe analyze against the numpy references beside the fixtures
(tools/viz_reference.py made them) and the behaviour the fixtures were made to
show. Usage: analyze_test.py SLX-PROBE TESTDATA/viz"""

import csv
import io
import math
import os
import struct
import subprocess
import sys

probe, data = sys.argv[1], sys.argv[2]
failures = []
RATES = {"tones": 48000, "noise": 44100, "clicks120": 48000, "silence": 48000}
TONES = (200, 1000, 5000)


def check(condition, message):
    if not condition:
        failures.append(message)


def read_csv(text):
    return [{k: float(v) for k, v in row.items()} for row in csv.DictReader(io.StringIO(text))]


def analyze(name):
    out = subprocess.run([probe, "analyze", os.path.join(data, name + ".wav")], capture_output=True, check=True)
    return read_csv(out.stdout.decode())


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def band_bins(rate):
    """The band table by its formula, every step rounded to float32."""
    r = f32(max(rate, 8000))
    f_max = min(f32(f32(0.5 * r) * f32(0.92)), 16000.0)
    ratio = f32(f_max / 30)
    bins = []
    for j in range(32):
        edges = [f32(30 * f32(math.pow(ratio, f32(e / 32)))) for e in (j, j + 1)]
        first, upper = (int(f32(f32(edge * 2048) / r)) for edge in edges)
        first = max(first, 1)
        last = max(upper, first)
        bins.append((first, 1023 if last > 1022 else last))
    return bins


for rate in (48000, 8000):
    out = subprocess.run([probe, "analyze", "--bands", str(rate)], capture_output=True, check=True)
    expected = "".join(f"{j},{a},{b}\n" for j, (a, b) in enumerate(band_bins(rate)))
    check(out.stdout.decode() == expected, f"--bands {rate} differs from the formula")


def bands(row):
    return [row[f"b{j}"] for j in range(32)]


for name in ("tones", "noise"):
    ours = analyze(name)
    with open(os.path.join(data, name + ".wav.analysis.csv")) as f:
        reference = read_csv(f.read())
    check(len(ours) == len(reference), f"{name}: {len(ours)} frames, the reference has {len(reference)}")
    first = int(ours[0]["time_us"]) if ours else 0
    for k, (a, b) in enumerate(zip(ours, reference)):
        worst = max(abs(x - y) for x, y in zip(bands(a), bands(b)))
        check(worst <= 2e-4, f"{name} frame {k}: a band is {worst} from the reference")
        check(a["peak"] == b["peak"], f"{name} frame {k}: peak {a['peak']} against {b['peak']}")
        check(abs(a["rms"] - b["rms"]) <= 1e-5 * b["rms"], f"{name} frame {k}: rms {a['rms']} against {b['rms']}")
        expected_time = first + k * 512 * 1_000_000 // RATES[name]
        check(int(a["time_us"]) == expected_time, f"{name} frame {k}: time {a['time_us']}, not {expected_time}")
    if name != "tones":
        continue
    tone_bins = [f * 2048 / RATES[name] for f in TONES]
    far = [j for j, (lo, hi) in enumerate(band_bins(RATES[name]))
           if all(abs(k - t) >= 8 for k in range(lo, hi + 1) for t in tone_bins)]
    for label, rows in (("ours", ours), ("reference", reference)):
        for k, row in enumerate(rows[4:], start=4):
            levels = bands(row)
            check(all(levels[j] > 0.88 for j in (9, 17, 26)), f"tones {label} frame {k}: a tone band is low")
            check(all(levels[j] < 0.1 for j in far), f"tones {label} frame {k}: a band far from the tones is lit")

for k, row in enumerate(analyze("silence")):
    check(all(row[key] == 0 for key in row if key != "time_us"), f"silence frame {k} is not all zero")

clicks = analyze("clicks120")
rate = RATES["clicks120"]
click_hops = [int(i * 0.5 * rate) // 512 for i in range(40)]
beat_hops = [k for k, row in enumerate(clicks) if row["beat"] == 1]
heard = [c for c in click_hops if c > 8]
hit = [c for c in heard if any(abs(b - c) <= 2 for b in beat_hops)]
check(len(hit) >= 0.95 * len(heard), f"clicks: beats on {len(hit)} of {len(heard)} clicks")
stray = [b for b in beat_hops if all(abs(b - c) > 2 for c in click_hops)]
check(not stray, f"clicks: beats away from the clicks at hops {stray}")
for k, row in enumerate(clicks[299:], start=299):
    check(118 <= row["tempo_bpm"] <= 122, f"clicks frame {k}: tempo {row['tempo_bpm']}")

for failure in failures[:40]:
    print(failure)
sys.exit(1 if failures else 0)

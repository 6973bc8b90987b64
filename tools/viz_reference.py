#!/usr/bin/python3
"""Recomputes the visualizer analyser's band levels, rms and peak of a file in
float64 with numpy, from the samples slx-probe decode-audio gives, as CSV on
standard output: time_us,rms,peak,b0..b31, one line per hop of 512 frames.
Usage: viz_reference.py SLX-PROBE FILE"""

import subprocess
import sys

import numpy as np

HOP = 512
WINDOW = 2048


def band_bins(rate):
    """The band table, computed in float32 in the analyser's order."""
    f = np.float32
    r = f(max(rate, 8000))
    f_max = min(f(0.5) * r * f(0.92), f(16000))
    ratio = f_max / f(30)
    bins = []
    for j in range(32):
        lower = f(30) * np.power(ratio, f(j) / f(32))
        upper = f(30) * np.power(ratio, f(j + 1) / f(32))
        first = max(int(lower * f(2048) / r), 1)
        last = max(int(upper * f(2048) / r), first)
        bins.append((first, 1023 if last > 1022 else last))
    return bins


def main():
    probe, path = sys.argv[1], sys.argv[2]
    run = subprocess.run([probe, "decode-audio", path], capture_output=True, check=True)
    info = dict(item.split("=") for item in run.stderr.decode().split())
    rate, channels = int(info["rate"]), int(info["channels"])
    samples = np.frombuffer(run.stdout, dtype="<f4").astype(np.float64).reshape(-1, channels)
    mono = samples.mean(axis=1)
    peaks = np.abs(samples).max(axis=1)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(WINDOW) / WINDOW)
    bins = band_bins(rate)
    history = np.zeros(WINDOW)
    print("time_us,rms,peak," + ",".join(f"b{j}" for j in range(32)))
    for k in range(len(mono) // HOP):
        hop = mono[k * HOP:(k + 1) * HOP]
        history = np.concatenate([history[HOP:], hop])
        magnitude = np.abs(np.fft.rfft(history * window)) / 512
        levels = []
        for first, last in bins:
            m = max(magnitude[first:last + 1].max(), 1e-7)
            levels.append(min(max((20 * np.log10(m) + 70) / 70, 0.0), 1.0))
        rms = min(np.sqrt(np.mean(hop * hop)), 1.0)
        peak = min(peaks[k * HOP:(k + 1) * HOP].max(), 1.0)
        time_us = k * HOP * 1_000_000 // rate
        print(f"{time_us},{rms:.9g},{peak:.9g}," + ",".join(f"{v:.9g}" for v in levels))


if __name__ == "__main__":
    main()

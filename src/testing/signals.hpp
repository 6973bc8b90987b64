#pragma once

// Test signals for the audio DSP tests and benchmarks, and a pitch measure.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace slx::test {

// Interleaved frames of amplitude x sin(2 pi f n / rate + phase), the same
// on every channel.
inline std::vector<float> sine(size_t frames, size_t channels, double frequency, uint32_t rate, double amplitude = 1.0,
                               double phase = 0.0) {
    std::vector<float> out;
    out.reserve(frames * channels);
    for (size_t n = 0; n < frames; ++n) {
        const double v =
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate + phase);
        out.insert(out.end(), channels, static_cast<float>(v));
    }
    return out;
}

// Deterministic pink noise: a Park-Miller generator through a three-pole
// pinking filter, computed in doubles in exactly the order that the
// expression in testdata/dsp/make.sh gives to ffmpeg's aevalsrc, so both
// sides measure the same samples.
inline std::vector<float> pink_noise(size_t frames, double seed) {
    std::vector<float> out(frames);
    double x = seed, b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (auto& sample : out) {
        x = std::fmod(x * 16807.0, 2147483647.0);
        const double w = 2.0 * x / 2147483647.0 - 1.0;
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        sample = static_cast<float>((b0 + b1 + b2 + w * 0.1848) * 0.1);
    }
    return out;
}

// Two mono signals of equal length as stereo frames.
inline std::vector<float> interleave(std::span<const float> left, std::span<const float> right) {
    std::vector<float> out;
    out.reserve(left.size() * 2);
    for (size_t n = 0; n < left.size() && n < right.size(); ++n) {
        out.push_back(left[n]);
        out.push_back(right[n]);
    }
    return out;
}

// One channel of interleaved frames.
inline std::vector<float> channel(std::span<const float> samples, size_t channels, size_t which) {
    std::vector<float> out;
    for (size_t n = which; n < samples.size(); n += channels) out.push_back(samples[n]);
    return out;
}

// The frequency of a tone from its rising zero crossings, placed between
// samples by linear interpolation.
inline double zero_crossing_frequency(std::span<const float> mono, uint32_t rate) {
    double first = -1.0, last = -1.0;
    size_t crossings = 0;
    for (size_t n = 1; n < mono.size(); ++n) {
        if (mono[n - 1] < 0.0f && mono[n] >= 0.0f) {
            const double t = static_cast<double>(n - 1) + mono[n - 1] / (mono[n - 1] - mono[n]);
            if (crossings == 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

}  // namespace slx::test

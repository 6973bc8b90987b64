#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/dsp/fft.hpp"

namespace slx {

inline constexpr size_t analysis_band_count = 32;

// A sample as the analyser takes it: a NaN or infinity counts as silence, and
// values are bounded so that squares and transform sums stay finite.
inline float analysable_sample(float x) { return std::isfinite(x) ? std::clamp(x, -1e6f, 1e6f) : 0.0f; }

// One hop of 512 mono samples as the visualizer sees it.
struct AnalysisFrame {
    int64_t time_us = 0;                             // media time of the hop's first sample
    std::array<float, analysis_band_count> bands{};  // 0..1 on a -70..0 dB scale
    float rms = 0.0f;
    float peak = 0.0f;
    float bass = 0.0f;    // mean of bands 0-7
    float mid = 0.0f;     // mean of bands 8-23
    float treble = 0.0f;  // mean of bands 24-31
    float beat_strength = 0.0f;
    float tempo_bpm = 0.0f;
    uint8_t beat = 0;
};

// Turns the sound being heard into analysis frames: 32 logarithmic bands,
// loudness, beats and a tempo estimate, one frame every 512 mono samples.
class Analyzer {
public:
    static constexpr size_t hop = 512;
    static constexpr size_t window = 2048;
    static constexpr size_t max_onsets = 600;

    // Rates below 8000 Hz are taken as 8000.
    explicit Analyzer(uint32_t rate);

    // Takes interleaved samples (whole frames only; a channel count of 0
    // counts as 1) whose first frame plays at `time_us`, and appends one frame
    // to `out` for every completed hop.
    void push(std::span<const float> samples, uint16_t channels, int64_t time_us, std::vector<AnalysisFrame>& out);

    // Forgets the sound so far; the tables stay.
    void reset();

    // The rate an analyser made for `rate` works at.
    static uint32_t rate_for(uint32_t rate) { return std::max<uint32_t>(rate, 8000); }

    uint32_t rate() const { return rate_; }
    float tempo() const { return tempo_; }
    size_t onset_count() const { return onsets_.size(); }
    // First and last transform bin of each band.
    const std::array<std::pair<uint64_t, uint64_t>, analysis_band_count>& band_bins() const { return band_bins_; }

    // The band table for a rate, as the constructor builds it.
    static std::array<std::pair<uint64_t, uint64_t>, analysis_band_count> bands_for(uint32_t rate);

private:
    void run_hop(std::vector<AnalysisFrame>& out);
    void fill_bands(AnalysisFrame& frame);
    float flux(const float* samples);
    // Answers the beat strength, 0 when the hop is no beat.
    float beat_test(float onset);
    void estimate_tempo();

    uint32_t rate_;
    std::optional<int64_t> time_base_;
    uint64_t consumed_ = 0;
    Fft fft_long_;
    Fft fft_short_;
    std::vector<float> window_long_;
    std::vector<float> window_short_;
    std::vector<float> mono_queue_;
    std::vector<float> peak_queue_;
    std::vector<float> history_window_;
    std::vector<float> spectrum_re_;
    std::vector<float> spectrum_im_;
    std::vector<float> flux_previous_;
    std::vector<float> onsets_;
    std::array<std::pair<uint64_t, uint64_t>, analysis_band_count> band_bins_;
    uint64_t hops_since_beat_ = 6;
    uint64_t tempo_countdown_ = 0;
    float tempo_ = 0.0f;
};

}  // namespace slx

/*
 * Mixes interleaved input to mono and, every 512 mono samples, makes a frame from the latest 2048:
 * 32 band levels from a long Hann-windowed transform, loudness from the new hop, beats from
 * spectral-flux onsets and a tempo from their autocorrelation. push feeds run_hop, which slides
 * the history and then calls fill_bands, flux twice, beat_test and estimate_tempo in that order.
 * Both transforms use the spectrum buffers as scratch, while flux_previous_, onsets_ and the
 * counters carry over from hop to hop until reset.
 */
#include "core/dsp/analyzer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"

namespace slx {

namespace {

// Bins 0 to 256 of the 512-point short transform, the half that a real input does not mirror.
constexpr size_t short_bins = Analyzer::hop / 2 + 1;
std::vector<float> periodic_hann(size_t n) {
    std::vector<float> w(n);
    for (size_t i = 0; i < n; ++i)
        w[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)));
    return w;
}

// Truncates toward zero; negative and NaN give 0.
uint64_t bin_of(float edge, float rate) {
    // At 48000 Hz, 30 Hz gives 30 × 2048 / 48000 = 1.28, which is bin 1.
    const float position = edge * 2048.0f / rate;
    return position > 0.0f ? sat_cast<uint64_t>(position) : 0;
}

// The value at index n/2 of the sorted values (the upper middle for even n).
float middle(std::span<float> values) {
    const auto mid = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

}  // namespace

std::array<std::pair<uint64_t, uint64_t>, analysis_band_count> Analyzer::bands_for(uint32_t rate) {
    const float r = static_cast<float>(rate_for(rate));
    // At 48000 Hz this is min(22080, 16000) = 16000; at 8000 Hz it is 3680.
    const float f_max = std::min(0.5f * r * 0.92f, 16000.0f);
    const float ratio = f_max / 30.0f;
    std::array<std::pair<uint64_t, uint64_t>, analysis_band_count> bins{};
    for (size_t j = 0; j < analysis_band_count; ++j) {
        // The edges are spread evenly in log frequency from 30 Hz to f_max; at 8000 Hz band 31
        // ends at 3680 Hz, bin 942.
        const float lower = 30.0f * std::pow(ratio, static_cast<float>(j) / 32.0f);
        const float upper = 30.0f * std::pow(ratio, static_cast<float>(j + 1) / 32.0f);
        // Bin 0 is the DC term, so no band starts there, and a band narrower than a bin still
        // keeps one bin.
        const uint64_t first = std::max<uint64_t>(bin_of(lower, r), 1);
        uint64_t last = std::max(bin_of(upper, r), first);
        if (last > 1022) last = 1023;
        bins[j] = {first, last};
    }
    return bins;
}

Analyzer::Analyzer(uint32_t rate)
    : rate_(rate_for(rate)),
      fft_long_(window),
      fft_short_(hop),
      window_long_(periodic_hann(window)),
      window_short_(periodic_hann(hop)),
      history_window_(window, 0.0f),
      spectrum_re_(window, 0.0f),
      spectrum_im_(window, 0.0f),
      flux_previous_(short_bins, 0.0f),
      band_bins_(bands_for(rate)) {
    mono_queue_.reserve(2 * hop);
    peak_queue_.reserve(2 * hop);
    onsets_.reserve(max_onsets + 1);
}

void Analyzer::reset() {
    mono_queue_.clear();
    peak_queue_.clear();
    std::fill(history_window_.begin(), history_window_.end(), 0.0f);
    std::fill(flux_previous_.begin(), flux_previous_.end(), 0.0f);
    onsets_.clear();
    time_base_.reset();
    consumed_ = 0;
    tempo_ = 0.0f;
    tempo_countdown_ = 0;
    hops_since_beat_ = 6;
}

void Analyzer::push(std::span<const float> samples, uint16_t channels, int64_t time_us,
                    std::vector<AnalysisFrame>& out) {
    // A trailing part of a frame is dropped, not kept for the next push.
    const size_t c = std::max<size_t>(channels, 1);
    const size_t frames = samples.size() / c;
    // Only the first push after construction or reset sets the time base; the times of later
    // pushes are ignored.
    if (!time_base_) {
        time_base_ = time_us;
        consumed_ = 0;
    }
    const float divisor = static_cast<float>(c);
    for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        float peak = 0.0f;
        for (size_t k = 0; k < c; ++k) {
            const float v = analysable_sample(samples[f * c + k]);
            sum += v;
            peak = std::max(peak, std::fabs(v));
        }
        mono_queue_.push_back(sum / divisor);
        peak_queue_.push_back(peak);
        // Running the hop as soon as the queue fills keeps the queue at most 512 long, and any
        // leftover samples carry over to the next push.
        if (mono_queue_.size() >= hop) run_hop(out);
    }
}

void Analyzer::run_hop(std::vector<AnalysisFrame>& out) {
    AnalysisFrame frame;
    double sum_squares = 0.0;
    // RMS and peak cover only the 512 new samples, not the whole window.
    for (size_t i = 0; i < hop; ++i) sum_squares += static_cast<double>(mono_queue_[i]) * mono_queue_[i];
    frame.rms = std::min(static_cast<float>(std::sqrt(sum_squares * (1.0 / hop))), 1.0f);
    frame.peak = std::min(*std::max_element(peak_queue_.begin(), peak_queue_.begin() + hop), 1.0f);

    // Slides the 2048-sample history left by one hop and puts the new hop at the end, so the
    // history holds the last four hops.
    std::copy(history_window_.begin() + hop, history_window_.end(), history_window_.begin());
    std::copy(mono_queue_.begin(), mono_queue_.begin() + hop, history_window_.end() - hop);
    mono_queue_.erase(mono_queue_.begin(), mono_queue_.begin() + hop);
    peak_queue_.erase(peak_queue_.begin(), peak_queue_.begin() + hop);

    fill_bands(frame);

    // Two short spectra 256 samples apart, so onsets follow changes at
    // half a hop's spacing.
    const float flux_a = flux(history_window_.data() + 1280);
    const float flux_b = flux(history_window_.data() + 1536);
    // Both calls share flux_previous_: flux_b measures rises against flux_a's spectrum, and the
    // next hop's flux_a against this flux_b, so the order of the calls matters.
    const float onset = std::max(flux_a, flux_b);
    // The onset is appended only after the test, so beat_test sees earlier onsets alone.
    const float strength = beat_test(onset);
    frame.beat = strength > 0.0f ? 1 : 0;
    frame.beat_strength = strength;
    onsets_.push_back(onset);
    if (onsets_.size() > max_onsets) onsets_.erase(onsets_.begin());
    estimate_tempo();

    // consumed_ counts the mono samples before this hop: at 48000 Hz the third hop has 1024, an
    // offset of 21333 µs. The wide arithmetic and the saturation stop overflow.
    const __int128 offset = static_cast<__int128>(consumed_) * 1'000'000 / rate_;
    frame.time_us = sat_add(*time_base_, sat_i64(offset));
    consumed_ += hop;
    frame.tempo_bpm = tempo_;
    out.push_back(frame);
}

void Analyzer::fill_bands(AnalysisFrame& frame) {
    for (size_t i = 0; i < window; ++i) {
        spectrum_re_[i] = history_window_[i] * window_long_[i];
        spectrum_im_[i] = 0.0f;
    }
    fft_long_.process(spectrum_re_.data(), spectrum_im_.data());
    for (size_t j = 0; j < analysis_band_count; ++j) {
        // The square root is monotonic and exactly rounded, so taking it of
        // the largest square gives the largest magnitude.
        float largest = 0.0f;
        for (uint64_t k = band_bins_[j].first; k <= band_bins_[j].second; ++k)
            largest = std::max(largest, spectrum_re_[k] * spectrum_re_[k] + spectrum_im_[k] * spectrum_im_[k]);
        // A full-scale sine centred on a bin peaks at N/4 = 512 through a 2048-point Hann window,
        // so it reads as 0 dB; the 1e-7 floor (−140 dB) keeps log10 finite.
        const float m = std::max(std::sqrt(largest) / 512.0f, 1e-7f);
        // Maps −70..0 dB to 0..1: a magnitude of 0.01 is −40 dB and gives 30/70 ≈ 0.43.
        frame.bands[j] = std::clamp((20.0f * std::log10(m) + 70.0f) / 70.0f, 0.0f, 1.0f);
    }
    float bass = 0.0f, mid = 0.0f, treble = 0.0f;
    for (size_t j = 0; j < 8; ++j) bass += frame.bands[j];
    for (size_t j = 8; j < 24; ++j) mid += frame.bands[j];
    for (size_t j = 24; j < 32; ++j) treble += frame.bands[j];
    frame.bass = bass / 8.0f;
    frame.mid = mid / 16.0f;
    frame.treble = treble / 8.0f;
}

float Analyzer::flux(const float* samples) {
    for (size_t i = 0; i < hop; ++i) {
        spectrum_re_[i] = samples[i] * window_short_[i];
        spectrum_im_[i] = 0.0f;
    }
    fft_short_.process(spectrum_re_.data(), spectrum_im_.data());
    float total = 0.0f;
    for (size_t k = 0; k < short_bins; ++k) {
        const float magnitude = std::sqrt(spectrum_re_[k] * spectrum_re_[k] + spectrum_im_[k] * spectrum_im_[k]);
        // Only a rise in a bin's log level over its previous level adds to the flux.
        const float level = std::log(1.0f + 200.0f * magnitude / 128.0f);
        const float rise = level - flux_previous_[k];
        if (rise > 0.0f) total += rise;
        flux_previous_[k] = level;
    }
    return total / 256.0f;
}

float Analyzer::beat_test(float onset) {
    ++hops_since_beat_;
    if (onsets_.size() < 8) return 0.0f;
    // The median and the median absolute deviation of at most the last 64 onsets; middle reorders
    // only the copy.
    const size_t n = std::min<size_t>(onsets_.size(), 64);
    std::array<float, 64> recent;
    std::copy(onsets_.end() - static_cast<ptrdiff_t>(n), onsets_.end(), recent.begin());
    const float median = middle(std::span(recent.data(), n));
    for (size_t i = 0; i < n; ++i) recent[i] = std::fabs(recent[i] - median);
    const float mad = middle(std::span(recent.data(), n));
    const float threshold = std::max(median + 5.9304f * mad, 0.03f);
    // A beat needs six hops since the last beat, an onset not below the previous hop's (back(),
    // since this one is not appended yet) and an onset above the threshold, so its strength is
    // above 1.
    if (hops_since_beat_ < 6 || onsets_.back() > onset || onset <= threshold) return 0.0f;
    hops_since_beat_ = 0;
    return onset / threshold;
}

void Analyzer::estimate_tempo() {
    ++tempo_countdown_;
    // Runs every 24th hop, and only once 300 onsets are kept.
    if (tempo_countdown_ < 24 || onsets_.size() < 300) return;
    tempo_countdown_ = 0;
    const double hop_seconds = static_cast<double>(hop) / rate_;
    // The lags span 0.3 to 1 s, which is 200 to 60 BPM: at 48000 Hz a hop lasts 10.67 ms, giving
    // lags 28 to 93; at 8000 Hz the lags run from 4 to 15.
    const size_t min_lag = static_cast<size_t>(0.3 / hop_seconds);
    const size_t max_lag = static_cast<size_t>(1.0 / hop_seconds);
    const size_t n = onsets_.size();
    // The rate is at least 8000 Hz, so min_lag is at least 4.
    if (n < 2 * max_lag + 2) return;

    std::vector<double> e(n), s(n);
    for (size_t k = 0; k < n; ++k) {
        // Each onset minus the mean of up to 33 onsets around it, with negatives cut to zero, so
        // only peaks above the local level remain.
        const size_t from = k >= 16 ? k - 16 : 0;
        const size_t to = std::min(k + 17, n);
        double sum = 0.0;
        for (size_t i = from; i < to; ++i) sum += onsets_[i];
        e[k] = std::max(0.0, onsets_[k] - sum / static_cast<double>(to - from));
    }
    s[0] = e[0];
    s[n - 1] = e[n - 1];
    for (size_t k = 1; k + 1 < n; ++k) s[k] = 0.25 * e[k - 1] + 0.5 * e[k] + 0.25 * e[k + 1];
    double energy = 0.0;
    for (double v : s) energy += v * v;
    if (energy < 1e-6) return;

    // One extra lag at each end of the search gives neighbours for the halving check and for the
    // interpolation; each sum is divided by its number of terms.
    std::vector<double> ac(max_lag + 3, 0.0);
    for (size_t lag = min_lag - 1; lag <= max_lag + 2; ++lag) {
        double sum = 0.0;
        for (size_t i = 0; i + lag < n; ++i) sum += s[i] * s[i + lag];
        ac[lag] = sum / static_cast<double>(n - lag);
    }
    size_t best_lag = 0;
    double best_score = 0.0;
    for (size_t lag = min_lag; lag <= max_lag + 1; ++lag) {
        const double bpm = 60.0 / (static_cast<double>(lag) * hop_seconds);
        const double octaves = std::log2(bpm / 120.0) / 1.2;
        // Weights each lag by a Gaussian in log2 of its tempo over 120 BPM; at 48000 Hz, lag 47 is
        // 119.7 BPM.
        const double score = ac[lag] * std::exp(-0.5 * octaves * octaves);
        if (score > best_score) {
            best_score = score;
            best_lag = lag;
        }
    }
    if (best_lag == 0) return;

    // A tempo twice as fast wins when its correlation is close enough.
    const size_t half = best_lag / 2;
    if (half >= std::max<size_t>(min_lag, 2)) {
        std::optional<size_t> pick;
        // half − 1 competes only when its correlation is positive; half or half + 1 replaces it
        // when larger.
        if (ac[half - 1] > 0.0) pick = half - 1;
        for (size_t lag : {half, half + 1})
            if (!pick || ac[lag] > ac[*pick]) pick = lag;
        if (ac[*pick] >= 0.5 * ac[best_lag]) best_lag = *pick;
    }

    // A parabola through the best lag and its two neighbours shifts the lag by at most one either
    // way; a flat parabola shifts it by nothing.
    const double a = ac[best_lag - 1], b = ac[best_lag], c = ac[best_lag + 1];
    const double d = a - 2.0 * b + c;
    const double delta = std::fabs(d) > 1e-12 ? std::clamp(0.5 * (a - c) / d, -1.0, 1.0) : 0.0;
    tempo_ = static_cast<float>(60.0 / (hop_seconds * (static_cast<double>(best_lag) + delta)));
}

}  // namespace slx

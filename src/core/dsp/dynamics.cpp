/*
 * Two gain stages for interleaved float audio: a gain ramp in decibels whose speed is limited, and
 * a look-ahead peak limiter. For each channel, the limiter keeps the few input samples just before
 * the first unfinished frame, so its interpolating peak filter can reach back across calls. Each
 * call plans a gain for every frame it is given, keeps the lowest across channels, ramps
 * reductions in backwards, then releases forwards from the gain the previous call left. Only the
 * finished frames are written and move that state on, so callers must pass the unfinished frames
 * again.
 */
#include "core/dsp/dynamics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/arith.hpp"
#include "core/finite.hpp"

namespace slx {

namespace {

// Prints the message and aborts, so a broken precondition never returns to the caller.
[[noreturn]] void caller_error(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

}  // namespace

void dynamics::apply_gain_ramp(float& current_db, std::span<float> samples, size_t channels, uint32_t sample_rate,
                               float target_db, float max_db_per_second) {
    // A channel count of 0 is treated as 1. With fewer samples than one frame, neither the gain
    // nor the samples change, and `frames` stays nonzero for the division below.
    const size_t c = std::max<size_t>(channels, 1);
    if (samples.size() < c) return;
    const size_t whole = samples.size() / c;
    const auto frames = static_cast<float>(whole);
    // The step allowed this block is the rate times the block's length. For example, 4800 frames
    // at 48 kHz last 0.1 s, so 6 dB per second allows 0.6 dB.
    const float limit = max_db_per_second * (frames / static_cast<float>(std::max<uint32_t>(sample_rate, 1)));
    // The comparison is negated so that a NaN limit, which comes from a NaN rate, fails just as a
    // negative one does.
    if (!(limit >= 0.0f)) caller_error("min > max, or either was NaN");

    const float start = current_db;
    const float wanted = target_db - start;
    const float change = std::isnan(wanted) ? 0.0f : std::clamp(wanted, -limit, limit);
    current_db = start + change;

    const float a = std::pow(10.0f, start / 20.0f);
    const float b = std::pow(10.0f, current_db / 20.0f);
    // With unity gain at both ends, the samples stay bit for bit untouched.
    if (a == 1.0f && b == 1.0f) return;
    // A steady gain scales every sample, including a trailing partial frame.
    if (a == b) {
        for (float& x : samples) x *= b;
        return;
    }
    const float d = (b - a) / frames;
    for (size_t k = 0; k < whole; ++k) {
        // Frame k gets a + (k+1)·d, so the first frame has already moved one step from a and the
        // last whole frame lands on b. Samples past the last whole frame are left as they are.
        const float g = a + static_cast<float>(k + 1) * d;
        for (float& x : samples.subspan(k * c, c)) x *= g;
    }
}

Dynamics::Dynamics(size_t channels, uint32_t sample_rate, float ceiling_db)
    : history_(std::max<size_t>(channels, 1)),
      channels_(std::max<size_t>(channels, 1)),
      lookahead_(std::max<size_t>(sat_cast<size_t>(std::floor(sample_rate * 0.002)), 8)),
      filter_(loudness::peak_filter()),
      // A ceiling that is no number at all (NaN, infinite) keeps the session's -1 dB.
      ceiling_(static_cast<float>(
          std::pow(10.0, std::min(std::isfinite(ceiling_db) ? static_cast<double>(ceiling_db) : -1.0, 0.0) / 20.0))),
      release_(static_cast<float>(1.0 - std::exp(-1.0 / (0.06 * sample_rate)))) {
    reset();
}

void Dynamics::reset() {
    for (auto& h : history_) h.fill(0.0f);
    gain_ = 1.0f;
}

void Dynamics::process(std::span<float> samples, size_t frames_to_finish) {
    const size_t c = channels_;
    const size_t frames = samples.size() / c;
    const size_t finish = std::min(frames_to_finish, frames);
    if (finish == 0) return;
    constexpr size_t before = loudness::peak_filter_history;
    constexpr size_t after = loudness::peak_filter_taps - before - 1;
    const float ceiling = ceiling_;

    // There is one gain per frame, shared by all channels, and each channel can only lower it.
    gains_.assign(frames, 1.0f);
    for (size_t ch = 0; ch < c; ++ch) {
        // scratch_ holds the channel's saved history followed by this call's samples, so
        // x[-before] to x[-1] are the samples that precede frame 0.
        scratch_.assign(history_[ch].begin(), history_[ch].end());
        for (size_t i = 0; i < frames; ++i) scratch_.push_back(finite_or_zero(samples[i * c + ch]));
        const float* x = scratch_.data() + before;  // x[i] is frame i
        for (size_t i = 0; i < frames; ++i) {
            // The larger of this sample and the next gives a cheap first look. Frames where it
            // stays at or below 0.4 of the ceiling skip the filtered estimate.
            float a = std::max(std::abs(x[i]), i + 1 < frames ? std::abs(x[i + 1]) : 0.0f);
            if (!(a > 0.4f * ceiling)) continue;
            // The filtered estimate needs `after` samples past frame i. Nearer the end of the
            // span, the plain two-sample maximum stands.
            if (i + after < frames) a = loudness::peak_candidate(filter_, x + i - before);
            // At most 20 dB of reduction per frame; the clip does the rest.
            if (a > ceiling) gains_[i] = std::min(gains_[i], std::max(ceiling / a, 0.1f));
        }
        // The saved history is the `before` samples just ahead of frame `finish`, which is where
        // the next call starts.
        std::copy_n(scratch_.begin() + static_cast<ptrdiff_t>(finish), before, history_[ch].begin());
    }

    // Ramp every reduction in over the look-ahead before its peak.
    const float attack = 0.9f / static_cast<float>(lookahead_);
    // In this backwards pass, each gain may sit at most one attack step above the next. The
    // deepest reduction, 0.1, therefore climbs back to 1 over exactly the look-ahead: 0.1 + 96 ·
    // 0.9/96 = 1 at 48 kHz.
    for (size_t i = frames - 1; i > 0; --i) gains_[i - 1] = std::min(gains_[i - 1], gains_[i] + attack);

    float g = gain_;
    for (size_t i = 0; i < finish; ++i) {
        // Release moves g a fraction release_ of the way back toward 1 each frame, plus a small
        // constant, and caps the result at 1. A lower planned gain takes over at once.
        float candidate = (1.0f - g) * release_ + g + 0.0000001f;
        if (gains_[i] < candidate) candidate = gains_[i];
        g = std::min(candidate, 1.0f);
        // Each sample is scaled, with non-finite input becoming 0, then clipped to ±ceiling. The
        // clip catches what the estimate and the 0.1 floor left over.
        for (float& s : samples.subspan(i * c, c)) s = std::min(ceiling, std::max(-ceiling, finite_or_zero(s) * g));
    }
    // The gain at the last finished frame carries into the next call's release.
    gain_ = g;
}

}  // namespace slx

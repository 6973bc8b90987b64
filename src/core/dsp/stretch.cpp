/*
 * Time-stretches interleaved PCM. process appends each frame to input_ and its channel average to
 * mono_, both indexed by absolute frame minus base_, then makes segments while enough is buffered.
 * Each segment's start is searched on mono_ around the rounded analysis_ position for the best
 * continuation of the previous segment. The segment is overlap-added through overlap_ to give one
 * hop of output, after which analysis_ advances by hop × speed. Consumed frames are erased only in
 * runs longer than compaction_frames.
 */
#include "core/dsp/stretch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "core/finite.hpp"

namespace slx {

namespace {

size_t saturating_sub(size_t a, size_t b) { return a > b ? a - b : 0; }

}  // namespace

TimeStretch::TimeStretch(uint32_t sample_rate, size_t channels, double speed)
    : channels_(std::max<size_t>(channels, 1)), speed_(std::isnan(speed) ? 1.0 : std::clamp(speed, 0.1, 8.0)) {
    // 40 ms windows: long enough to hold a low note's period, short enough
    // that transients do not smear audibly.
    const size_t length = std::max<size_t>(sat_cast<size_t>(std::floor(sample_rate * 0.04)), 64);
    // At 48 kHz: window 1,920, hop 960, radius 480; an odd length drops a frame so the window is
    // exactly two hops.
    const size_t n = length - length % 2;
    hop_ = length / 2;
    radius_ = length / 4;
    window_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // sin² windows half a window apart sum to 1 (sin² + cos²), so the overlap-add keeps unit
        // gain.
        const double s = std::sin(std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
        window_[i] = static_cast<float>(s * s);
    }
    overlap_.assign(hop_ * channels_, 0.0f);
}

void TimeStretch::reset() {
    has_previous_ = false;
    previous_start_ = 0;
    input_.clear();
    mono_.clear();
    std::fill(overlap_.begin(), overlap_.end(), 0.0f);
    base_ = 0;
    analysis_ = 0.0;
}

void TimeStretch::process(std::span<const float> input, std::vector<float>& output) {
    const size_t frames = input.size() / channels_;
    const auto divisor = static_cast<float>(channels_);
    input_.reserve(input_.size() + frames * channels_);
    mono_.reserve(mono_.size() + frames);
    for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (size_t ch = 0; ch < channels_; ++ch) {
            const float x = finite_or_zero(input[f * channels_ + ch]);
            sum += x;
            input_.push_back(x);
        }
        mono_.push_back(sum / divisor);
    }

    const size_t n = window_.size();
    for (;;) {
        // Candidates span nominal ± radius, never below base_, and each needs a full window after
        // it, so nothing is made until frame hi + n has arrived.
        const size_t nominal = sat_cast<size_t>(std::floor(analysis_ + 0.5));
        const size_t lo = std::max(saturating_sub(nominal, radius_), base_);
        const size_t hi = std::max(sat_add(nominal, radius_), lo);
        if (base_ + mono_.size() < sat_add(hi, n)) return;

        const size_t start = choose_start(nominal, lo, hi);
        emit(start, output);
        has_previous_ = true;
        previous_start_ = start;
        // Output advances one hop per segment and input hop × speed: at speed 2 and hop 960, 1,920
        // input frames give 960 output frames.
        analysis_ += static_cast<double>(hop_) * speed_;

        // The next search starts no lower than behind and the next reference is start + hop, so
        // frames before both can go; front erases are linear, hence the batching.
        const size_t behind = saturating_sub(sat_cast<size_t>(std::floor(analysis_)), radius_);
        const size_t keep = std::max(std::min(behind, start + hop_), base_);
        if (keep - base_ > compaction_frames) {
            const size_t drop = keep - base_;
            input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(drop * channels_));
            mono_.erase(mono_.begin(), mono_.begin() + static_cast<ptrdiff_t>(drop));
            base_ = keep;
        }
    }
}

size_t TimeStretch::choose_start(size_t nominal, size_t lo, size_t hi) const {
    if (!has_previous_) return std::max(nominal, base_);
    // The reference is what would naturally follow the previous segment's
    // first half; the best match keeps the waveform continuous.
    const size_t reference = previous_start_ + hop_;
    // Without the reference's hop of frames buffered, the range's middle is used unsearched.
    if (reference < base_ || reference + hop_ > base_ + mono_.size()) return (lo + hi) / 2;

    size_t best = lo;
    // A coarse pass tries every fourth candidate on every fourth sample, then a fine pass tries
    // each within 4 of its best on every second sample; strict comparison keeps the earliest of
    // equal scores.
    float best_score = score(reference, lo, 4);
    for (size_t c = lo + 4; c <= hi; c += 4) {
        const float s = score(reference, c, 4);
        if (s > best_score) {
            best = c;
            best_score = s;
        }
    }

    const size_t from = std::max(saturating_sub(best, 4), lo);
    const size_t to = std::min(best + 4, hi);
    size_t chosen = from;
    best_score = score(reference, from, 2);
    for (size_t c = from + 1; c <= to; ++c) {
        const float s = score(reference, c, 2);
        if (s > best_score) {
            chosen = c;
            best_score = s;
        }
    }
    return chosen;
}

float TimeStretch::score(size_t reference, size_t candidate, size_t stride) const {
    const float* ref = mono_.data() + (reference - base_);
    const float* cand = mono_.data() + (candidate - base_);
    float dot = 0.0f;
    float energy = 0.0f;
    for (size_t j = 0; j < hop_; j += stride) {
        dot += ref[j] * cand[j];
        energy += cand[j] * cand[j];
    }
    // Only the candidate's energy normalises, as the reference is common to all; the constant
    // keeps silence from dividing by zero.
    return dot / std::sqrt(0.000001f + energy);
}

void TimeStretch::emit(size_t start, std::vector<float>& output) {
    const size_t c = channels_;
    // Outputs hop frames: this segment's rising half plus the falling half saved from the last
    // one, then saves its own falling half over the next hop frames for the next call.
    const float* first = input_.data() + (start - base_) * c;
    const float* second = first + hop_ * c;
    for (size_t j = 0; j < hop_; ++j) {
        for (size_t ch = 0; ch < c; ++ch) output.push_back(first[j * c + ch] * window_[j] + overlap_[j * c + ch]);
    }
    for (size_t j = 0; j < hop_; ++j) {
        for (size_t ch = 0; ch < c; ++ch) overlap_[j * c + ch] = second[j * c + ch] * window_[hop_ + j];
    }
}

}  // namespace slx

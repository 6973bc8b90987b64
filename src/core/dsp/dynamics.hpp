#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dsp/loudness.hpp"

namespace slx {

namespace dynamics {

// Moves `current_db` toward `target_db` by at most `max_db_per_second` scaled
// to the block's duration and applies the gain to `samples` in place, ramping
// linearly across the block so that the change never clicks. A negative or
// NaN rate is a caller error and stops the program; a NaN target leaves the
// gain where it is.
void apply_gain_ramp(float& current_db, std::span<float> samples, size_t channels, uint32_t sample_rate,
                     float target_db, float max_db_per_second);

}  // namespace dynamics

// A look-ahead true-peak limiter: the gain falls ahead of each coming peak
// (inter-sample peaks included), recovers with a 60 ms time constant, and a
// final clip catches what the estimate missed.
class Dynamics {
public:
    // A channel count of 0 is taken as 1; a ceiling above 0 dB as 0 dB, and
    // one that is not finite as -1 dB.
    Dynamics(size_t channels, uint32_t sample_rate, float ceiling_db);

    // `samples` holds every frame the caller still has: the first
    // `frames_to_finish` are limited in place now, the rest only serve as
    // look-ahead and are to be passed again, from the first unfinished frame,
    // next time. NaN and infinite samples are taken as silence.
    void process(std::span<float> samples, size_t frames_to_finish);
    // Back to the state of a new limiter: silent history, gain 1.
    void reset();

    size_t lookahead() const { return lookahead_; }
    float ceiling() const { return ceiling_; }

private:
    std::vector<std::array<float, loudness::peak_filter_history>> history_;
    std::vector<float> gains_;
    std::vector<float> scratch_;
    size_t channels_;
    size_t lookahead_;
    loudness::PeakFilter filter_;
    float ceiling_;
    float release_;
    float gain_ = 1.0f;
};

}  // namespace slx

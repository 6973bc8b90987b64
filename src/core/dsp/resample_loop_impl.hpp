#pragma once

// The position walk every form of the resampler's filter loop shares, so that
// each form blends the same phases with the same weights.
//
// In an unnamed namespace on purpose: each source compiles it for its own
// instruction set, and the linker must never merge the copies.

#include <algorithm>
#include <cstdint>

#include "core/dsp/resample_kernels.hpp"

namespace slx::resample {
namespace {

// Positions and phases are never negative, so truncation floors them: a
// call to floor (SSE4.1 is not assumed) or an unsigned conversion costs more
// than the filter.
//
// Calls frame(row, next_row, weight, input, output) for each output frame,
// `input` at the first of the `taps` frames it covers.
template <class Frame>
size_t walk_positions(const FilterJob& job, size_t channels, Cursor& cursor, Frame&& frame) {
    size_t written = 0;
    auto i = static_cast<size_t>(static_cast<int64_t>(cursor.position));
    while (i + lookahead < job.frames && written < job.max_frames) {
        const double phase = (cursor.position - static_cast<double>(i)) * phases;
        const size_t p = std::min(static_cast<size_t>(static_cast<int64_t>(phase)), phases - 1);
        const auto t = static_cast<float>(phase - static_cast<double>(p));
        frame(job.bank[p].data(), job.bank[p + 1].data(), t, job.input + (i - history) * channels,
              job.out + written * channels);
        ++written;
        cursor.position += cursor.step;
        i = static_cast<size_t>(static_cast<int64_t>(cursor.position));
    }
    return written;
}

}  // namespace
}  // namespace slx::resample

#pragma once

// The position walk every form of the resampler's filter loop shares, so that
// each form blends the same phases with the same weights.
//
// In an unnamed namespace on purpose: each source compiles it for its own
// instruction set, and the linker must never merge the copies.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/dsp/resample_kernels.hpp"

namespace slx::resample {
namespace {

// Row p blended toward row p + 1 by t, tap by tap: every form makes the same
// coefficients.
void blend_rows(const FilterRow& a, const FilterRow& b, float t, FilterRow& row) {
    for (size_t j = 0; j < taps; ++j) row[j] = a[j] + (b[j] - a[j]) * t;
}

// Positions and phases are never negative, so truncation floors them: a
// call to floor (SSE4.1 is not assumed) or an unsigned conversion costs more
// than the filter.
//
// Calls frame(coefficients, input, output) for each output frame, `input` at
// the first of the `taps` frames it covers.
template <class Frame>
size_t walk_positions(const FilterJob& job, size_t channels, Cursor& cursor, Frame&& frame) {
    // Kept in locals: the output stores could alias the cursor and the job.
    const FilterRow* const bank = job.bank;
    const float* const input = job.input;
    float* const out = job.out;
    const size_t frames = job.frames;
    const size_t max_frames = job.max_frames;
    BlendedRows* const blended = job.blended;
    const size_t period = blended ? blended->period() : 0;
    double position = cursor.position;
    const double step = cursor.step;
    size_t slot = cursor.slot;
    FilterRow scratch;

    size_t written = 0;
    auto i = static_cast<size_t>(static_cast<int64_t>(position));
    while (i + lookahead < frames && written < max_frames) {
        const double phase = (position - static_cast<double>(i)) * phases;
        const size_t p = std::min(static_cast<size_t>(static_cast<int64_t>(phase)), phases - 1);
        const auto t = static_cast<float>(phase - static_cast<double>(p));
        const float* coefficients = scratch.data();
        if (period != 0) {
            if (slot >= period) slot = 0;
            const BlendKey key{static_cast<uint32_t>(p), std::bit_cast<uint32_t>(t)};
            FilterRow& row = blended->rows[slot];
            if (blended->keys[slot] != key) {
                blend_rows(bank[p], bank[p + 1], t, row);
                blended->keys[slot] = key;
            }
            coefficients = row.data();
            ++slot;
        } else {
            blend_rows(bank[p], bank[p + 1], t, scratch);
        }
        frame(coefficients, input + (i - history) * channels, out + written * channels);
        ++written;
        position += step;
        i = static_cast<size_t>(static_cast<int64_t>(position));
    }
    cursor.position = position;
    cursor.slot = slot;
    return written;
}

}  // namespace
}  // namespace slx::resample

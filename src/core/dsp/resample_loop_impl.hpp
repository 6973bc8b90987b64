#pragma once

// The position walk every form of the resampler's filter loop shares, so that
// each form blends the same phases with the same weights.
//
// In an unnamed namespace on purpose: each source compiles it for its own
// instruction set, and the linker must never merge the copies.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/dsp/resample_kernels.hpp"

namespace slx::resample {
namespace {

// What one output frame is made of: its coefficients and the first of the
// `taps` input frames they weigh.
struct OutputTaps {
    const float* coefficients;
    const float* input;
};

// Row p blended toward row p + 1 by t, tap by tap: every form makes the same
// coefficients.
void blend_rows(const FilterRow& a, const FilterRow& b, float t, FilterRow& row) {
    for (size_t j = 0; j < taps; ++j) row[j] = a[j] + (b[j] - a[j]) * t;
}

// Makes each output of a batch on its own with one(coefficients, input, output).
template <class One>
void each_output(const OutputTaps* outputs, size_t count, size_t channels, float* out, One&& one) {
    for (size_t n = 0; n < count; ++n) one(outputs[n].coefficients, outputs[n].input, out + n * channels);
}

// Positions and phases are never negative, so truncation floors them: a
// call to floor (SSE4.1 is not assumed) or an unsigned conversion costs more
// than the filter.
//
// The positions of up to `batch_outputs` frames are walked first, then
// filter(outputs, count, output) makes them: the filter's work never waits
// on the position arithmetic, and it may sum several frames at once.
template <class Filter>
size_t walk_positions(const FilterJob& job, size_t channels, Cursor& cursor, Filter&& filter) {
    // Kept in locals: the output stores could alias the cursor and the job.
    const FilterRow* const bank = job.bank;
    const float* const input = job.input;
    const size_t frames = job.frames;
    const size_t max_frames = job.max_frames;
    BlendedRows* const blended = job.blended;
    const size_t period = blended ? blended->period() : 0;
    double position = cursor.position;
    const double step = cursor.step;
    size_t slot = cursor.slot;
    std::array<OutputTaps, batch_outputs> outputs;
    std::array<FilterRow, batch_outputs> scratch;

    size_t written = 0;
    auto i = static_cast<size_t>(static_cast<int64_t>(position));
    for (;;) {
        size_t n = 0;
        while (n < batch_outputs && i + lookahead < frames && written + n < max_frames) {
            const double phase = (position - static_cast<double>(i)) * phases;
            const size_t p = std::min(static_cast<size_t>(static_cast<int64_t>(phase)), phases - 1);
            const auto t = static_cast<float>(phase - static_cast<double>(p));
            FilterRow* row = &scratch[n];
            if (period != 0) {
                // A period of at least batch_outputs slots: no slot serves
                // two outputs of one batch.
                if (slot >= period) slot = 0;
                BlendKey& key = blended->keys[slot];
                row = &blended->rows[slot];
                if (key.phase != p || std::fabs(key.weight - t) > BlendedRows::weight_tolerance) {
                    blend_rows(bank[p], bank[p + 1], t, *row);
                    key = {static_cast<uint32_t>(p), t};
                }
                ++slot;
            } else {
                blend_rows(bank[p], bank[p + 1], t, *row);
            }
            outputs[n] = {row->data(), input + (i - history) * channels};
            ++n;
            position += step;
            i = static_cast<size_t>(static_cast<int64_t>(position));
        }
        if (n == 0) break;
        filter(outputs.data(), n, job.out + written * channels);
        written += n;
    }
    cursor.position = position;
    cursor.slot = slot;
    return written;
}

}  // namespace
}  // namespace slx::resample

#pragma once

// The position walk every form of the resampler's filter loop shares, so that
// each form blends the same phases with the same weights.
//
// In an unnamed namespace on purpose: each source compiles it for its own
// instruction set, and the linker must never merge the copies.

#include <algorithm>
#include <array>
#include <bit>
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

// Where each output of a batch falls. Offsets count from the frame the batch
// starts in (its `base`), so that they stay small: the frame, phase and weight
// of every output then come from its offset by 32-bit conversions, which the
// vector forms make four at a time.
struct BatchPositions {
    std::array<double, batch_outputs> offset{};
    std::array<int32_t, batch_outputs> frame{};
    std::array<int32_t, batch_outputs> phase{};
    std::array<float, batch_outputs> weight{};
};

// The first `count` offsets split into frame, phase and weight. An offset
// less its whole frames is exact, and so is scaling it by the phase count:
// every form splits alike. Offsets are never negative, so truncation floors.
[[maybe_unused]] void split_positions(BatchPositions& batch, size_t count) {
    for (size_t n = 0; n < count; ++n) {
        const double offset = batch.offset[n];
        const auto frame = static_cast<int32_t>(offset);
        const double phase = (offset - frame) * phases;
        const int32_t p = std::min(static_cast<int32_t>(phase), static_cast<int32_t>(phases - 1));
        batch.frame[n] = frame;
        batch.phase[n] = p;
        batch.weight[n] = static_cast<float>(phase - p);
    }
}

// Walks the positions of at most `room` outputs, those before `end`, into
// the batch as offsets from `base`, and moves `position` past them; answers
// how many. Summing the step output by output is a chain of additions each
// waiting on the last. While the sums stay in the binade of the first (one
// power of two up to the next), each addition adds the step rounded to that
// binade's spacing, unless the step falls halfway between two spacings: then
// every position is the first plus a multiple of the rounded step, worked out
// on its own and exactly what the chain gives.
size_t walk_batch(double& position, double step, double end, size_t room, double base, BatchPositions& batch) {
    const double first = position;
    const double binade = std::bit_cast<double>(std::bit_cast<uint64_t>(first) & 0x7ff0'0000'0000'0000u);
    const double rounded_step = (first + step) - first;
    const double spacing = binade * 0x1p-52;
    const bool evenly_spaced = first >= 1.0 && first + static_cast<double>(room) * rounded_step < 2.0 * binade &&
                               std::fabs(step - rounded_step) != spacing / 2.0;
    size_t n = 0;
    if (evenly_spaced) {
        const double offset = first - base;
        for (; n < room; ++n) {
            const double along = static_cast<double>(n) * rounded_step;
            if (!(first + along < end)) break;
            batch.offset[n] = offset + along;
        }
        position = first + static_cast<double>(n) * rounded_step;
        return n;
    }
    for (; n < room && position < end; ++n) {
        batch.offset[n] = position - base;
        position += step;
    }
    return n;
}

// The positions of up to `batch_outputs` frames are walked first, then
// split(positions, count) finds their frames and phases, and
// filter(outputs, count, output) makes them: the filter's work never waits
// on the position arithmetic, and it may sum several frames at once.
//
// A batch spans at most batch_outputs steps; the resampler's steps (below
// 768,000 frames) keep its offsets far inside 32 bits.
template <class Split, class Filter>
size_t walk_positions(const FilterJob& job, size_t channels, Cursor& cursor, Split&& split, Filter&& filter) {
    // Kept in locals: the output stores could alias the cursor and the job.
    const FilterRow* const bank = job.bank;
    const float* const input = job.input;
    const size_t max_frames = job.max_frames;
    BlendedRows* const blended = job.blended;
    const size_t period = blended ? blended->period() : 0;
    // A position has its `lookahead` frames while its whole frames stay
    // below this.
    const double end = job.frames > lookahead ? static_cast<double>(job.frames - lookahead) : 0.0;
    double position = cursor.position;
    const double step = cursor.step;
    size_t slot = cursor.slot;
    BatchPositions batch;
    std::array<OutputTaps, batch_outputs> outputs;
    std::array<FilterRow, batch_outputs> scratch;

    size_t written = 0;
    while (written < max_frames && position < end) {
        const size_t room = std::min(batch_outputs, max_frames - written);
        const auto base = static_cast<size_t>(static_cast<int64_t>(position));
        const auto base_position = static_cast<double>(base);
        const size_t n = walk_batch(position, step, end, room, base_position, batch);
        split(batch, n);
        for (size_t k = 0; k < n; ++k) {
            const auto p = static_cast<size_t>(batch.phase[k]);
            const float t = batch.weight[k];
            FilterRow* row = &scratch[k];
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
            const size_t frame = base + static_cast<size_t>(batch.frame[k]);
            outputs[k] = {row->data(), input + (frame - history) * channels};
        }
        filter(outputs.data(), n, job.out + written * channels);
        written += n;
    }
    cursor.position = position;
    cursor.slot = slot;
    return written;
}

}  // namespace
}  // namespace slx::resample

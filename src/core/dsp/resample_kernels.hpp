#pragma once

// The resampler's filter loop at each processor level: the scalar form is the
// reference, the SSE2 and AVX2 forms sum the same products in another order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/cpu_features.hpp"

namespace slx::resample {

inline constexpr size_t taps = 32;
inline constexpr size_t phases = 256;
// Frames kept before and needed after the frame an output is centred on.
inline constexpr size_t history = 15;
inline constexpr size_t lookahead = 16;
// Output frames whose positions are walked before they are filtered.
inline constexpr size_t batch_outputs = 32;

// The filter's taps at one phase; a bank holds phases + 1 rows so that every
// phase can be blended with the next.
using FilterRow = std::array<float, taps>;

// The windowed-sinc bank for outputs `step` input frames apart, its cutoff
// lowered below the output's Nyquist frequency when downsampling; every row
// sums to 1.
std::vector<FilterRow> filter_bank(double step);

// Where the next output is centred, in frames from the start of the input
// buffer, and how far each output moves it; `slot` is the next output's
// entry in the blended rows.
struct Cursor {
    double position = 0.0;
    double step = 1.0;
    size_t slot = 0;
};

// The bank row and weight a blended row was made from.
struct BlendKey {
    uint32_t phase = UINT32_MAX;
    float weight = 0.0f;
};

// The blended rows of the last `period` outputs. The phases repeat every
// (output rate / gcd of the rates) outputs, so a slot's row is blended again
// only when the phase asked for is another. The summed steps drift by a
// rounding now and then, so a row serves weights within weight_tolerance of
// its own: its coefficients then move by under 6e-9, far below the rounding
// of the sums they enter. The period is a multiple of the phases' own, at
// least batch_outputs.
struct BlendedRows {
    std::vector<BlendKey> keys;
    std::vector<FilterRow> rows;

    // No rows for a period above max_period: the loop then blends every
    // output afresh.
    static BlendedRows for_rates(uint32_t input_rate, uint32_t output_rate);
    static constexpr size_t max_period = 1024;
    static constexpr float weight_tolerance = 0x1p-20f;
    size_t period() const { return rows.size(); }
};

// One call of the loop: interleaved input frames and room for max_frames
// output frames of the same channel count; `blended` may be null.
struct FilterJob {
    const FilterRow* bank = nullptr;
    const float* input = nullptr;
    size_t frames = 0;
    float* out = nullptr;
    size_t max_frames = 0;
    BlendedRows* blended = nullptr;
};

// Writes every output frame whose following `lookahead` frames are in the
// input, at most max_frames, moving the cursor past them; answers how many.
using FilterLoop = size_t (*)(const FilterJob& job, Cursor& cursor);

struct Kernels {
    FilterLoop mono;
    FilterLoop stereo;
};

// Any channel count, scalar: the reference every vector form is held to.
size_t filter_scalar(const FilterJob& job, size_t channels, Cursor& cursor);

Kernels make_kernels(cpu::Level level);
// The table for this processor, filled once.
const Kernels& kernels();

}  // namespace slx::resample

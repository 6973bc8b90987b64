#pragma once

// The visualizer's kernel table: the per-pixel loops several scenes share,
// each a function pointer filled once from the processor's vector
// instructions. The scalar form of each entry is always built and is the
// reference the vector forms give the same bytes as.

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.hpp"

namespace slx::viz {

// One row of the radial backdrop: for each column i,
// g = max(0, 1 - 2.6 (column_terms[i] + row_term))^2 x strength, and the
// pixel is (9 + 26 g, 7 + 8 g, 16 + 46 g, 255), each channel clamped to
// 0..255 and truncated, as a little-endian word.
using BackdropRow = void (*)(const float* column_terms, float row_term, float strength, uint32_t* out, size_t n);

struct Kernels {
    BackdropRow backdrop_row;
};

void backdrop_row_scalar(const float* column_terms, float row_term, float strength, uint32_t* out, size_t n);

// The table of one level: the widest form of each entry that level has.
Kernels make_kernels(cpu::Level level);
// The table for this processor, filled once.
const Kernels& kernels();

}  // namespace slx::viz

#pragma once

// Inverse transforms of residual blocks (clauses 8.5.10, 8.5.12.2, 8.5.13.2)
// and the clamped add to the picture, on 128-bit vectors of four 32-bit lanes
// and widening, saturating 16-bit adds.

#include <cstddef>
#include <cstdint>
#include <span>

namespace slx::h264::transform {

// Adds the residual of a block whose only coefficient is its DC.
void add_dc_4x4(int32_t dc, uint8_t* dst, size_t stride);
// The Intra_16x16 luma DC: inverse Hadamard, then scaling with qP and
// LevelScale4x4(qP % 6, 0, 0), saturated to 16 bits. Raster order in and out.
void hadamard_luma_dc(std::span<int32_t, 16> block, int qp, int32_t scale);
// In place, rows first, including the final (x + 32) >> 6.
void idct_4x4(std::span<int32_t, 16> block);
void idct_8x8(std::span<int32_t, 64> block);
// Adds a size x size residual (4 or 8) to the samples with clipping to 0..255.
void add_residual(const int32_t* residual, int size, uint8_t* dst, size_t stride);

// The scalar twins of the vector code above, kept for the tests.
void add_dc_4x4_scalar(int32_t dc, uint8_t* dst, size_t stride);
void idct_4x4_scalar(std::span<int32_t, 16> block);
void idct_8x8_scalar(std::span<int32_t, 64> block);
void add_residual_scalar(const int32_t* residual, int size, uint8_t* dst, size_t stride);

}  // namespace slx::h264::transform

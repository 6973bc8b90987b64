#pragma once

// The vector forms of the inter prediction kernels: the same samples as their
// scalar twins in inter.hpp, computed on 128-bit integer vectors. Without
// SSE2 they call the twins.

#include <array>
#include <cstddef>
#include <cstdint>

#include "h264/decoder/inter.hpp"

namespace slx::h264::inter_simd {

// Widths 4, 8 and 16, heights up to 16.
void luma_qpel_sse2(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride);
// Widths 4 and 8 as vectors; other widths go to inter::mc_chroma_scalar.
void chroma_sse2(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride);
// (p0 + p1 + 1) >> 1 of two predictions with src_stride.
void average_sse2(const uint8_t* p0, const uint8_t* p1, size_t src_stride, int w, int h, uint8_t* dst, size_t dst_stride);
// Widths 4, 8 and 16 as vectors, others sample by sample. Both predictions weighted with their list's weight and the mean of the
// offsets; log_wd is the first list's.
void weighted_sse2(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>& weights,
                   int w, int h, uint8_t* dst, size_t dst_stride);

}  // namespace slx::h264::inter_simd

/*
 * Declares the scalar, SSE2 and AVX2 forms of the inverse transforms, residual adds and intra
 * predictors. Each kernel keeps the same arguments in every form it has. The SSE2 forms exist only
 * in builds that target SSE2. The AVX2 forms also need SLX_HAVE_AVX2, and cover only the DCT and
 * the two residual adds.
 */
#pragma once

// The forms of the kernel table's transform, residual and intra entries.

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.hpp"

namespace slx::hevc {

// max_x and max_y are the last column and row that may hold a nonzero coefficient, and the rest
// are read as zero. Only sizes 4, 8, 16 and 32 are instantiated.
template <int Size>
void inverse_dct_scalar(const int32_t* coefficients, int32_t* residual, uint32_t max_x, uint32_t max_y,
                        unsigned bit_depth);
void inverse_dst_4x4_scalar(const int32_t* coefficients, int32_t* residual, unsigned bit_depth);
void add_residual_scalar(uint16_t* samples, size_t stride, const int32_t* residual, unsigned size, unsigned bit_depth);
void add_residual_dc_scalar(uint16_t* samples, size_t stride, int32_t value, unsigned size, unsigned bit_depth);
void predict_planar_scalar(uint16_t* samples, size_t stride, const uint16_t* top, const uint16_t* left,
                           unsigned log2_size);
void predict_angular_scalar(uint16_t* samples, size_t stride, const uint16_t* ref, unsigned size, int angle,
                            bool transposed);
void predict_dc_scalar(uint16_t* samples, size_t stride, const uint16_t* corner, unsigned log2_size, bool edge_filters);
void smooth_references_scalar(uint16_t* out, const uint16_t* in, unsigned count);

#ifdef __SSE2__
// Coefficients within 16 bits, as scaling clips them.
template <int Size>
void inverse_dct_sse2(const int32_t* coefficients, int32_t* residual, uint32_t max_x, uint32_t max_y,
                      unsigned bit_depth);
void inverse_dst_4x4_sse2(const int32_t* coefficients, int32_t* residual, unsigned bit_depth);
// The residual is packed at row stride `size`, and sums are clamped to the bit depth's range as in
// the scalar form.
void add_residual_sse2(uint16_t* samples, size_t stride, const int32_t* residual, unsigned size, unsigned bit_depth);
void add_residual_dc_sse2(uint16_t* samples, size_t stride, int32_t value, unsigned size, unsigned bit_depth);
void predict_planar_sse2(uint16_t* samples, size_t stride, const uint16_t* top, const uint16_t* left,
                         unsigned log2_size);
void predict_angular_sse2(uint16_t* samples, size_t stride, const uint16_t* ref, unsigned size, int angle,
                          bool transposed);
// corner points at the top-left reference, with the top row after it and the left column before
// it, as the scalar form reads them.
void predict_dc_sse2(uint16_t* samples, size_t stride, const uint16_t* corner, unsigned log2_size, bool edge_filters);
void smooth_references_sse2(uint16_t* out, const uint16_t* in, unsigned count);
#ifdef SLX_HAVE_AVX2
// Sizes 8 to 32: 8 lanes of 32 bits a step; 4x4 blocks take the SSE2 form.
template <int Size>
void inverse_dct_avx2(const int32_t* coefficients, int32_t* residual, uint32_t max_x, uint32_t max_y,
                      unsigned bit_depth);
// 16 samples a step; narrower blocks by the SSE2 forms.
void add_residual_avx2(uint16_t* samples, size_t stride, const int32_t* residual, unsigned size, unsigned bit_depth);
void add_residual_dc_avx2(uint16_t* samples, size_t stride, int32_t value, unsigned size, unsigned bit_depth);
#endif
#endif

}  // namespace slx::hevc

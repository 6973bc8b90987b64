/*
 * Declares the motion compensation kernels in scalar, SSE2 and AVX2 sets with identical
 * signatures, together with the constants they all share. The SIMD sets are compiled only when
 * their build macros are defined. Interpolation writes packed blocks of 16-bit intermediate
 * samples, and the put kernels turn these into picture samples. The tap tables are indexed by the
 * fractional part of a vector.
 */
#pragma once

// The forms of the kernel table's motion compensation entries.

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.hpp"

namespace slx::hevc {

// The widest prediction block.
inline constexpr unsigned max_pred_width = 64;

// Intermediate samples are kept less this offset in 16 bits: two-pass luma
// interpolation at half-sample fractions reaches 33150 (8 bits) to 33271
// (12 bits), past int16_t, but every value less 1 << 13 fits it.
inline constexpr int32_t intermediate_offset = 1 << 13;

// fL of H.265 Table 8-12 (offsets -3..+4) and fC of Table 8-13 (-1..+2).
inline constexpr int8_t luma_taps[4][8] = {
    {0, 0, 0, 64, 0, 0, 0, 0},
    {-1, 4, -10, 58, 17, -5, 1, 0},
    {-1, 4, -11, 40, 40, -11, 4, -1},
    {0, 1, -5, 17, 58, -10, 4, -1},
};
// One row per eighth-sample fraction; as in luma_taps, every row sums to 64, row 0 is the
// identity, and rows k and 8 − k are mirror images.
inline constexpr int8_t chroma_taps[8][4] = {
    {0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
    {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2},
};

// out receives width × height values, row after row with no gap. src is the block's whole-sample
// position in the reference plane; along each filtered direction the filter reads 3 samples before
// it and 4 after (1 and 2 for chroma), and those must be readable. The fractions index luma_taps
// or chroma_taps.
void interpolate_luma_scalar(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth);
void interpolate_chroma_scalar(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                               unsigned x_frac, unsigned y_frac, unsigned bit_depth);
// in is a packed width × height block as interpolation writes it; samples advance by stride per
// row.
void put_uni_scalar(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                    unsigned bit_depth);
void put_bi_scalar(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                   unsigned height, unsigned bit_depth);
// Both inputs are finished samples, each with its own stride.
void average_scalar(uint16_t* samples, ptrdiff_t stride, const uint16_t* a, ptrdiff_t a_stride, const uint16_t* b,
                    ptrdiff_t b_stride, unsigned width, unsigned height);
// log2_wd is the whole rounding shift, weight multiplies the restored intermediate sample, and
// offset is added after the shift in sample units.
void put_weighted_uni_scalar(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                             unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset);
void put_weighted_bi_scalar(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                            unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                            int32_t offset0, int32_t offset1);

#ifdef __SSE2__
// Widths that are multiples of 4 as vectors, the others by the scalar forms.
void interpolate_luma_sse2(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                           unsigned x_frac, unsigned y_frac, unsigned bit_depth);
void interpolate_chroma_sse2(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth);
void put_uni_sse2(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                  unsigned bit_depth);
void put_bi_sse2(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                 unsigned height, unsigned bit_depth);
void average_sse2(uint16_t* samples, ptrdiff_t stride, const uint16_t* a, ptrdiff_t a_stride, const uint16_t* b,
                  ptrdiff_t b_stride, unsigned width, unsigned height);
void put_weighted_uni_sse2(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                           unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset);
void put_weighted_bi_sse2(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                          unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                          int32_t offset0, int32_t offset1);
#endif

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
// 16 outputs a step. Interpolation of widths that are multiples of 4, the
// writes of blocks 16 wide or more and of 8-wide ones of even height; other
// widths by the SSE2 forms.
void interpolate_luma_avx2(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                           unsigned x_frac, unsigned y_frac, unsigned bit_depth);
void interpolate_chroma_avx2(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth);
void put_uni_avx2(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                  unsigned bit_depth);
void put_bi_avx2(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                 unsigned height, unsigned bit_depth);
void average_avx2(uint16_t* samples, ptrdiff_t stride, const uint16_t* a, ptrdiff_t a_stride, const uint16_t* b,
                  ptrdiff_t b_stride, unsigned width, unsigned height);
void put_weighted_uni_avx2(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                           unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset);
void put_weighted_bi_avx2(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                          unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                          int32_t offset0, int32_t offset1);
#endif

}  // namespace slx::hevc

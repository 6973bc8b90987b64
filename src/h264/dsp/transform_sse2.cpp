// The inverse transforms and residual adds on 128-bit vectors of four 32-bit
// lanes, which wrap as the scalar forms' unsigned sums do, and widening,
// saturating 16-bit adds.

#include "h264/dsp/kernels_impl.hpp"

#ifdef __SSE2__
#include <emmintrin.h>

#include <cstring>
#include <utility>

namespace slx::h264::dsp {

namespace {

inline __m128i load(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four rows of four 32-bit lanes, transposed in place.
inline void transpose_4x4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
    const __m128i cd_lo = _mm_unpacklo_epi32(c, d), cd_hi = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab_lo, cd_lo);
    b = _mm_unpackhi_epi64(ab_lo, cd_lo);
    c = _mm_unpacklo_epi64(ab_hi, cd_hi);
    d = _mm_unpackhi_epi64(ab_hi, cd_hi);
}

// The 4-point butterfly on four lanes at once (vector k holds d_k).
inline void butterfly_4(__m128i* d) {
    const __m128i e0 = _mm_add_epi32(d[0], d[2]), e1 = _mm_sub_epi32(d[0], d[2]);
    const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(d[1], 1), d[3]), e3 = _mm_add_epi32(d[1], _mm_srai_epi32(d[3], 1));
    d[0] = _mm_add_epi32(e0, e3);
    d[1] = _mm_add_epi32(e1, e2);
    d[2] = _mm_sub_epi32(e1, e2);
    d[3] = _mm_sub_epi32(e0, e3);
}

// The 8-point butterfly on four lanes at once.
inline void butterfly_8(__m128i* d) {
    const auto half = [](__m128i v) { return _mm_srai_epi32(v, 1); };
    const auto quarter = [](__m128i v) { return _mm_srai_epi32(v, 2); };
    const __m128i e0 = _mm_add_epi32(d[0], d[4]);
    const __m128i e1 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(d[5], d[3]), d[7]), half(d[7]));
    const __m128i e2 = _mm_sub_epi32(d[0], d[4]);
    const __m128i e3 = _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(d[1], d[7]), d[3]), half(d[3]));
    const __m128i e4 = _mm_sub_epi32(half(d[2]), d[6]);
    const __m128i e5 = _mm_add_epi32(_mm_add_epi32(_mm_sub_epi32(d[7], d[1]), d[5]), half(d[5]));
    const __m128i e6 = _mm_add_epi32(d[2], half(d[6]));
    const __m128i e7 = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(d[3], d[5]), d[1]), half(d[1]));
    const __m128i f0 = _mm_add_epi32(e0, e6), f1 = _mm_add_epi32(e1, quarter(e7));
    const __m128i f2 = _mm_add_epi32(e2, e4), f3 = _mm_add_epi32(e3, quarter(e5));
    const __m128i f4 = _mm_sub_epi32(e2, e4), f5 = _mm_sub_epi32(quarter(e3), e5);
    const __m128i f6 = _mm_sub_epi32(e0, e6), f7 = _mm_sub_epi32(e7, quarter(e1));
    d[0] = _mm_add_epi32(f0, f7);
    d[1] = _mm_add_epi32(f2, f5);
    d[2] = _mm_add_epi32(f4, f3);
    d[3] = _mm_add_epi32(f6, f1);
    d[4] = _mm_sub_epi32(f6, f1);
    d[5] = _mm_sub_epi32(f4, f3);
    d[6] = _mm_sub_epi32(f2, f5);
    d[7] = _mm_sub_epi32(f0, f7);
}

inline __m128i round_6(__m128i v) { return _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(32)), 6); }

// Adds 16-bit residuals (saturated from 32 bits) to n <= 8 samples and narrows to 0..255.
inline void add_row(uint8_t* dst, __m128i residual16, int n) {
    if (n == 4) {
        int32_t four;
        std::memcpy(&four, dst, 4);
        const __m128i s = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128());
        const __m128i v = _mm_adds_epi16(s, residual16);
        four = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
        std::memcpy(dst, &four, 4);
        return;
    }
    const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), _mm_setzero_si128());
    const __m128i v = _mm_adds_epi16(s, residual16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
}

}  // namespace

void add_dc_4x4_sse2(int32_t dc, uint8_t* dst, size_t stride) {
    const __m128i v =
        _mm_packs_epi32(_mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dc) + 32) >> 6), _mm_setzero_si128());
    for (size_t y = 0; y < 4; ++y) add_row(dst + y * stride, v, 4);
}

void idct_add_4x4_sse2(const int32_t* coeffs, uint8_t* dst, size_t stride) {
    __m128i d[4] = {load(coeffs), load(coeffs + 4), load(coeffs + 8), load(coeffs + 12)};
    transpose_4x4(d[0], d[1], d[2], d[3]);  // d[k]: element k of every row
    butterfly_4(d);
    transpose_4x4(d[0], d[1], d[2], d[3]);  // d[k]: row k
    butterfly_4(d);
    // Rows 0 and 1 in one vector of 16-bit residuals, rows 2 and 3 in another.
    const __m128i r01 = _mm_packs_epi32(round_6(d[0]), round_6(d[1]));
    const __m128i r23 = _mm_packs_epi32(round_6(d[2]), round_6(d[3]));
    add_row(dst, r01, 4);
    add_row(dst + stride, _mm_srli_si128(r01, 8), 4);
    add_row(dst + 2 * stride, r23, 4);
    add_row(dst + 3 * stride, _mm_srli_si128(r23, 8), 4);
}

void idct_add_8x8_sse2(const int32_t* coeffs, uint8_t* dst, size_t stride) {
    // rows[r][h]: row r, columns 4h..4h+3.
    __m128i rows[8][2];
    for (size_t r = 0; r < 8; ++r)
        for (size_t h = 0; h < 2; ++h) rows[r][h] = load(coeffs + 8 * r + 4 * h);
    const auto transpose = [&] {
        for (size_t r = 0; r < 8; r += 4)
            for (size_t h = 0; h < 2; ++h) transpose_4x4(rows[r][h], rows[r + 1][h], rows[r + 2][h], rows[r + 3][h]);
        // Swap the off-diagonal 4x4 blocks.
        for (size_t k = 0; k < 4; ++k) std::swap(rows[k][1], rows[4 + k][0]);
    };
    const auto butterflies = [&] {
        for (size_t h = 0; h < 2; ++h) {
            __m128i d[8];
            for (size_t k = 0; k < 8; ++k) d[k] = rows[k][h];
            butterfly_8(d);
            for (size_t k = 0; k < 8; ++k) rows[k][h] = d[k];
        }
    };
    transpose();  // rows[k][h]: element k of rows 4h..4h+3
    butterflies();
    transpose();  // rows[r][h]: row r again
    butterflies();
    for (size_t r = 0; r < 8; ++r)
        add_row(dst + r * stride, _mm_packs_epi32(round_6(rows[r][0]), round_6(rows[r][1])), 8);
}

}  // namespace slx::h264::dsp

#endif

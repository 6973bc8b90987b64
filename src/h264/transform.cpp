#include "h264/transform.hpp"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace slx::h264::transform {

namespace {

// Transform sums wrap like the vector lanes do: computed unsigned.
inline int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

inline uint8_t clip_add(uint8_t s, int32_t r) {
    return static_cast<uint8_t>(std::clamp<int64_t>(int64_t{s} + r, 0, 255));
}

void butterfly_4(int32_t* v, size_t step) {
    const int32_t d0 = v[0], d1 = v[step], d2 = v[2 * step], d3 = v[3 * step];
    const int32_t e0 = add(d0, d2), e1 = sub(d0, d2);
    const int32_t e2 = sub(d1 >> 1, d3), e3 = add(d1, d3 >> 1);
    v[0] = add(e0, e3);
    v[step] = add(e1, e2);
    v[2 * step] = sub(e1, e2);
    v[3 * step] = sub(e0, e3);
}

void butterfly_8(int32_t* v, size_t step) {
    int32_t d[8];
    for (size_t i = 0; i < 8; ++i) d[i] = v[i * step];
    const int32_t e0 = add(d[0], d[4]);
    const int32_t e1 = sub(sub(sub(d[5], d[3]), d[7]), d[7] >> 1);
    const int32_t e2 = sub(d[0], d[4]);
    const int32_t e3 = sub(sub(add(d[1], d[7]), d[3]), d[3] >> 1);
    const int32_t e4 = sub(d[2] >> 1, d[6]);
    const int32_t e5 = add(add(sub(d[7], d[1]), d[5]), d[5] >> 1);
    const int32_t e6 = add(d[2], d[6] >> 1);
    const int32_t e7 = add(add(add(d[3], d[5]), d[1]), d[1] >> 1);
    const int32_t f0 = add(e0, e6), f1 = add(e1, e7 >> 2), f2 = add(e2, e4), f3 = add(e3, e5 >> 2);
    const int32_t f4 = sub(e2, e4), f5 = sub(e3 >> 2, e5), f6 = sub(e0, e6), f7 = sub(e7, e1 >> 2);
    const int32_t out[8] = {add(f0, f7), add(f2, f5), add(f4, f3), add(f6, f1),
                            sub(f6, f1), sub(f4, f3), sub(f2, f5), sub(f0, f7)};
    for (size_t i = 0; i < 8; ++i) v[i * step] = out[i];
}

int32_t saturate16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

void add_dc_4x4_scalar(int32_t dc, uint8_t* dst, size_t stride) {
    const int32_t v = add(dc, 32) >> 6;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) dst[y * stride + x] = clip_add(dst[y * stride + x], v);
}

void hadamard_luma_dc(std::span<int32_t, 16> c, int qp, int32_t scale) {
    for (int i = 0; i < 4; ++i) {
        int32_t* row = c.data() + 4 * i;
        const int32_t c0 = row[0], c1 = row[1], c2 = row[2], c3 = row[3];
        row[0] = add(add(c0, c1), add(c2, c3));
        row[1] = sub(add(c0, c1), add(c2, c3));
        row[2] = add(sub(c0, c1), sub(c3, c2));
        row[3] = add(sub(c0, c1), sub(c2, c3));
    }
    for (int j = 0; j < 4; ++j) {
        const int32_t c0 = c[j], c1 = c[4 + j], c2 = c[8 + j], c3 = c[12 + j];
        c[j] = add(add(c0, c1), add(c2, c3));
        c[4 + j] = sub(add(c0, c1), add(c2, c3));
        c[8 + j] = add(sub(c0, c1), sub(c3, c2));
        c[12 + j] = add(sub(c0, c1), sub(c2, c3));
    }
    const int q = qp / 6;
    for (int32_t& f : c) {
        const int64_t p = int64_t{f} * scale;
        f = q >= 6 ? saturate16(p * (int64_t{1} << (q - 6))) : saturate16((p + (32 >> q)) >> (6 - q));
    }
}

void idct_4x4_scalar(std::span<int32_t, 16> block) {
    for (int i = 0; i < 4; ++i) butterfly_4(block.data() + 4 * i, 1);
    for (int j = 0; j < 4; ++j) butterfly_4(block.data() + j, 4);
    for (int32_t& h : block) h = add(h, 32) >> 6;
}

void idct_8x8_scalar(std::span<int32_t, 64> block) {
    for (int i = 0; i < 8; ++i) butterfly_8(block.data() + 8 * i, 1);
    for (int j = 0; j < 8; ++j) butterfly_8(block.data() + j, 8);
    for (int32_t& h : block) h = add(h, 32) >> 6;
}

void add_residual_scalar(const int32_t* residual, int size, uint8_t* dst, size_t stride) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) dst[y * stride + x] = clip_add(dst[y * stride + x], residual[y * size + x]);
}

#ifdef __SSE2__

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

void add_dc_4x4(int32_t dc, uint8_t* dst, size_t stride) {
    const __m128i v = _mm_packs_epi32(_mm_set1_epi32(add(dc, 32) >> 6), _mm_setzero_si128());
    for (size_t y = 0; y < 4; ++y) add_row(dst + y * stride, v, 4);
}

void idct_4x4(std::span<int32_t, 16> block) {
    int32_t* b = block.data();
    __m128i d[4] = {load(b), load(b + 4), load(b + 8), load(b + 12)};
    transpose_4x4(d[0], d[1], d[2], d[3]);  // d[k]: element k of every row
    butterfly_4(d);
    transpose_4x4(d[0], d[1], d[2], d[3]);  // d[k]: row k
    butterfly_4(d);
    for (size_t k = 0; k < 4; ++k) store(b + 4 * k, round_6(d[k]));
}

void idct_8x8(std::span<int32_t, 64> block) {
    int32_t* b = block.data();
    // rows[r][h]: row r, columns 4h..4h+3.
    __m128i rows[8][2];
    for (size_t r = 0; r < 8; ++r)
        for (size_t h = 0; h < 2; ++h) rows[r][h] = load(b + 8 * r + 4 * h);
    const auto transpose = [&] {
        for (size_t r = 0; r < 8; r += 4)
            for (size_t h = 0; h < 2; ++h) transpose_4x4(rows[r][h], rows[r + 1][h], rows[r + 2][h], rows[r + 3][h]);
        // Swap the off-diagonal 4x4 blocks.
        for (size_t k = 0; k < 4; ++k) std::swap(rows[k][1], rows[4 + k][0]);
    };
    transpose();  // rows[k][h]: element k of rows 4h..4h+3
    for (size_t h = 0; h < 2; ++h) {
        __m128i d[8];
        for (size_t k = 0; k < 8; ++k) d[k] = rows[k][h];
        butterfly_8(d);
        for (size_t k = 0; k < 8; ++k) rows[k][h] = d[k];
    }
    transpose();  // rows[r][h]: row r again
    for (size_t h = 0; h < 2; ++h) {
        __m128i d[8];
        for (size_t k = 0; k < 8; ++k) d[k] = rows[k][h];
        butterfly_8(d);
        for (size_t k = 0; k < 8; ++k) store(b + 8 * k + 4 * h, round_6(d[k]));
    }
}

void add_residual(const int32_t* residual, int size, uint8_t* dst, size_t stride) {
    for (int y = 0; y < size; ++y) {
        const int32_t* r = residual + y * size;
        const __m128i words = _mm_packs_epi32(load(r), size == 8 ? load(r + 4) : _mm_setzero_si128());
        add_row(dst + static_cast<size_t>(y) * stride, words, size);
    }
}

#else

void add_dc_4x4(int32_t dc, uint8_t* dst, size_t stride) { add_dc_4x4_scalar(dc, dst, stride); }
void idct_4x4(std::span<int32_t, 16> block) { idct_4x4_scalar(block); }
void idct_8x8(std::span<int32_t, 64> block) { idct_8x8_scalar(block); }
void add_residual(const int32_t* residual, int size, uint8_t* dst, size_t stride) {
    add_residual_scalar(residual, size, dst, stride);
}

#endif

}  // namespace slx::h264::transform

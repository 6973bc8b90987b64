// The picture draws' inner loops: the scaled blit's, integer only, and the
// blended square's, in floats. The SSE2 and AVX2 forms give the same bytes
// as the scalar ones.

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstring>

#include "core/cpu_features.hpp"
#include "ui/gfx/image_impl.hpp"
#include "ui/gfx/kernels.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx::gfx {

void blend_rows_scalar(const uint8_t* top, const uint8_t* bottom, uint32_t t, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n * 4; i += 4) {
        for (size_t c = 0; c < 3; ++c) out[i + c] = uint8_t((top[i + c] * (256 - t) + bottom[i + c] * t) >> 8);
        out[i + 3] = 255;
    }
}

void dim_row_scalar(const uint8_t* src, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n * 4; ++i) out[i] = uint8_t((uint32_t(src[i]) * 27526u) >> 16);
    for (size_t i = 3; i < n * 4; i += 4) out[i] = 255;
}

void scale_row_scalar(const uint8_t* src, std::span<const ScaleColumn> columns, uint8_t* out) {
    for (const ScaleColumn& col : columns) {
        const uint8_t* l = src + size_t(col.left) * 4;
        const uint8_t* r = src + size_t(col.right) * 4;
        for (size_t c = 0; c < 3; ++c) out[c] = uint8_t((l[c] * (256 - col.f) + r[c] * col.f) >> 8);
        out[3] = 255;
        out += 4;
    }
}

SquareColumns::SquareColumns(size_t n) : count(n), left((n + 7) / 8 * 8), t(left.size()), rest(left.size(), 1.0f) {}

void SquareColumns::set(size_t k, uint32_t l, float fraction) {
    left[k] = l;
    t[k] = fraction;
    rest[k] = 1.0f - fraction;
}

void square_row_scalar(const uint8_t* upper, const uint8_t* lower, float ty, float opacity,
                       const SquareColumns& columns, uint8_t* out) {
    for (size_t k = 0; k < columns.count; ++k, out += 4) {
        const size_t l = size_t(columns.left[k]) * 4, r = l + 4;
        const float t = columns.t[k], rest = columns.rest[k];
        float value[4];
        for (size_t c = 0; c < 4; ++c) {
            const float top = float(upper[l + c]) * rest + float(upper[r + c]) * t;
            const float bottom = float(lower[l + c]) * rest + float(lower[r + c]) * t;
            value[c] = top * (1.0f - ty) + bottom * ty;
        }
        const float a = value[3] * opacity / 255.0f;
        if (a > 0.002f) {
            for (size_t c = 0; c < 3; ++c) out[c] = channel(float(out[c]) * (1.0f - a) + value[c] * opacity + 0.5f);
            out[3] = 255;
        }
    }
}

#ifdef __SSE2__

namespace {

__m128 load_pixel(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int32_t(word));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

}  // namespace

// The scalar form's arithmetic in the same order, one pixel's four channels
// a vector, so the bytes agree.
void square_row_sse2(const uint8_t* upper, const uint8_t* lower, float ty, float opacity, const SquareColumns& columns,
                     uint8_t* out) {
    const __m128 wy = _mm_set1_ps(ty), wy_rest = _mm_set1_ps(1.0f - ty);
    const __m128 op = _mm_set1_ps(opacity);
    const __m128 half = _mm_set1_ps(0.5f), lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
    for (size_t k = 0; k < columns.count; ++k, out += 4) {
        const size_t l = size_t(columns.left[k]) * 4, r = l + 4;
        const __m128 wx = _mm_set1_ps(columns.t[k]), wx_rest = _mm_set1_ps(columns.rest[k]);
        const __m128 top =
            _mm_add_ps(_mm_mul_ps(load_pixel(upper + l), wx_rest), _mm_mul_ps(load_pixel(upper + r), wx));
        const __m128 bottom =
            _mm_add_ps(_mm_mul_ps(load_pixel(lower + l), wx_rest), _mm_mul_ps(load_pixel(lower + r), wx));
        const __m128 value = _mm_add_ps(_mm_mul_ps(top, wy_rest), _mm_mul_ps(bottom, wy));
        const float a = _mm_cvtss_f32(_mm_shuffle_ps(value, value, 0xFF)) * opacity / 255.0f;
        if (a > 0.002f) {
            __m128 mixed =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(load_pixel(out), _mm_set1_ps(1.0f - a)), _mm_mul_ps(value, op)), half);
            mixed = _mm_min_ps(_mm_max_ps(mixed, lo), hi);
            const __m128i words = _mm_cvttps_epi32(mixed);
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
            const uint32_t pixel = uint32_t(_mm_cvtsi128_si32(packed)) | 0xFF000000u;
            std::memcpy(out, &pixel, 4);
        }
    }
}

namespace {

// One channel (the byte at `shift`) of eight pixels as floats.
SLX_TARGET_AVX2 inline __m256 channel8(__m256i pixels, int shift) {
    return _mm256_cvtepi32_ps(
        _mm256_and_si256(_mm256_srl_epi32(pixels, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(0xFF)));
}

// The four source pixels of eight destination pixels and their weights.
struct Corners {
    __m256i upper_left, upper_right, lower_left, lower_right;
    __m256 t, rest, ty, ty_rest;
};

// The bilinear value of one channel, in the scalar form's order.
SLX_TARGET_AVX2 inline __m256 bilinear8(const Corners& q, int shift) {
    const __m256 top = _mm256_add_ps(_mm256_mul_ps(channel8(q.upper_left, shift), q.rest),
                                     _mm256_mul_ps(channel8(q.upper_right, shift), q.t));
    const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(channel8(q.lower_left, shift), q.rest),
                                        _mm256_mul_ps(channel8(q.lower_right, shift), q.t));
    return _mm256_add_ps(_mm256_mul_ps(top, q.ty_rest), _mm256_mul_ps(bottom, q.ty));
}

// dst x (1 - a) + value x opacity + 0.5, clamped to 0..255 and truncated.
SLX_TARGET_AVX2 inline __m256i over8(__m256i pixels, int shift, __m256 value, __m256 rest, __m256 opacity) {
    const __m256 v =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(channel8(pixels, shift), rest), _mm256_mul_ps(value, opacity)),
                      _mm256_set1_ps(0.5f));
    // max first: it turns NaN into 0, as the scalar clamp does.
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// The left and right pixels of eight columns of a row as two vectors of
// eight: each pair loaded as one 64-bit word, the words placed so that one
// shuffle (which works within 128-bit halves) splits lefts from rights.
SLX_TARGET_AVX2 inline void load_pairs(const uint8_t* row, const uint32_t* left, __m256i& lefts, __m256i& rights) {
    const auto pair = [&](size_t j) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t(left[j]) * 4));
    };
    const __m256 a = _mm256_castsi256_ps(
        _mm256_set_m128i(_mm_unpacklo_epi64(pair(4), pair(5)), _mm_unpacklo_epi64(pair(0), pair(1))));
    const __m256 b = _mm256_castsi256_ps(
        _mm256_set_m128i(_mm_unpacklo_epi64(pair(6), pair(7)), _mm_unpacklo_epi64(pair(2), pair(3))));
    lefts = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
    rights = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
}

}  // namespace

namespace {

// Four pixels of blend_rows as 16-bit lanes.
SLX_TARGET_AVX2 inline __m256i blend_four(const uint8_t* top, const uint8_t* bottom, __m256i wt, __m256i wb) {
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom)));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, wt), _mm256_mullo_epi16(b, wb)), 8);
}

}  // namespace

// blend_rows_sse2's arithmetic, eight pixels a step.
SLX_TARGET_AVX2 void blend_rows_avx2(const uint8_t* top, const uint8_t* bottom, uint32_t t, uint8_t* out, size_t n) {
    const __m256i wt = _mm256_set1_epi16(int16_t(256 - t));
    const __m256i wb = _mm256_set1_epi16(int16_t(t));
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The pack interleaves the halves' 128-bit lanes; the permute puts them back in order.
        const __m256i packed = _mm256_packus_epi16(blend_four(top + i * 4, bottom + i * 4, wt, wb),
                                                   blend_four(top + i * 4 + 16, bottom + i * 4 + 16, wt, wb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4),
                            _mm256_or_si256(_mm256_permute4x64_epi64(packed, 0xD8), opaque));
    }
    blend_rows_scalar(top + i * 4, bottom + i * 4, t, out + i * 4, n - i);
}

// dim_row_sse2's arithmetic, eight pixels a step; the unpacks and the pack
// work within 128-bit lanes, so the order is kept.
SLX_TARGET_AVX2 void dim_row_avx2(const uint8_t* src, uint8_t* out, size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factor = _mm256_set1_epi16(27526);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
        const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(a, zero), factor);
        const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(a, zero), factor);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4),
                            _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
    }
    dim_row_sse2(src + i * 4, out + i * 4, n - i);
}

// Eight destination pixels a step; the row's last pixels through masked
// loads and stores.
SLX_TARGET_AVX2 void square_row_avx2(const uint8_t* upper, const uint8_t* lower, float ty, float opacity,
                                     const SquareColumns& columns, uint8_t* out) {
    const __m256 op = _mm256_set1_ps(opacity);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (size_t k = 0; k < columns.count; k += 8) {
        Corners q{};
        load_pairs(upper, &columns.left[k], q.upper_left, q.upper_right);
        load_pairs(lower, &columns.left[k], q.lower_left, q.lower_right);
        q.t = _mm256_loadu_ps(&columns.t[k]);
        q.rest = _mm256_loadu_ps(&columns.rest[k]);
        q.ty = _mm256_set1_ps(ty);
        q.ty_rest = _mm256_set1_ps(1.0f - ty);
        const __m256 a = _mm256_div_ps(_mm256_mul_ps(bilinear8(q, 24), op), _mm256_set1_ps(255.0f));
        const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), a);
        const bool whole = k + 8 <= columns.count;
        const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(columns.count - k)), lane);
        auto* p = reinterpret_cast<int*>(out + k * 4);
        const __m256i pixels =
            whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)) : _mm256_maskload_epi32(p, inside);
        const __m256i mixed =
            _mm256_or_si256(_mm256_or_si256(over8(pixels, 0, bilinear8(q, 0), rest, op),
                                            _mm256_slli_epi32(over8(pixels, 8, bilinear8(q, 8), rest, op), 8)),
                            _mm256_or_si256(_mm256_slli_epi32(over8(pixels, 16, bilinear8(q, 16), rest, op), 16),
                                            _mm256_set1_epi32(int32_t(0xFF000000u))));
        const __m256 drawn = _mm256_cmp_ps(a, _mm256_set1_ps(0.002f), _CMP_GT_OQ);
        const __m256i result = _mm256_blendv_epi8(pixels, mixed, _mm256_castps_si256(drawn));
        if (whole) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), result);
        else _mm256_maskstore_epi32(p, inside, result);
    }
}

// The high half of the 16-bit product is the scalar form's shift by 16.
void dim_row_sse2(const uint8_t* src, uint8_t* out, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(27526);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(a, zero), factor);
        const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(a, zero), factor);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
    dim_row_scalar(src + i * 4, out + i * 4, n - i);
}

void blend_rows_sse2(const uint8_t* top, const uint8_t* bottom, uint32_t t, uint8_t* out, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wt = _mm_set1_epi16(int16_t(256 - t));
    const __m128i wb = _mm_set1_epi16(int16_t(t));
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i * 4));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i * 4));
        // Products stay within 16 unsigned bits: 255 x 256 at most.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wt),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wt),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
    blend_rows_scalar(top + i * 4, bottom + i * 4, t, out + i * 4, n - i);
}

namespace {

// One destination pixel as four 32-bit sums: the left and right source
// pixels interleaved per channel, multiplied by (256 - f, f) and added.
inline __m128i scaled_pixel(const uint8_t* src, const ScaleColumn& col) {
    // The pixel after left stands in for right: it is right unless left is
    // the last column, where f is 0 and it gets no weight.
    const __m128i pair = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + size_t(col.left) * 4)), _mm_setzero_si128());
    const __m128i interleaved = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
    return _mm_srli_epi32(_mm_madd_epi16(interleaved, _mm_set1_epi32(int32_t(col.weights))), 8);
}

}  // namespace

void scale_row_sse2(const uint8_t* src, std::span<const ScaleColumn> columns, uint8_t* out) {
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= columns.size(); i += 4) {
        const __m128i p01 = _mm_packs_epi32(scaled_pixel(src, columns[i]), scaled_pixel(src, columns[i + 1]));
        const __m128i p23 = _mm_packs_epi32(scaled_pixel(src, columns[i + 2]), scaled_pixel(src, columns[i + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_or_si128(_mm_packus_epi16(p01, p23), opaque));
    }
    scale_row_scalar(src, columns.subspan(i), out + i * 4);
}

namespace {

// Two neighbouring source pixels from `left` on, as 8 bytes.
SLX_TARGET_AVX2 inline __m128i pixel_pair(const uint8_t* src, const ScaleColumn& col) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + size_t(col.left) * 4));
}

// Four destination pixels as 16-bit channels, pixels 0 and 2 in lane 0 and
// 1 and 3 in lane 1; scale_row_avx2 puts them back in order.
SLX_TARGET_AVX2 inline __m256i scaled_four(const uint8_t* src, const ScaleColumn* col) {
    // Lane 0 holds the pairs of pixels 0 and 2, lane 1 those of 1 and 3, so
    // each column's weights broadcast within the lane of its pixel.
    const __m256i pairs = _mm256_set_m128i(_mm_unpacklo_epi64(pixel_pair(src, col[1]), pixel_pair(src, col[3])),
                                           _mm_unpacklo_epi64(pixel_pair(src, col[0]), pixel_pair(src, col[2])));
    // Each channel's left and right bytes side by side as 16-bit words.
    const __m256i first_pair = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1,
                                                -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i second_pair = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1,
                                                 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i weights01 = _mm256_shuffle_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col)), 0xFF);
    const __m256i weights23 = _mm256_shuffle_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + 2)), 0xFF);
    const __m256i p01 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(pairs, first_pair), weights01), 8);
    const __m256i p23 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(pairs, second_pair), weights23), 8);
    // Lane 0: pixels 0 and 2; lane 1: pixels 1 and 3.
    return _mm256_packs_epi32(p01, p23);
}

}  // namespace

// scale_row_sse2's arithmetic, eight pixels a step.
SLX_TARGET_AVX2 void scale_row_avx2(const uint8_t* src, std::span<const ScaleColumn> columns, uint8_t* out) {
    static_assert(sizeof(ScaleColumn) == 16 && offsetof(ScaleColumn, weights) == 12, "weights are a column's 4th word");
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    // The packs leave pixels 0, 2, 4, 6 in lane 0 and 1, 3, 5, 7 in lane 1.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + 8 <= columns.size(); i += 8) {
        const __m256i packed = _mm256_packus_epi16(scaled_four(src, &columns[i]), scaled_four(src, &columns[i + 4]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4),
                            _mm256_or_si256(_mm256_permutevar8x32_epi32(packed, order), opaque));
    }
    scale_row_sse2(src, columns.subspan(i), out + i * 4);
}

#endif

void square_row(const uint8_t* upper, const uint8_t* lower, float ty, float opacity, const SquareColumns& columns,
                uint8_t* out) {
    kernels().square_row(upper, lower, ty, opacity, columns, out);
}

}  // namespace slx::gfx

// The scaled blit's inner loops. Integer only; the SSE2 forms give the same
// bytes as the scalar ones, four pixels a step.

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>

#include "ui/gfx/image_impl.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx::gfx {

void blend_rows_scalar(const uint8_t* top, const uint8_t* bottom, uint32_t t, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n * 4; i += 4) {
        for (size_t c = 0; c < 3; ++c) out[i + c] = uint8_t((top[i + c] * (256 - t) + bottom[i + c] * t) >> 8);
        out[i + 3] = 255;
    }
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

void square_row_scalar(const uint8_t* upper, const uint8_t* lower, float ty, float opacity,
                       std::span<const SquareColumn> columns, uint8_t* out) {
    for (const SquareColumn& col : columns) {
        float value[4];
        for (size_t c = 0; c < 4; ++c) {
            const float top = float(upper[col.left + c]) * (1.0f - col.t) + float(upper[col.right + c]) * col.t;
            const float bottom = float(lower[col.left + c]) * (1.0f - col.t) + float(lower[col.right + c]) * col.t;
            value[c] = top * (1.0f - ty) + bottom * ty;
        }
        const float a = value[3] * opacity / 255.0f;
        if (a > 0.002f) {
            for (size_t c = 0; c < 3; ++c) out[c] = channel(float(out[c]) * (1.0f - a) + value[c] * opacity + 0.5f);
            out[3] = 255;
        }
        out += 4;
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
void square_row_sse2(const uint8_t* upper, const uint8_t* lower, float ty, float opacity,
                     std::span<const SquareColumn> columns, uint8_t* out) {
    const __m128 wy = _mm_set1_ps(ty), wy_rest = _mm_set1_ps(1.0f - ty);
    const __m128 op = _mm_set1_ps(opacity);
    const __m128 half = _mm_set1_ps(0.5f), lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
    for (const SquareColumn& col : columns) {
        const __m128 wx = _mm_set1_ps(col.t), wx_rest = _mm_set1_ps(1.0f - col.t);
        const __m128 top = _mm_add_ps(_mm_mul_ps(load_pixel(upper + col.left), wx_rest),
                                      _mm_mul_ps(load_pixel(upper + col.right), wx));
        const __m128 bottom = _mm_add_ps(_mm_mul_ps(load_pixel(lower + col.left), wx_rest),
                                         _mm_mul_ps(load_pixel(lower + col.right), wx));
        const __m128 value = _mm_add_ps(_mm_mul_ps(top, wy_rest), _mm_mul_ps(bottom, wy));
        const float a = _mm_cvtss_f32(_mm_shuffle_ps(value, value, 0xFF)) * opacity / 255.0f;
        if (a > 0.002f) {
            __m128 mixed = _mm_add_ps(_mm_add_ps(_mm_mul_ps(load_pixel(out), _mm_set1_ps(1.0f - a)),
                                                 _mm_mul_ps(value, op)),
                                      half);
            mixed = _mm_min_ps(_mm_max_ps(mixed, lo), hi);
            const __m128i words = _mm_cvttps_epi32(mixed);
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
            const uint32_t pixel = uint32_t(_mm_cvtsi128_si32(packed)) | 0xFF000000u;
            std::memcpy(out, &pixel, 4);
        }
        out += 4;
    }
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
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wt), _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb)), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wt), _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb)), 8);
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
    const __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + size_t(col.left) * 4)),
                                           _mm_setzero_si128());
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

#endif

}  // namespace slx::gfx

// The backdrop row's forms. The vector forms do the scalar form's float
// operations in the same order, so every channel truncates to the same byte.

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>

#include "viz/kernels.hpp"

namespace slx::viz {

namespace {

// NaN fails the first comparison and gives 0.
uint32_t channel(float v) { return static_cast<uint32_t>(static_cast<int32_t>(std::min(std::max(0.0f, v), 255.0f))); }

}  // namespace

// The reference form. g = max(0, 1 - 2.6 x (column term + row term)), squared and multiplied by
// strength, gives channels 9 + 26g, 7 + 8g and 16 + 46g, packed with red in the low byte and alpha
// 0xff in the top byte.
void backdrop_row_scalar(const float* column_terms, float row_term, float strength, uint32_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Terms summing to 0 give g = strength; at strength 1 the channels are 35, 15 and 62.
        float g = std::max(0.0f, 1.0f - 2.6f * (column_terms[i] + row_term));
        g = g * g * strength;
        out[i] =
            channel(9.0f + 26.0f * g) | channel(7.0f + 8.0f * g) << 8 | channel(16.0f + 46.0f * g) << 16 | 0xff00'0000u;
    }
}

#ifdef __SSE2__

namespace {

// max(v, 0) gives 0 for NaN as std::max(0, v) does; min(., 255) then as
// std::min; the values are whole bytes after the truncation.
__m128i channel4(__m128 v) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

}  // namespace

// Four pixels per step; the last n mod 4 pixels go to the scalar form.
void backdrop_row_sse2(const float* column_terms, float row_term, float strength, uint32_t* out, size_t n) {
    const __m128 b = _mm_set1_ps(row_term), s = _mm_set1_ps(strength), one = _mm_set1_ps(1.0f);
    // The alpha byte, held as a mask that is ORed into every word.
    const __m128 opaque = _mm_castsi128_ps(_mm_set1_epi32(int32_t(0xff00'0000u)));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Adds, multiplies by 2.6, then subtracts from 1, in the scalar form's order so the
        // results round alike.
        __m128 g = _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(2.6f), _mm_add_ps(_mm_loadu_ps(column_terms + i), b)));
        // _mm_max_ps returns its second operand when the first is NaN, giving 0 just as
        // std::max(0.0f, g) does.
        g = _mm_max_ps(g, _mm_setzero_ps());
        g = _mm_mul_ps(_mm_mul_ps(g, g), s);
        const __m128i r = channel4(_mm_add_ps(_mm_set1_ps(9.0f), _mm_mul_ps(_mm_set1_ps(26.0f), g)));
        const __m128i gr = channel4(_mm_add_ps(_mm_set1_ps(7.0f), _mm_mul_ps(_mm_set1_ps(8.0f), g)));
        const __m128i bl = channel4(_mm_add_ps(_mm_set1_ps(16.0f), _mm_mul_ps(_mm_set1_ps(46.0f), g)));
        // Channels are at most 255, so the shifted green and blue never overlap red.
        const __m128i words = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(gr, 8)), _mm_slli_epi32(bl, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(words, _mm_castps_si128(opaque)));
    }
    backdrop_row_scalar(column_terms + i, row_term, strength, out + i, n - i);
}

#ifdef SLX_HAVE_AVX2

namespace {

SLX_TARGET_AVX2 inline __m256i channel8(__m256 v) {
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

}  // namespace

// backdrop_row_sse2's arithmetic, eight pixels a step.
SLX_TARGET_AVX2 void backdrop_row_avx2(const float* column_terms, float row_term, float strength, uint32_t* out,
                                       size_t n) {
    const __m256 b = _mm256_set1_ps(row_term), s = _mm256_set1_ps(strength), one = _mm256_set1_ps(1.0f);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xff00'0000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 g = _mm256_sub_ps(
            one, _mm256_mul_ps(_mm256_set1_ps(2.6f), _mm256_add_ps(_mm256_loadu_ps(column_terms + i), b)));
        g = _mm256_max_ps(g, _mm256_setzero_ps());
        g = _mm256_mul_ps(_mm256_mul_ps(g, g), s);
        const __m256i r = channel8(_mm256_add_ps(_mm256_set1_ps(9.0f), _mm256_mul_ps(_mm256_set1_ps(26.0f), g)));
        const __m256i gr = channel8(_mm256_add_ps(_mm256_set1_ps(7.0f), _mm256_mul_ps(_mm256_set1_ps(8.0f), g)));
        const __m256i bl = channel8(_mm256_add_ps(_mm256_set1_ps(16.0f), _mm256_mul_ps(_mm256_set1_ps(46.0f), g)));
        const __m256i words = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(gr, 8)), _mm256_slli_epi32(bl, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(words, opaque));
    }
    // The fewer than 8 remaining pixels go through the SSE2 form and its scalar tail.
    backdrop_row_sse2(column_terms + i, row_term, strength, out + i, n - i);
}

#endif
#endif

// Starts from the scalar form and lets each higher level the CPU reports override it; a build
// without SSE2 ignores the level.
Kernels make_kernels(cpu::Level level) {
    Kernels k{.backdrop_row = backdrop_row_scalar};
#ifdef __SSE2__
    if (level >= cpu::Level::Sse2) k.backdrop_row = backdrop_row_sse2;
#ifdef SLX_HAVE_AVX2
    if (level >= cpu::Level::Avx2) k.backdrop_row = backdrop_row_avx2;
#endif
#else
    (void)level;
#endif
    return k;
}

const Kernels& kernels() {
    // A function-local static, initialised once even with concurrent callers, so the CPU level is
    // queried only once.
    static const Kernels table = make_kernels(cpu::level());
    return table;
}

}  // namespace slx::viz

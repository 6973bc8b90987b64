#include "ui/gfx/blend.hpp"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ui/gfx/blend_impl.hpp"

namespace slx::gfx {

void blend_span_scalar(std::span<uint8_t> run, uint32_t source, int32_t w) {
    const int32_t src[3] = {int32_t(source & 0xFF), int32_t(source >> 8 & 0xFF), int32_t(source >> 16 & 0xFF)};
    for (size_t i = 0; i + 4 <= run.size(); i += 4) {
        uint8_t* p = &run[i];
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + (((src[c] - p[c]) * w) >> 8));
        p[3] = 255;
    }
}

#ifdef __SSE2__
// (s - d) x w / 256 as mulhi((s - d) << 7, w << 1): both factors fit 16 bits
// and the high half of their product is the floored quotient.
void blend_span_sse2(std::span<uint8_t> run, uint32_t source, int32_t w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(source)), zero);
    const __m128i weight = _mm_set1_epi16(int16_t(w << 1));
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    const size_t whole = run.size() / 16 * 16;
    for (size_t i = 0; i < whole; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(&run[i]);
        const __m128i d = _mm_loadu_si128(p);
        const __m128i lo = _mm_unpacklo_epi8(d, zero);
        const __m128i hi = _mm_unpackhi_epi8(d, zero);
        const __m128i lo_step = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(src, lo), 7), weight);
        const __m128i hi_step = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(src, hi), 7), weight);
        const __m128i out = _mm_packus_epi16(_mm_add_epi16(lo, lo_step), _mm_add_epi16(hi, hi_step));
        _mm_storeu_si128(p, _mm_or_si128(out, opaque));
    }
    blend_span_scalar(run.subspan(whole), source, w);
}
#endif

void blend_span(std::span<uint8_t> run, uint32_t source, int32_t weight) {
    if (weight <= 0) return;
    if (weight > 255) weight = 255;
    const int32_t w = weight + (weight >> 7);
    if (w == 256) {
        // dst + (src - dst) is src: an opaque run is a plain fill.
        const uint32_t word = source | 0xFF000000u;
        size_t i = 0;
#ifdef __SSE2__
        const __m128i words = _mm_set1_epi32(int32_t(word));
        for (; i + 64 <= run.size(); i += 64) {
            auto* p = reinterpret_cast<__m128i*>(&run[i]);
            _mm_storeu_si128(p, words);
            _mm_storeu_si128(p + 1, words);
            _mm_storeu_si128(p + 2, words);
            _mm_storeu_si128(p + 3, words);
        }
#endif
        for (; i + 4 <= run.size(); i += 4) std::memcpy(&run[i], &word, 4);
        return;
    }
#ifdef __SSE2__
    blend_span_sse2(run, source, w);
#else
    blend_span_scalar(run, source, w);
#endif
}

}  // namespace slx::gfx

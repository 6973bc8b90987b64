// The CABAC context initialisation, 16 contexts per vector step.

#include "h264/dsp/kernels_impl.hpp"

#ifdef __SSE2__
#include <emmintrin.h>

namespace slx::h264::dsp {

void init_cabac_contexts_sse2(const int8_t* ms, const int8_t* ns, int qp, uint8_t* contexts) {
    const __m128i vqp = _mm_set1_epi16(static_cast<int16_t>(qp));
    const __m128i one = _mm_set1_epi16(1), limit = _mm_set1_epi16(126), v63 = _mm_set1_epi16(63);
    // preCtxState = clamp(((m * qp) >> 4) + n, 1, 126), then pStateIdx * 2 + valMPS.
    const auto states = [&](__m128i m, __m128i n) {
        const __m128i pre =
            _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(m, vqp), 4), n), one), limit);
        const __m128i mps = _mm_cmpgt_epi16(pre, v63);
        const __m128i lps_state = _mm_slli_epi16(_mm_sub_epi16(v63, pre), 1);
        const __m128i mps_state = _mm_sub_epi16(_mm_slli_epi16(_mm_sub_epi16(pre, v63), 1), one);
        return _mm_or_si128(_mm_and_si128(mps, mps_state), _mm_andnot_si128(mps, lps_state));
    };
    // Bytes widened with their sign: each byte doubled into a 16-bit lane, shifted down.
    const auto low = [](__m128i v) { return _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8); };
    const auto high = [](__m128i v) { return _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8); };
    for (size_t i = 0; i < 1024; i += 16) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ms + i));
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ns + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(contexts + i),
                         _mm_packus_epi16(states(low(m), low(n)), states(high(m), high(n))));
    }
}

}  // namespace slx::h264::dsp

#endif

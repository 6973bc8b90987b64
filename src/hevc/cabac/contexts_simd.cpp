// SSE2 form of the context initialisation, 16 contexts a step in two
// halves of 16-bit lanes: every intermediate value stays within ±2,400.

#ifdef __SSE2__

#include <emmintrin.h>

#include "hevc/cabac/init_kernels.hpp"

namespace slx::hevc {
namespace {

// Broadcasts to all eight 16-bit lanes.
__m128i set16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }

// pStateIdx << 1 | valMps of eight initialisation values.
__m128i states(__m128i values, __m128i qp) {
    // Bytes arrive zero-extended, so the logical shift equals the scalar v >> 4 and slope lies in
    // -45..30.
    const __m128i slope = _mm_sub_epi16(_mm_mullo_epi16(_mm_srli_epi16(values, 4), set16(5)), set16(45));
    const __m128i offset = _mm_sub_epi16(_mm_slli_epi16(_mm_and_si128(values, set16(15)), 3), set16(16));
    // For qp 0..51 slope * qp stays within -2295..1530, so mullo's low 16 bits are the whole
    // product, and srai rounds down as the scalar >> does.
    __m128i pre = _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(slope, qp), 4), offset);
    pre = _mm_min_epi16(_mm_max_epi16(pre, set16(1)), set16(126));
    const __m128i mps = _mm_cmpgt_epi16(pre, set16(63));
    // Both outcomes are computed and the mps mask picks one per lane.
    const __m128i when_mps = _mm_or_si128(_mm_slli_epi16(_mm_sub_epi16(pre, set16(64)), 1), set16(1));
    const __m128i when_lps = _mm_slli_epi16(_mm_sub_epi16(set16(63), pre), 1);
    return _mm_or_si128(_mm_and_si128(mps, when_mps), _mm_andnot_si128(mps, when_lps));
}

}  // namespace

void init_contexts_sse2(uint8_t* contexts, const uint8_t* init_values, unsigned count, int qp) {
    const __m128i qp16 = set16(qp);
    const __m128i zero = _mm_setzero_si128();
    unsigned i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(init_values + i));
        const __m128i low = states(_mm_unpacklo_epi8(values, zero), qp16);
        const __m128i high = states(_mm_unpackhi_epi8(values, zero), qp16);
        // States lie in 0..125, so the saturating pack never clips.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(contexts + i), _mm_packus_epi16(low, high));
    }
    // The last count % 16 values take the scalar form, which does nothing when none are left.
    init_contexts_scalar(contexts + i, init_values + i, count - i, qp);
}

}  // namespace slx::hevc

#endif

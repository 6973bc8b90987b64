#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "h264/cabac/cabac.hpp"

namespace slx::h264 {

void CabacDecoder::init_engine(size_t start) {
    pos = start;
    value = 0;
    overread = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | next_byte();
    bits = 23;
    range = 510;
}

namespace {

// The (m, n) pairs of every table column as two rows of 1,024 values, so that
// 16 contexts load with one read each.
struct SplitColumns {
    int8_t m[4][1024];
    int8_t n[4][1024];
};

const SplitColumns& split_columns() {
    static const SplitColumns split = [] {
        SplitColumns s{};
        for (size_t c = 0; c < 4; ++c)
            for (size_t i = 0; i < 1024; ++i) {
                s.m[c][i] = cabac_tables::CABAC_INIT_MN[i][c][0];
                s.n[c][i] = cabac_tables::CABAC_INIT_MN[i][c][1];
            }
        return s;
    }();
    return split;
}

}  // namespace

void CabacDecoder::init_contexts_scalar(uint8_t* contexts, int qp, int column) {
    for (size_t i = 0; i < 1024; ++i) {
        const int m = cabac_tables::CABAC_INIT_MN[i][column][0], n = cabac_tables::CABAC_INIT_MN[i][column][1];
        const int pre = std::clamp(((m * qp) >> 4) + n, 1, 126);
        contexts[i] = static_cast<uint8_t>(pre <= 63 ? (63 - pre) * 2 : (pre - 64) * 2 + 1);
    }
}

void CabacDecoder::init_contexts(uint8_t* contexts, int qp, int column) {
#ifdef __SSE2__
    const SplitColumns& split = split_columns();
    const int8_t* ms = split.m[column];
    const int8_t* ns = split.n[column];
    const __m128i vqp = _mm_set1_epi16(static_cast<int16_t>(qp));
    const __m128i one = _mm_set1_epi16(1), limit = _mm_set1_epi16(126), v63 = _mm_set1_epi16(63);
    // preCtxState = clamp(((m * qp) >> 4) + n, 1, 126), then pStateIdx * 2 + valMPS.
    const auto states = [&](__m128i m, __m128i n) {
        const __m128i pre = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(m, vqp), 4), n), one), limit);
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
#else
    init_contexts_scalar(contexts, qp, column);
#endif
}

void CabacDecoder::init(int slice_qp, int column, size_t start) {
    init_contexts(contexts, std::clamp(slice_qp, 0, 51), column);
    // end_of_slice_flag: pStateIdx 63, valMPS 0.
    contexts[276] = 126;
    init_engine(start);
}

namespace cabac_syntax {

int decode_terminate(CabacDecoder& d) {
    d.refill();
    d.range -= 2;
    if (d.value >= uint64_t{d.range} << d.bits) return 1;
    if (d.range < 256) {
        d.range <<= 1;
        --d.bits;
    }
    return 0;
}

}  // namespace cabac_syntax
}  // namespace slx::h264

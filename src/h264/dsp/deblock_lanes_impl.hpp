#pragma once

// The deblocking filter's arithmetic on 128-bit vectors, one byte per line,
// and the transposes of vertical edges, shared by the SSE2 and AVX2 edge
// kernels.
//
// In an unnamed namespace on purpose: each source compiles it for its own
// instruction set, and the linker must never merge the two copies.

#ifdef __SSE2__
#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "h264/tables.hpp"

namespace slx::h264::dsp {
namespace {

// Per line: alpha and beta, the filter mask (0xFF where the line's bS is not
// 0) and tC0 (0 for bS 0 and 4).
struct EdgeParams {
    __m128i alpha, beta, mask, tc0;
};
// The samples across a luma edge, one byte per line.
struct LumaEdgeLanes {
    __m128i p3, p2, p1, p0, q0, q1, q2, q3;
};

// Eight lines of an edge in 16-bit lanes.
struct Lines16 {
    __m128i p3, p2, p1, p0, q0, q1, q2, q3;
};

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i abs_diff(__m128i a, __m128i b) { return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a)); }
inline __m128i clamp16(__m128i v, __m128i lo, __m128i hi) { return _mm_max_epi16(_mm_min_epi16(v, hi), lo); }

// The bS 4 filter.
template <bool chroma>
[[gnu::always_inline]] inline void filter_strong(Lines16& l, __m128i alpha, __m128i beta, __m128i on) {
    const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
    const __m128i p0 = l.p0, p1 = l.p1, q0 = l.q0, q1 = l.q1;
    {
        // (2p1 + p0 + q1 + 2) >> 2 and its mirror: the chroma filter, and luma without the strong condition.
        const __m128i p0_weak =
            _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), p0), _mm_add_epi16(q1, two)), 2);
        const __m128i q0_weak =
            _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), q0), _mm_add_epi16(p1, two)), 2);
        if constexpr (chroma) {
            l.p0 = select(on, p0_weak, p0);
            l.q0 = select(on, q0_weak, q0);
            return;
        }
        const __m128i p2 = l.p2, q2 = l.q2;
        const __m128i close = _mm_cmplt_epi16(abs_diff(p0, q0), _mm_add_epi16(_mm_srai_epi16(alpha, 2), two));
        const __m128i ap = _mm_and_si128(close, _mm_cmplt_epi16(abs_diff(p2, p0), beta));
        const __m128i aq = _mm_and_si128(close, _mm_cmplt_epi16(abs_diff(q2, q0), beta));
        const __m128i pq = _mm_add_epi16(p0, q0);
        // p side, and the mirror for q.
        const auto side = [&](__m128i a0, __m128i a1, __m128i a2, __m128i a3, __m128i b1, __m128i use, __m128i weak,
                              __m128i& o0, __m128i& o1, __m128i& o2) {
            const __m128i s = _mm_add_epi16(pq, a1);  // a1 + a0 + b0
            const __m128i n0 =
                _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(a2, _mm_slli_epi16(s, 1)), _mm_add_epi16(b1, four)), 3);
            const __m128i n1 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(a2, s), two), 2);
            const __m128i n2 = _mm_srai_epi16(
                _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(a3, 1), _mm_add_epi16(_mm_slli_epi16(a2, 1), a2)),
                              _mm_add_epi16(s, four)),
                3);
            o0 = select(on, select(use, n0, weak), a0);
            const __m128i strong_on = _mm_and_si128(on, use);
            o1 = select(strong_on, n1, a1);
            o2 = select(strong_on, n2, a2);
        };
        side(p0, p1, p2, l.p3, q1, ap, p0_weak, l.p0, l.p1, l.p2);
        side(q0, q1, q2, l.q3, p1, aq, q0_weak, l.q0, l.q1, l.q2);
    }
}

// The filter for bS 1 to 3.
template <bool chroma>
[[gnu::always_inline]] inline void filter_normal(Lines16& l, __m128i beta, __m128i on, __m128i tc0) {
    const __m128i four = _mm_set1_epi16(4);
    const __m128i p0 = l.p0, p1 = l.p1, q0 = l.q0, q1 = l.q1;
    __m128i tc = _mm_add_epi16(tc0, _mm_set1_epi16(1));
    __m128i ap = _mm_setzero_si128(), aq = _mm_setzero_si128();
    if constexpr (!chroma) {
        ap = _mm_cmplt_epi16(abs_diff(l.p2, p0), beta);
        aq = _mm_cmplt_epi16(abs_diff(l.q2, q0), beta);
        tc = _mm_sub_epi16(_mm_sub_epi16(tc0, ap), aq);  // masks are -1
    }
    const __m128i raw =
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1)), four);
    const __m128i delta = clamp16(_mm_srai_epi16(raw, 3), _mm_sub_epi16(_mm_setzero_si128(), tc), tc);
    l.p0 = select(on, _mm_add_epi16(p0, delta), p0);
    l.q0 = select(on, _mm_sub_epi16(q0, delta), q0);
    if constexpr (chroma) return;
    const __m128i avg = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0), _mm_set1_epi16(1)), 1);
    const __m128i neg_tc0 = _mm_sub_epi16(_mm_setzero_si128(), tc0);
    const __m128i dp =
        clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(l.p2, avg), _mm_slli_epi16(p1, 1)), 1), neg_tc0, tc0);
    const __m128i dq =
        clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(l.q2, avg), _mm_slli_epi16(q1, 1)), 1), neg_tc0, tc0);
    l.p1 = select(_mm_and_si128(on, ap), _mm_add_epi16(p1, dp), p1);
    l.q1 = select(_mm_and_si128(on, aq), _mm_add_epi16(q1, dq), q1);
}

// The filter of clause 8.7.2.3/8.7.2.4 on 8 lines; on (the lines that
// pass the sample test under the bS mask), alpha, beta and tC0 widened to
// 16-bit lanes. Values are narrowed with saturation afterwards.
template <bool strong, bool chroma>
[[gnu::always_inline]] inline void filter_lines(Lines16& l, __m128i alpha, __m128i beta, __m128i on, __m128i tc0) {
    if constexpr (strong) filter_strong<chroma>(l, alpha, beta, on);
    else filter_normal<chroma>(l, beta, on, tc0);
}

inline __m128i lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

Lines16 half(const LumaEdgeLanes& v, __m128i (*take)(__m128i)) {
    return {take(v.p3), take(v.p2), take(v.p1), take(v.p0), take(v.q0), take(v.q1), take(v.q2), take(v.q3)};
}

// Each quarter's byte repeated over its lines: 4 times for luma, twice for chroma.
__m128i spread(uint32_t quarters, int lines) {
    const __m128i v = _mm_cvtsi32_si128(static_cast<int>(quarters));
    const __m128i twice = _mm_unpacklo_epi8(v, v);
    return lines == 16 ? _mm_unpacklo_epi16(twice, twice) : twice;
}

// tC0 of each quarter of an edge of bS below 4, one byte per quarter.
uint32_t tc0_quarters(const std::array<uint8_t, 4>& bs, int index_a) {
    // tC0 of bS 1, 2, 3 in bytes 1..3, looked up by each quarter's bS.
    const auto ia = static_cast<size_t>(index_a);
    const uint32_t by_strength = uint32_t{tables::tc0_table[0][ia]} << 8 | uint32_t{tables::tc0_table[1][ia]} << 16 |
                                 uint32_t{tables::tc0_table[2][ia]} << 24;
    uint32_t tc0 = 0;
    for (size_t k = 0; k < 4; ++k) tc0 |= ((by_strength >> (8 * (bs[k] & 3))) & 0xFF) << (8 * k);
    return tc0;
}

// 0xFF on the lines whose bS is not 0.
__m128i strength_mask(const std::array<uint8_t, 4>& bs, int lines) {
    uint32_t strengths;
    std::memcpy(&strengths, bs.data(), 4);
    const __m128i zero_bs = _mm_cmpeq_epi8(spread(strengths, lines), _mm_setzero_si128());
    return _mm_xor_si128(zero_bs, _mm_set1_epi8(-1));
}

EdgeParams edge_params(const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a, int lines, bool strong) {
    const uint32_t tc0 = strong ? 0 : tc0_quarters(bs, index_a);
    return {_mm_set1_epi8(static_cast<char>(alpha)), _mm_set1_epi8(static_cast<char>(beta)), strength_mask(bs, lines),
            spread(tc0, lines)};
}

// The lines that pass the filter's sample test (|p0 - q0| < alpha,
// |p1 - p0| < beta, |q1 - q0| < beta) under the mask, as 0xFF bytes; in
// bytes, so that an edge nothing would change costs neither the 16-bit
// filter nor the stores.
__m128i lines_filtered(__m128i p1, __m128i p0, __m128i q0, __m128i q1, const EdgeParams& e) {
    const auto abs_diff8 = [](__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); };
    const auto at_least = [](__m128i d, __m128i limit) { return _mm_cmpeq_epi8(_mm_max_epu8(d, limit), d); };
    const __m128i off =
        _mm_or_si128(at_least(abs_diff8(p0, q0), e.alpha),
                     _mm_or_si128(at_least(abs_diff8(p1, p0), e.beta), at_least(abs_diff8(q1, q0), e.beta)));
    return _mm_andnot_si128(off, e.mask);
}

// Vectors in a plain array (std::array would drop their alignment attribute).
struct Rows {
    __m128i v[16];
};
struct Columns {
    __m128i v[8];
};

// 16 rows of 8 bytes into 8 vectors of 16 bytes (column k of every row), and back.
Columns transpose_16x8(const Rows& rows) {
    __m128i a[8], b[8], c[4], out[8];
    for (int i = 0; i < 8; ++i) a[i] = _mm_unpacklo_epi8(rows.v[2 * i], rows.v[2 * i + 1]);
    for (int i = 0; i < 4; ++i) {
        b[2 * i] = _mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]);      // 4 rows, columns 0..3
        b[2 * i + 1] = _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]);  // 4 rows, columns 4..7
    }
    for (int half = 0; half < 2; ++half) {                // columns 0..3, then 4..7
        c[0] = _mm_unpacklo_epi32(b[half], b[2 + half]);  // rows 0..7, two columns
        c[1] = _mm_unpackhi_epi32(b[half], b[2 + half]);
        c[2] = _mm_unpacklo_epi32(b[4 + half], b[6 + half]);  // rows 8..15
        c[3] = _mm_unpackhi_epi32(b[4 + half], b[6 + half]);
        out[4 * half + 0] = _mm_unpacklo_epi64(c[0], c[2]);
        out[4 * half + 1] = _mm_unpackhi_epi64(c[0], c[2]);
        out[4 * half + 2] = _mm_unpacklo_epi64(c[1], c[3]);
        out[4 * half + 3] = _mm_unpackhi_epi64(c[1], c[3]);
    }
    return {{out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7]}};
}

Rows transpose_8x16(const Columns& cols) {
    __m128i a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm_unpacklo_epi8(cols.v[2 * i], cols.v[2 * i + 1]);      // rows 0..7, two columns
        a[2 * i + 1] = _mm_unpackhi_epi8(cols.v[2 * i], cols.v[2 * i + 1]);  // rows 8..15
    }
    for (int half = 0; half < 2; ++half) {
        b[4 * half + 0] = _mm_unpacklo_epi16(a[half], a[2 + half]);  // 4 rows, columns 0..3
        b[4 * half + 1] = _mm_unpackhi_epi16(a[half], a[2 + half]);
        b[4 * half + 2] = _mm_unpacklo_epi16(a[4 + half], a[6 + half]);  // the same rows, columns 4..7
        b[4 * half + 3] = _mm_unpackhi_epi16(a[4 + half], a[6 + half]);
    }
    Rows rows;
    for (int group = 0; group < 4; ++group) {  // rows 4g..4g+3
        const __m128i lo = b[(group / 2) * 4 + group % 2], hi = b[(group / 2) * 4 + 2 + group % 2];
        const __m128i r01 = _mm_unpacklo_epi32(lo, hi), r23 = _mm_unpackhi_epi32(lo, hi);
        rows.v[4 * group + 0] = r01;
        rows.v[4 * group + 1] = _mm_srli_si128(r01, 8);
        rows.v[4 * group + 2] = r23;
        rows.v[4 * group + 3] = _mm_srli_si128(r23, 8);
    }
    return rows;
}

// Filters the luma lines whose bytes are set in on, a half of eight only
// when one of its lines is on.
template <bool strong>
void filter_luma_lines(LumaEdgeLanes& v, const EdgeParams& e, __m128i on) {
    const int lanes = _mm_movemask_epi8(on);
    Lines16 lo = half(v, lo16), hi = half(v, hi16);
    if (lanes & 0x00FF)
        filter_lines<strong, false>(lo, lo16(e.alpha), lo16(e.beta), _mm_unpacklo_epi8(on, on), lo16(e.tc0));
    if (lanes & 0xFF00)
        filter_lines<strong, false>(hi, hi16(e.alpha), hi16(e.beta), _mm_unpackhi_epi8(on, on), hi16(e.tc0));
    v.p2 = _mm_packus_epi16(lo.p2, hi.p2);
    v.p1 = _mm_packus_epi16(lo.p1, hi.p1);
    v.p0 = _mm_packus_epi16(lo.p0, hi.p0);
    v.q0 = _mm_packus_epi16(lo.q0, hi.q0);
    v.q1 = _mm_packus_epi16(lo.q1, hi.q1);
    v.q2 = _mm_packus_epi16(lo.q2, hi.q2);
}

// Filters the lines that pass the sample test; false when none does.
bool filter_luma_lanes(LumaEdgeLanes& v, const EdgeParams& e, bool strong) {
    const __m128i on = lines_filtered(v.p1, v.p0, v.q0, v.q1, e);
    if (_mm_movemask_epi8(on) == 0) return false;
    if (strong) filter_luma_lines<true>(v, e, on);
    else filter_luma_lines<false>(v, e, on);
    return true;
}

}  // namespace
}  // namespace slx::h264::dsp

#endif

// SSE2 forms of the deblocking edge filters: the four lines of a segment in
// the four low 16-bit lanes, one register per sample position across the
// edge. Samples of up to 10 bits keep every sum of the filters inside 16 bits.

#ifdef __SSE2__

#include <emmintrin.h>

#include "hevc/decoder/filter_kernels.hpp"

namespace slx::hevc {
namespace {

// Positions p3..q3 across the edge of lines 0..3 (lanes 0..3).
struct Across {
    // Index 3 is p0 and index 4 is q0, so the edge lies between them; only the low four lanes
    // carry samples.
    __m128i v[8];
};

// Only the 64 low bits move: load4 zeroes the upper lanes and store4 writes exactly four samples.
__m128i load4(const uint16_t* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); }
void store4(uint16_t* at, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v); }

// An edge across columns: the lines are rows of 8 samples, transposed.
Across load_rows(const uint16_t* q0, ptrdiff_t pitch) {
    __m128i r[4];
    // Each line's eight samples, p3 to q3, begin four before its q0.
    for (int line = 0; line < 4; ++line)
        r[line] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q0 + line * pitch - 4));
    const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    return {{u0, _mm_unpackhi_epi64(u0, u0), u1, _mm_unpackhi_epi64(u1, u1), u2, _mm_unpackhi_epi64(u2, u2), u3,
             _mm_unpackhi_epi64(u3, u3)}};
}

// Undoes load_rows' transpose and writes all eight samples of each line back, p3 and q3 as loaded,
// since neither filter changes them.
void store_rows(uint16_t* q0, ptrdiff_t pitch, const Across& a) {
    const __m128i w0 = _mm_unpacklo_epi16(a.v[0], a.v[1]), w1 = _mm_unpacklo_epi16(a.v[2], a.v[3]);
    const __m128i w2 = _mm_unpacklo_epi16(a.v[4], a.v[5]), w3 = _mm_unpacklo_epi16(a.v[6], a.v[7]);
    const __m128i x0 = _mm_unpacklo_epi32(w0, w1), x1 = _mm_unpackhi_epi32(w0, w1);
    const __m128i x2 = _mm_unpacklo_epi32(w2, w3), x3 = _mm_unpackhi_epi32(w2, w3);
    const __m128i lines[4] = {_mm_unpacklo_epi64(x0, x2), _mm_unpackhi_epi64(x0, x2), _mm_unpacklo_epi64(x1, x3),
                              _mm_unpackhi_epi64(x1, x3)};
    for (int line = 0; line < 4; ++line)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q0 + line * pitch - 4), lines[line]);
}

__m128i clamp(__m128i v, __m128i low, __m128i high) { return _mm_min_epi16(_mm_max_epi16(v, low), high); }
__m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
__m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// (sum + round) >> shift, the shift arithmetic as the scalar form's.
__m128i rounded(__m128i sum, int round, int shift) {
    // With round 8 and shift 4, a sum of -9 gives -1, as a signed >> does, not 0.
    return _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(static_cast<int16_t>(round))), shift);
}

// The strong filter's three samples of one side: n0..n3 from the edge out
// on this side, f0 and f1 the first two across it.
void strong_side(__m128i* n0_out, __m128i* n1_out, __m128i* n2_out, __m128i n3, __m128i n2, __m128i n1, __m128i n0,
                 __m128i f0, __m128i f1, __m128i tc2) {
    // Each strong-filtered sample stays within twice tc of its unfiltered value.
    const auto near = [&](__m128i original, __m128i value) {
        return clamp(value, _mm_sub_epi16(original, tc2), _mm_add_epi16(original, tc2));
    };
    // With inner = n1 + n0 + f0, n0 becomes (n2 + 2n1 + 2n0 + 2f0 + f1 + 4) >> 3, n1 becomes (n2 +
    // n1 + n0 + f0 + 2) >> 2 and n2 becomes (2n3 + 3n2 + n1 + n0 + f0 + 4) >> 3; with n all 100
    // and f all 120, n0's sum is 864, which gives 108 before the clamp.
    const __m128i inner = _mm_add_epi16(_mm_add_epi16(n1, n0), f0);
    *n0_out = near(n0, rounded(_mm_add_epi16(_mm_add_epi16(n2, _mm_add_epi16(inner, inner)), f1), 4, 3));
    *n1_out = near(n1, rounded(_mm_add_epi16(n2, inner), 2, 2));
    const __m128i n2x3 = _mm_add_epi16(_mm_add_epi16(n2, n2), n2);
    *n2_out = near(n2, rounded(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(n3, n3), n2x3), inner), 4, 3));
}

void strong(Across& a, int tc, bool keep_p, bool keep_q) {
    // The p side overwrites v[1..3], which the q side reads as its f0 and f1, so both sides read
    // from this unfiltered copy.
    const Across in = a;
    const __m128i tc2 = _mm_set1_epi16(static_cast<int16_t>(2 * tc));
    if (!keep_p) strong_side(&a.v[3], &a.v[2], &a.v[1], in.v[0], in.v[1], in.v[2], in.v[3], in.v[4], in.v[5], tc2);
    if (!keep_q) strong_side(&a.v[4], &a.v[5], &a.v[6], in.v[7], in.v[6], in.v[5], in.v[4], in.v[3], in.v[2], tc2);
}

// The normal filter's samples of one side, moved by `change` (the delta
// towards the other side) in the lines `filtered` picks.
struct NormalSide {
    // filtered masks the lines to change, half (tc >> 1) bounds the second sample's step, and top
    // is the largest sample value.
    __m128i filtered, half, top;

    void apply(__m128i* n0_out, __m128i* n1_out, __m128i n2, __m128i n1, __m128i n0, __m128i change,
               bool second) const {
        const __m128i zero = _mm_setzero_si128();
        *n0_out = select(filtered, clamp(_mm_add_epi16(n0, change), zero, top), n0);
        if (!second) return;
        // The second sample moves by (((n2 + n0 + 1) >> 1) - n1 + change) >> 1, kept within ±half.
        const __m128i mean = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(n2, n0), _mm_set1_epi16(1)), 1);
        const __m128i step =
            clamp(_mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(mean, n1), change), 1), _mm_sub_epi16(zero, half), half);
        *n1_out = select(filtered, clamp(_mm_add_epi16(n1, step), zero, top), n1);
    }
};

void normal(Across& a, int tc, const LumaEdge& edge, bool keep_p, bool keep_q, int max) {
    const __m128i p2 = a.v[1], p1 = a.v[2], p0 = a.v[3], q0 = a.v[4], q1 = a.v[5], q2 = a.v[6];
    const __m128i zero = _mm_setzero_si128();
    const __m128i tcv = _mm_set1_epi16(static_cast<int16_t>(tc)), minus_tc = _mm_sub_epi16(zero, tcv);
    const __m128i d0 = _mm_sub_epi16(q0, p0), d1 = _mm_sub_epi16(q1, p1);
    const __m128i nine = _mm_add_epi16(_mm_slli_epi16(d0, 3), d0), three = _mm_add_epi16(_mm_add_epi16(d1, d1), d1);
    // delta is (9(q0 - p0) - 3(q1 - p1) + 8) >> 4 clipped to ±tc: with a flat side of 80 meeting a
    // flat side of 88, raw is 3, below 10tc at tc 2, and the clip to 2 makes p0 82 and q0 86.
    const __m128i raw = rounded(_mm_sub_epi16(nine, three), 8, 4);
    const __m128i delta = clamp(raw, minus_tc, tcv);
    // Lines whose step is too large to be a blocking artefact stay as they are.
    const NormalSide side{_mm_cmplt_epi16(abs16(raw), _mm_set1_epi16(static_cast<int16_t>(tc * 10))),
                          _mm_set1_epi16(static_cast<int16_t>(tc >> 1)), _mm_set1_epi16(static_cast<int16_t>(max))};
    if (!keep_p) side.apply(&a.v[3], &a.v[2], p2, p1, p0, delta, edge.second_p);
    // The q side moves the opposite way, so it gets -delta.
    if (!keep_q) side.apply(&a.v[4], &a.v[5], q2, q1, q0, _mm_sub_epi16(zero, delta), edge.second_q);
}

// The decisions of lines 0 and 3 (lanes 0 and 3), as decide_luma_edge takes them.
LumaEdge decide(const Across& a, int beta, int tc) {
    const __m128i p3 = a.v[0], p2 = a.v[1], p1 = a.v[2], p0 = a.v[3], q0 = a.v[4], q1 = a.v[5], q2 = a.v[6],
                  q3 = a.v[7];
    // These hold each side's second difference, |p2 - 2p1 + p0|; only lanes 0 and 3 feed the
    // decisions.
    const __m128i dp = abs16(_mm_add_epi16(_mm_sub_epi16(p2, _mm_add_epi16(p1, p1)), p0));
    const __m128i dq = abs16(_mm_add_epi16(_mm_sub_epi16(q2, _mm_add_epi16(q1, q1)), q0));
    const int dp0 = _mm_extract_epi16(dp, 0), dp3 = _mm_extract_epi16(dp, 3);
    const int dq0 = _mm_extract_epi16(dq, 0), dq3 = _mm_extract_epi16(dq, 3);
    // A busy edge, whose four measures sum to beta or more, gets a value-initialised LumaEdge and
    // is left alone.
    if (dp0 + dq0 + dp3 + dq3 >= beta) return {};
    const __m128i dpq = _mm_add_epi16(dp, dq);
    const auto below = [](__m128i v, int limit) {
        return _mm_cmplt_epi16(v, _mm_set1_epi16(static_cast<int16_t>(limit)));
    };
    const __m128i flat = _mm_add_epi16(abs16(_mm_sub_epi16(p3, p0)), abs16(_mm_sub_epi16(q0, q3)));
    // A line passes when 2(dp + dq) < beta >> 2, |p3 - p0| + |q0 - q3| < beta >> 3 and |p0 - q0| <
    // (5tc + 1) >> 1.
    const __m128i strong_lines =
        _mm_and_si128(_mm_and_si128(below(_mm_add_epi16(dpq, dpq), beta >> 2), below(flat, beta >> 3)),
                      below(abs16(_mm_sub_epi16(p0, q0)), (5 * tc + 1) >> 1));
    // The bytes of lanes 0 and 3.
    constexpr int lines_0_and_3 = 0xc3;
    // movemask gives two bits per 16-bit lane, bits 0 and 1 for lane 0 and bits 6 and 7 for lane
    // 3; the strong filter needs both lines to pass.
    const bool strong = (_mm_movemask_epi8(strong_lines) & lines_0_and_3) == lines_0_and_3;
    // For beta 64 the threshold is (64 + 32) >> 3 = 12; a side below it also has its second sample
    // filtered.
    const int side_threshold = (beta + (beta >> 1)) >> 3;
    return {strong ? LumaEdge::Filter::Strong : LumaEdge::Filter::Normal, dp0 + dp3 < side_threshold,
            dq0 + dq3 < side_threshold};
}

}  // namespace

// step runs across the edge and pitch runs between its four lines; only step 1 (lines are rows,
// transposed) or pitch 1 (each position is four adjacent samples) fit the lanes, and any other
// pair takes the scalar filter.
void deblock_luma_sse2(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int beta, int tc, bool keep_p, bool keep_q,
                       unsigned bit_depth) {
    if (step != 1 && pitch != 1) return deblock_luma_scalar(q0, step, pitch, beta, tc, keep_p, keep_q, bit_depth);
    Across a;
    if (step == 1) {
        a = load_rows(q0, pitch);
    } else {
        for (int k = 0; k < 8; ++k) a.v[k] = load4(q0 + (k - 4) * step);
    }
    const LumaEdge edge = decide(a, beta, tc);
    if (edge.filter == LumaEdge::Filter::None) return;
    if (edge.filter == LumaEdge::Filter::Strong) strong(a, tc, keep_p, keep_q);
    else normal(a, tc, edge, keep_p, keep_q, (1 << bit_depth) - 1);
    if (step == 1) {
        store_rows(q0, pitch, a);
    } else {
        // Only p2..q2 are written back, since p3 and q3 never change.
        for (int k = 1; k < 7; ++k) store4(q0 + (k - 4) * step, a.v[k]);
    }
}

void deblock_chroma_sse2(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int tc, bool keep_p, bool keep_q,
                         unsigned bit_depth) {
    if (step != 1 && pitch != 1) return deblock_chroma_scalar(q0, step, pitch, tc, keep_p, keep_q, bit_depth);
    // Positions p1, p0, q0, q1 of the four lines.
    __m128i p1, p0, q0v, q1;
    if (step == 1) {
        // Loads p1, p0, q0 and q1 of each line, then transposes them so that each register holds
        // one position of the four lines.
        const __m128i t0 = _mm_unpacklo_epi16(load4(q0 - 2), load4(q0 + pitch - 2));
        const __m128i t1 = _mm_unpacklo_epi16(load4(q0 + 2 * pitch - 2), load4(q0 + 3 * pitch - 2));
        const __m128i u0 = _mm_unpacklo_epi32(t0, t1), u1 = _mm_unpackhi_epi32(t0, t1);
        p1 = u0, p0 = _mm_unpackhi_epi64(u0, u0), q0v = u1, q1 = _mm_unpackhi_epi64(u1, u1);
    } else {
        p1 = load4(q0 - 2 * step), p0 = load4(q0 - step), q0v = load4(q0), q1 = load4(q0 + step);
    }
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    const __m128i tcv = _mm_set1_epi16(static_cast<int16_t>(tc));
    // delta is ((4(q0 - p0) + p1 - q1 + 4) >> 3) kept within ±tc, and only p0 and q0 change.
    const __m128i delta =
        clamp(rounded(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0v, p0), 2), _mm_sub_epi16(p1, q1)), 4, 3),
              _mm_sub_epi16(zero, tcv), tcv);
    if (!keep_p) p0 = clamp(_mm_add_epi16(p0, delta), zero, top);
    if (!keep_q) q0v = clamp(_mm_sub_epi16(q0v, delta), zero, top);
    // Undoes the transpose, writing p1 and q1 back unchanged beside the filtered samples.
    if (step == 1) {
        const __m128i w0 = _mm_unpacklo_epi16(p1, p0), w1 = _mm_unpacklo_epi16(q0v, q1);
        const __m128i x0 = _mm_unpacklo_epi32(w0, w1), x1 = _mm_unpackhi_epi32(w0, w1);
        store4(q0 - 2, x0);
        store4(q0 + pitch - 2, _mm_unpackhi_epi64(x0, x0));
        store4(q0 + 2 * pitch - 2, x1);
        store4(q0 + 3 * pitch - 2, _mm_unpackhi_epi64(x1, x1));
    } else {
        store4(q0 - step, p0);
        store4(q0, q0v);
    }
}

}  // namespace slx::hevc

#endif

// The edge kernels of the deblocking filter on 128-bit vectors with one byte
// per line: one 16-line luma edge or one 8-line chroma edge per call.

#include "h264/dsp/deblock_lanes_impl.hpp"
#include "h264/dsp/kernels_impl.hpp"
#include "h264/dsp/sse2_memory_impl.hpp"

#ifdef __SSE2__
#include <emmintrin.h>

#include <cstring>
#include <optional>

namespace slx::h264::dsp {

namespace {

// p1, p0, q0 and q1 of a chroma edge, one byte per line (8 or 16 lines).
struct ChromaLines {
    __m128i p1, p0, q0, q1;
};

// The 8 lines of a chroma edge into the low halves.
ChromaLines load_chroma(const uint8_t* edge, size_t across, size_t along) {
    if (across != 1) {
        const ptrdiff_t step = static_cast<ptrdiff_t>(across);
        return {load8(edge - 2 * step), load8(edge - step), load8(edge), load8(edge + step)};
    }
    // p1 p0 q0 q1 of the 8 rows (4 bytes each), transposed.
    __m128i r[8];
    for (size_t i = 0; i < 8; ++i) r[i] = load4(edge - 2 + i * along);
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i top = _mm_unpacklo_epi16(a0, a1), bottom = _mm_unpacklo_epi16(a2, a3);
    const __m128i first = _mm_unpacklo_epi32(top, bottom), second = _mm_unpackhi_epi32(top, bottom);
    return {first, _mm_srli_si128(first, 8), second, _mm_srli_si128(second, 8)};
}

// Stores p0 and q0 of the low 8 lines (p1 and q1 never change).
void store_chroma(uint8_t* edge, size_t across, size_t along, const ChromaLines& l) {
    if (across != 1) {
        store8(edge - across, l.p0);
        store8(edge, l.q0);
        return;
    }
    // Two bytes per row.
    const __m128i pairs = _mm_unpacklo_epi8(l.p0, l.q0);
    alignas(16) uint16_t rows[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(rows), pairs);
    for (size_t i = 0; i < 8; ++i) std::memcpy(edge - 1 + i * along, &rows[i], 2);
}

// Filters the chroma lines whose bytes are set in on (up to 16): the low
// eight and the high eight in turn, each only when one of its lines is on.
template <bool strong>
ChromaLines filter_chroma_lines(const ChromaLines& in, const EdgeParams& e, __m128i on) {
    const int lanes = _mm_movemask_epi8(on);
    const __m128i zero = _mm_setzero_si128();
    ChromaLines out = in;
    if (lanes & 0x00FF) {
        Lines16 lo{zero, zero, lo16(in.p1), lo16(in.p0), lo16(in.q0), lo16(in.q1), zero, zero};
        filter_lines<strong, true>(lo, lo16(e.alpha), lo16(e.beta), _mm_unpacklo_epi8(on, on), lo16(e.tc0));
        out.p0 = _mm_packus_epi16(lo.p0, hi16(in.p0));
        out.q0 = _mm_packus_epi16(lo.q0, hi16(in.q0));
    }
    if (lanes & 0xFF00) {
        Lines16 hi{zero, zero, hi16(in.p1), hi16(in.p0), hi16(in.q0), hi16(in.q1), zero, zero};
        filter_lines<strong, true>(hi, hi16(e.alpha), hi16(e.beta), _mm_unpackhi_epi8(on, on), hi16(e.tc0));
        out.p0 = _mm_packus_epi16(lo16(out.p0), hi.p0);
        out.q0 = _mm_packus_epi16(lo16(out.q0), hi.q0);
    }
    return out;
}

// The chroma counterpart: the filtered lines, or nothing when none passes.
std::optional<ChromaLines> filter_chroma_lanes(const ChromaLines& l, const EdgeParams& e, bool strong, int& lanes) {
    const __m128i on = lines_filtered(l.p1, l.p0, l.q0, l.q1, e);
    lanes = _mm_movemask_epi8(on);
    if (lanes == 0) return std::nullopt;
    return strong ? filter_chroma_lines<true>(l, e, on) : filter_chroma_lines<false>(l, e, on);
}

}  // namespace

void filter_luma_edge_sse2(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                           const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a) {
    if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) return;
    const bool strong = bs[0] == 4;
    const EdgeParams e = edge_params(bs, alpha, beta, index_a, 16, strong);
    uint8_t* q0 = plane.data() + offset;
    if (across != 1) {
        const auto row = [&](ptrdiff_t k) { return q0 + k * static_cast<ptrdiff_t>(across); };
        LumaEdgeLanes v{load16(row(-4)), load16(row(-3)), load16(row(-2)), load16(row(-1)),
                        load16(row(0)),  load16(row(1)),  load16(row(2)),  load16(row(3))};
        if (!filter_luma_lanes(v, e, strong)) return;
        store16(row(-3), v.p2);
        store16(row(-2), v.p1);
        store16(row(-1), v.p0);
        store16(row(0), v.q0);
        store16(row(1), v.q1);
        store16(row(2), v.q2);
        return;
    }
    // A vertical edge: 8 bytes from p3 of each of the 16 rows, transposed into
    // lanes and back. p3 and q3 are written back unchanged.
    Rows rows;
    for (size_t i = 0; i < 16; ++i) rows.v[i] = load8(q0 - 4 + i * along);
    const Columns c = transpose_16x8(rows);
    LumaEdgeLanes v{c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.v[6], c.v[7]};
    if (!filter_luma_lanes(v, e, strong)) return;
    rows = transpose_8x16({{v.p3, v.p2, v.p1, v.p0, v.q0, v.q1, v.q2, v.q3}});
    for (size_t i = 0; i < 16; ++i) store8(q0 - 4 + i * along, rows.v[i]);
}

void filter_luma_vertical_edges_sse2(std::span<uint8_t> plane, size_t offset, size_t stride,
                                     const std::array<std::array<uint8_t, 4>, 4>& bs,
                                     const std::array<EdgeThresholds, 2>& thresholds) {
    filter_vertical_edges_one_by_one(filter_luma_edge_sse2, plane, offset, stride, bs, thresholds);
}

void filter_chroma_edge_sse2(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                             const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a) {
    if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) return;
    const bool strong = bs[0] == 4;
    const EdgeParams e = edge_params(bs, alpha, beta, index_a, 8, strong);
    uint8_t* edge = plane.data() + offset;
    const ChromaLines l = load_chroma(edge, across, along);
    int lanes;
    const auto out = filter_chroma_lanes(l, e, strong, lanes);
    if (out) store_chroma(edge, across, along, *out);
}

void filter_chroma_edges_sse2(std::span<uint8_t> cb, std::span<uint8_t> cr, size_t offset, size_t across, size_t along,
                              const std::array<uint8_t, 4>& bs, const std::array<EdgeThresholds, 2>& thresholds) {
    if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) return;
    const bool strong = bs[0] == 4;
    // Cb's lines in the low eight lanes, Cr's in the high eight.
    // The planes share the bS and, mostly, the thresholds' index.
    const auto& [tb, tr] = thresholds;
    const uint32_t tc0_b = strong ? 0 : tc0_quarters(bs, tb.index_a);
    const uint32_t tc0_r = strong || tr.index_a == tb.index_a ? tc0_b : tc0_quarters(bs, tr.index_a);
    const auto pair = [](int b, int r) {
        return _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(b)), _mm_set1_epi8(static_cast<char>(r)));
    };
    const __m128i mask = strength_mask(bs, 8);
    const EdgeParams e{pair(tb.alpha, tr.alpha), pair(tb.beta, tr.beta), _mm_unpacklo_epi64(mask, mask),
                       _mm_unpacklo_epi64(spread(tc0_b, 8), spread(tc0_r, 8))};
    uint8_t* cb_edge = cb.data() + offset;
    uint8_t* cr_edge = cr.data() + offset;
    const ChromaLines lb = load_chroma(cb_edge, across, along), lr = load_chroma(cr_edge, across, along);
    const ChromaLines l{_mm_unpacklo_epi64(lb.p1, lr.p1), _mm_unpacklo_epi64(lb.p0, lr.p0),
                        _mm_unpacklo_epi64(lb.q0, lr.q0), _mm_unpacklo_epi64(lb.q1, lr.q1)};
    int lanes;
    const auto out = filter_chroma_lanes(l, e, strong, lanes);
    if (!out) return;
    if (lanes & 0x00FF) store_chroma(cb_edge, across, along, *out);
    if (lanes & 0xFF00)
        store_chroma(cr_edge, across, along,
                     {out->p1, _mm_srli_si128(out->p0, 8), _mm_srli_si128(out->q0, 8), out->q1});
}

}  // namespace slx::h264::dsp

#endif

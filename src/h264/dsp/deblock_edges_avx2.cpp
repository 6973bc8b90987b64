// The vertical luma edges of a macroblock compiled for AVX2: the
// macroblock's 16 rows go into columns in one transposition of 256-bit
// registers, the edges are filtered one after the other on the columns, and
// one transposition takes them back, where the SSE2 form transposes each edge
// on its own. The code after SLX_BEGIN_AVX2 is compiled for AVX2; the kernel
// table runs it only where the processor has AVX2.

#include "h264/dsp/kernels_impl.hpp"
#include "h264/dsp/sse2_memory_impl.hpp"
#include "h264/tables.hpp"

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
#include <immintrin.h>

// Before the AVX2 region: the shared loads and stores stay SSE2 code.
SLX_BEGIN_AVX2

#include "h264/dsp/deblock_lanes_impl.hpp"

namespace slx::h264::dsp {

namespace {

// One round of interleaving vector i with vector i + 4, in each 128-bit
// half: it rotates the 7 bits of (vector, byte) left by one.
void interleave(__m256i (&v)[8]) {
    __m256i t[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi8(v[i], v[i + 4]);
        t[2 * i + 1] = _mm256_unpackhi_epi8(v[i], v[i + 4]);
    }
    for (int i = 0; i < 8; ++i) v[i] = t[i];
}

// Rows i and i + 8 in the halves of vector i; after three rounds vector k
// holds columns 2k and 2k + 1 by half rows, which one qword swap puts whole
// into its halves.
void rows_to_columns(const uint8_t* top_left, size_t stride, __m128i (&columns)[16]) {
    __m256i v[8];
    for (size_t i = 0; i < 8; ++i)
        v[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(load16(top_left + i * stride)),
                                       load16(top_left + (i + 8) * stride), 1);
    for (int round = 0; round < 3; ++round) interleave(v);
    for (size_t k = 0; k < 8; ++k) {
        const __m256i whole = _mm256_permute4x64_epi64(v[k], _MM_SHUFFLE(3, 1, 2, 0));
        columns[2 * k] = _mm256_castsi256_si128(whole);
        columns[2 * k + 1] = _mm256_extracti128_si256(whole, 1);
    }
}

// The way back: the qword swap undoes itself, four more rounds make seven.
void columns_to_rows(const __m128i (&columns)[16], uint8_t* top_left, size_t stride) {
    __m256i v[8];
    for (size_t k = 0; k < 8; ++k)
        v[k] = _mm256_permute4x64_epi64(
            _mm256_inserti128_si256(_mm256_castsi128_si256(columns[2 * k]), columns[2 * k + 1], 1),
            _MM_SHUFFLE(3, 1, 2, 0));
    for (int round = 0; round < 4; ++round) interleave(v);
    for (size_t i = 0; i < 8; ++i) {
        store16(top_left + i * stride, _mm256_castsi256_si128(v[i]));
        store16(top_left + (i + 8) * stride, _mm256_extracti128_si256(v[i], 1));
    }
}

bool nonzero(const std::array<uint8_t, 4>& bs) { return (bs[0] | bs[1] | bs[2] | bs[3]) != 0; }

}  // namespace

void filter_luma_vertical_edges_avx2(std::span<uint8_t> plane, size_t offset, size_t stride,
                                     const std::array<std::array<uint8_t, 4>, 4>& bs,
                                     const std::array<EdgeThresholds, 2>& thresholds) {
    const unsigned todo = (nonzero(bs[0]) ? 1u : 0u) | (nonzero(bs[1]) ? 2u : 0u) | (nonzero(bs[2]) ? 4u : 0u) |
                          (nonzero(bs[3]) ? 8u : 0u);
    if ((todo & (todo - 1)) == 0) {
        // One edge or none: a transposition of its own costs less.
        filter_vertical_edges_one_by_one(filter_luma_edge_sse2, plane, offset, stride, bs, thresholds);
        return;
    }
    uint8_t* top_left = plane.data() + offset;
    __m128i c[16];
    rows_to_columns(top_left, stride, c);
    bool changed = false;
    if (todo & 1) {
        // The left neighbour's last four columns, from 8 bytes of each row.
        Rows rows;
        for (size_t i = 0; i < 16; ++i) rows.v[i] = load8(top_left - 8 + i * stride);
        Columns left = transpose_16x8(rows);
        const bool strong = bs[0][0] == 4;
        const EdgeThresholds& t = thresholds[0];
        LumaEdgeLanes v{left.v[4], left.v[5], left.v[6], left.v[7], c[0], c[1], c[2], c[3]};
        if (filter_luma_lanes(v, edge_params(bs[0], t.alpha, t.beta, t.index_a, 16, strong), strong)) {
            left.v[5] = v.p2;
            left.v[6] = v.p1;
            left.v[7] = v.p0;
            c[0] = v.q0;
            c[1] = v.q1;
            c[2] = v.q2;
            rows = transpose_8x16(left);
            for (size_t i = 0; i < 16; ++i) store8(top_left - 8 + i * stride, rows.v[i]);
            changed = true;
        }
    }
    const EdgeThresholds& t = thresholds[1];
    for (size_t e = 1; e < 4; ++e) {
        if (!(todo & (1u << e))) continue;
        const bool strong = bs[e][0] == 4;
        __m128i* p = c + 4 * e - 4;  // p3 of the edge
        LumaEdgeLanes v{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
        if (!filter_luma_lanes(v, edge_params(bs[e], t.alpha, t.beta, t.index_a, 16, strong), strong)) continue;
        p[1] = v.p2;
        p[2] = v.p1;
        p[3] = v.p0;
        p[4] = v.q0;
        p[5] = v.q1;
        p[6] = v.q2;
        changed = true;
    }
    if (changed) columns_to_rows(c, top_left, stride);
}

}  // namespace slx::h264::dsp

SLX_END_AVX2

#endif

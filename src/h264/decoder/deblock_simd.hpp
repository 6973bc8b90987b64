#pragma once

// The edge kernels of the deblocking filter (clause 8.7.2): one 16-line luma
// edge or one 8-line chroma edge per call, on 128-bit vectors with one byte
// per line. The scalar twins filter line by line and stay for the tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace slx::h264::deblock_simd {

#ifdef __SSE2__
// Per line: alpha and beta, the filter mask (0xFF where the line's bS is not
// 0) and tC0 (0 for bS 0 and 4).
struct EdgeParams {
    __m128i alpha, beta, mask, tc0;
};
// The samples across a luma edge, one byte per line.
struct LumaEdgeLanes {
    __m128i p3, p2, p1, p0, q0, q1, q2, q3;
};
// Filters the 16 lines in place; strong is the bS 4 filter.
void filter_core_sse2(LumaEdgeLanes& lanes, const EdgeParams& params, bool strong);
#endif

// offset: the first q0 sample; across: 1 for a vertical edge, the stride for
// a horizontal one; along: the other. bs[k] covers a quarter of the edge.
void filter_luma_edge(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                      const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
void filter_chroma_edge(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                        const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
void filter_luma_edge_scalar(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                             const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
void filter_chroma_edge_scalar(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                               const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
// Rows r..r+7 of the plane, 8 samples each from column c.
std::array<std::array<uint8_t, 8>, 8> gather_rows(std::span<const uint8_t> plane, size_t r, size_t c, size_t stride);

}  // namespace slx::h264::deblock_simd

#pragma once

// The edge kernels of the deblocking filter (clause 8.7.2): one 16-line luma
// edge or one 8-line chroma edge per call. Written as scalar code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace slx::h264::deblock_simd {

// offset: the first q0 sample; across: 1 for a vertical edge, the stride for
// a horizontal one; along: the other. bs[k] covers a quarter of the edge.
void filter_luma_edge(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                      const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
void filter_chroma_edge(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                        const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
// Rows r..r+7 of the plane, 8 samples each from column c.
std::array<std::array<uint8_t, 8>, 8> gather_rows(std::span<const uint8_t> plane, size_t r, size_t c, size_t stride);

}  // namespace slx::h264::deblock_simd

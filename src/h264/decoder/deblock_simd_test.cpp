// The vector edge kernels against their scalar twins: every bS pattern,
// random thresholds, smooth and extreme samples, edges on the plane's
// borders. Planes are exactly 16W x 16H (8W x 8H for chroma), so the
// sanitizer sees any access past them.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "h264/decoder/deblock_simd.hpp"
#include "h264/tables.hpp"

namespace slx::h264 {
namespace {

constexpr int kCases = 100'000;

// bS patterns: index 0 is 4 on every quarter, the others every mix of 0..3.
std::array<uint8_t, 4> pattern(int k) {
    const int n = k % 257;
    if (n == 0) return {4, 4, 4, 4};
    const int m = n - 1;
    return {static_cast<uint8_t>(m & 3), static_cast<uint8_t>((m >> 2) & 3), static_cast<uint8_t>((m >> 4) & 3),
            static_cast<uint8_t>((m >> 6) & 3)};
}

// Samples near one level with small steps, so that many lines pass the
// thresholds; a quarter of the planes are only 0 and 255 or close to them.
std::vector<uint8_t> plane_samples(size_t size, std::mt19937& random) {
    std::vector<uint8_t> p(size);
    const int kind = static_cast<int>(random() % 4);
    const int level = kind == 1 ? 2 : kind == 2 ? 253 : static_cast<int>(random() % 256);
    const int spread = 1 + static_cast<int>(random() % 24);
    for (uint8_t& s : p) {
        if (kind == 3) s = (random() & 1) ? 255 : 0;
        else s = static_cast<uint8_t>(std::clamp(level + static_cast<int>(random() % (2 * spread + 1)) - spread, 0, 255));
    }
    return p;
}

using EdgeKernel = void (*)(std::span<uint8_t>, size_t, size_t, size_t, const std::array<uint8_t, 4>&, int, int, int);

void run_twins(EdgeKernel vector, EdgeKernel scalar, int mb_size, int edge_step, unsigned seed) {
    std::mt19937 random(seed);
    const int line_count = mb_size;  // 16 luma lines, 8 chroma lines
    for (int k = 0; k < kCases; ++k) {
        const size_t width = static_cast<size_t>(mb_size) * (1 + random() % 3);
        const size_t height = static_cast<size_t>(mb_size) * (1 + random() % 3);
        auto a = plane_samples(width * height, random);
        auto b = a;
        const bool vertical = random() % 2;
        // An edge at a multiple of edge_step, never on the picture's own border.
        const size_t extent = vertical ? width : height, other = vertical ? height : width;
        const size_t edges = extent / static_cast<size_t>(edge_step) - 1;
        const size_t at = static_cast<size_t>(edge_step) * (1 + random() % edges);
        const size_t start = static_cast<size_t>(line_count) * (random() % (other / static_cast<size_t>(line_count)));
        const size_t offset = vertical ? start * width + at : at * width + start;
        const size_t across = vertical ? 1 : width, along = vertical ? width : 1;
        const int index_a = static_cast<int>(random() % 52), index_b = static_cast<int>(random() % 52);
        const auto bs = pattern(k);
        vector(a, offset, across, along, bs, tables::kAlpha[index_a], tables::kBeta[index_b], index_a);
        scalar(b, offset, across, along, bs, tables::kAlpha[index_a], tables::kBeta[index_b], index_a);
        ASSERT_EQ(a, b) << "case " << k << (vertical ? " vertical" : " horizontal") << " edge at " << at << " from "
                        << start << " in " << width << "x" << height << " bS " << int{bs[0]} << int{bs[1]} << int{bs[2]}
                        << int{bs[3]} << " indexA " << index_a << " indexB " << index_b;
    }
}

TEST(DeblockTwins, LumaEdges) {
    run_twins(deblock_simd::filter_luma_edge, deblock_simd::filter_luma_edge_scalar, 16, 4, 211);
}

TEST(DeblockTwins, ChromaEdges) {
    run_twins(deblock_simd::filter_chroma_edge, deblock_simd::filter_chroma_edge_scalar, 8, 4, 212);
}

}  // namespace
}  // namespace slx::h264

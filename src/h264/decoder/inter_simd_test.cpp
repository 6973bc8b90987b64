// The vector inter kernels against their scalar twins on seeded random
// cases: the same bytes, and nothing written outside the block. Planes are
// allocated at exactly their size, so the sanitizer sees any read past them.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "h264/decoder/inter.hpp"
#include "h264/decoder/inter_simd.hpp"

namespace slx::h264 {
namespace {

// Each case draws its plane, position, fraction and block from the seeded generator, so a failing
// case number reproduces.
constexpr int kCases = 100'000;

// Random samples, or only the extremes 0 and 255, which drive the filter
// sums furthest.
void fill(std::vector<uint8_t>& bytes, std::mt19937& random) {
    // One buffer in four gets only 0 and 255.
    const bool extremes = random() % 4 == 0;
    for (uint8_t& b : bytes) b = extremes ? ((random() & 1) ? 255 : 0) : static_cast<uint8_t>(random());
}

// The stride equals the width, so the plane has nothing past its last sample.
struct Plane {
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    RefPlane ref() const { return {bytes.data(), static_cast<size_t>(width), width, height}; }
};

// Planes are 1 to 4 units wide and 1 to 3 high, e.g. unit 16 gives 16 to 64 by 16 to 48.
Plane random_plane(std::mt19937& random, int unit) {
    Plane p;
    p.width = unit * (1 + static_cast<int>(random() % 4));
    p.height = unit * (1 + static_cast<int>(random() % 3));
    p.bytes.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    fill(p.bytes, random);
    return p;
}

// A coordinate inside, near an edge, or far outside a plane of the given size.
int position(std::mt19937& random, int size) {
    // One case in eight each lands 1000 or more before the plane or past its end, one near the
    // origin (-3 to 2), and one around the far edge (size - 20 to size + 3). The rest fall from
    // -12 to size + 11.
    switch (random() % 8) {
        case 0: return -1000 - static_cast<int>(random() % 100000);
        case 1: return size + 1000 + static_cast<int>(random() % 100000);
        case 2: return static_cast<int>(random() % 6) - 3;
        case 3: return size - 20 + static_cast<int>(random() % 24);
        default: return static_cast<int>(random() % static_cast<unsigned>(size + 24)) - 12;
    }
}

using Kernel = void (*)(const RefPlane&, int, int, int, int, int, int, uint8_t*, size_t);

// Runs both kernels into copies of one destination and compares every byte,
// the ones around the block included.
void compare(Kernel vector, Kernel scalar, const Plane& plane, int x, int y, int fx, int fy, int w, int h,
             std::mt19937& random, int k) {
    // 24 x 17 bytes hold any block up to 16 x 16 with a margin right and below. The random fill
    // makes any byte a kernel wrongly writes differ between the copies.
    constexpr size_t kStride = 24;
    std::vector<uint8_t> a(kStride * 17), b;
    fill(a, random);
    b = a;
    vector(plane.ref(), x, y, fx, fy, w, h, a.data(), kStride);
    scalar(plane.ref(), x, y, fx, fy, w, h, b.data(), kStride);
    ASSERT_EQ(a, b) << "case " << k << ": " << plane.width << "x" << plane.height << " at " << x << "," << y << " fraction "
                    << fx << "," << fy << " block " << w << "x" << h;
}

TEST(InterTwins, LumaQuarterSamples) {
    std::mt19937 random(209);
    const int sizes[] = {4, 8, 16};
    for (int k = 0; k < kCases; ++k) {
        const Plane plane = random_plane(random, 16);
        // Width and height are drawn apart, so 4 x 16 and 16 x 4 occur too.
        const int w = sizes[random() % 3], h = sizes[random() % 3];
        compare(inter_simd::luma_qpel_sse2, inter::luma_qpel_scalar, plane, position(random, plane.width),
                position(random, plane.height), static_cast<int>(random() % 4), static_cast<int>(random() % 4), w, h,
                random, k);
    }
}

TEST(InterTwins, ChromaEighthSamples) {
    std::mt19937 random(210);
    for (int k = 0; k < kCases; ++k) {
        const Plane plane = random_plane(random, 8);
        // Widths 2 to 16 include the ones chroma_sse2 hands to the scalar kernel.
        const int w = 2 + static_cast<int>(random() % 15), h = 1 + static_cast<int>(random() % 16);
        compare(inter_simd::chroma_sse2, inter::mc_chroma_scalar, plane, position(random, plane.width),
                position(random, plane.height), static_cast<int>(random() % 8), static_cast<int>(random() % 8), w, h,
                random, k);
    }
}

PredWeights random_weights(std::mt19937& random, int log_wd) {
    PredWeights p;
    p.log_wd = log_wd;
    // Weight runs from -128 to 128 and offset from -128 to 127; one draw in eight is pushed to an
    // end of its range.
    p.weight = static_cast<int>(random() % 257) - 128;
    p.offset = static_cast<int>(random() % 256) - 128;
    if (random() % 8 == 0) p.weight = random() % 2 ? 128 : -128;
    if (random() % 8 == 0) p.offset = random() % 2 ? 127 : -128;
    return p;
}

TEST(InterTwins, AverageAndWeightedPredictions) {
    std::mt19937 random(210);
    const int widths[] = {2, 4, 8, 16};
    for (int k = 0; k < kCases; ++k) {
        const int w = widths[random() % 4], h = 1 + static_cast<int>(random() % 16);
        const size_t src_stride = 16;
        // The last row ends at exactly w bytes, so reading past the block leaves the allocation.
        std::vector<uint8_t> p0(src_stride * static_cast<size_t>(h - 1) + static_cast<size_t>(w)), p1(p0.size());
        fill(p0, random);
        fill(p1, random);
        // Both lists share log_wd, as the kernels take it from the first.
        const int log_wd = static_cast<int>(random() % 8);
        const std::array<PredWeights, 2> weights{random_weights(random, log_wd), random_weights(random, log_wd)};
        const bool weighted = random() % 2;
        std::vector<uint8_t> a(20 * 17), b;
        fill(a, random);
        b = a;
        if (weighted) inter_simd::weighted_sse2(p0.data(), p1.data(), src_stride, weights, w, h, a.data(), 20);
        else inter_simd::average_sse2(p0.data(), p1.data(), src_stride, w, h, a.data(), 20);
        // A null weights pointer asks combine_bi for the rounded average, the twin of
        // average_sse2.
        inter::combine_bi(p0.data(), p1.data(), src_stride, weighted ? &weights : nullptr, w, h, b.data(), 20);
        ASSERT_EQ(a, b) << "case " << k << " block " << w << "x" << h << (weighted ? " weighted" : " averaged");
    }
}

TEST(InterTwins, SingleListWeighting) {
    std::mt19937 random(210);
    for (int k = 0; k < kCases; ++k) {
        // Widths 1 to 16 reach each of the 16-, 4- and 1-sample steps, e.g. 13 runs three 4-sample
        // steps and one single.
        const int w = 1 + static_cast<int>(random() % 16), h = 1 + static_cast<int>(random() % 16);
        const PredWeights weights = random_weights(random, static_cast<int>(random() % 8));
        std::vector<uint8_t> a(20 * 17), b;
        fill(a, random);
        b = a;
        inter::combine_predictions(weights, w, h, a.data(), 20);
        inter::combine_predictions_scalar(weights, w, h, b.data(), 20);
        ASSERT_EQ(a, b) << "case " << k << " block " << w << "x" << h << " weight " << weights.weight << " offset "
                        << weights.offset << " logWD " << weights.log_wd;
    }
}

}  // namespace
}  // namespace slx::h264

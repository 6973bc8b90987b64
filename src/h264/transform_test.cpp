#include "h264/transform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace slx::h264 {
namespace {

TEST(Transform, DcOnlyRounding) {
    const struct {
        int32_t dc;
        int delta;
    } cases[] = {{-32, 0}, {-33, -1}, {31, 0}, {32, 1}};
    for (const auto& c : cases) {
        std::array<uint8_t, 16> block;
        block.fill(100);
        transform::add_dc_4x4(c.dc, block.data(), 4);
        for (uint8_t s : block) EXPECT_EQ(s, 100 + c.delta) << c.dc;
    }
}

TEST(Transform, AddClipsToSampleRange) {
    std::array<int32_t, 16> residual;
    residual.fill(-300);
    std::array<uint8_t, 16> low;
    low.fill(10);
    transform::add_residual(residual.data(), 4, low.data(), 4);
    EXPECT_EQ(low[5], 0);
    residual.fill(300);
    std::array<uint8_t, 16> high;
    high.fill(200);
    transform::add_residual(residual.data(), 4, high.data(), 4);
    EXPECT_EQ(high[5], 255);
}

TEST(Transform, RowsBeforeColumns) {
    std::array<int32_t, 16> block{};
    block[4 + 2] = 63;  // row 1, column 2
    transform::idct_4x4(block);
    const std::array<int32_t, 16> expected{1, -1, -1, 1, 0, 0, 0, 0, 0, 1, 1, 0, -1, 1, 1, -1};
    EXPECT_EQ(block, expected);
}

TEST(Transform, DcOnlyEqualsFullTransform) {
    for (int32_t dc : {-1000, -33, -1, 0, 1, 31, 32, 95, 5000}) {
        std::array<int32_t, 16> block{};
        block[0] = dc;
        transform::idct_4x4(block);
        for (int32_t v : block) EXPECT_EQ(v, (dc + 32) >> 6);
    }
}

TEST(Transform, LumaDcScaling) {
    const struct {
        int qp;
        int32_t dc, scale, expected;
    } cases[] = {
        {35, 3, 16, (3 * 16 + 1) >> 1},  // (f·LS + 1) >> 1
        {36, 3, 16, 3 * 16},            // f·LS unshifted
        {51, 3, 16, (3 * 16) << 2},
        {51, 100000, 6375, 32767},  // saturated
        {51, -100000, 6375, -32768},
    };
    for (const auto& c : cases) {
        std::array<int32_t, 16> block{};
        block[0] = c.dc;  // every output of the Hadamard is c.dc
        transform::hadamard_luma_dc(block, c.qp, c.scale);
        for (int32_t v : block) EXPECT_EQ(v, c.expected) << c.qp;
    }
}

TEST(Transform, HugeCoefficientsWrapWithoutUndefinedBehaviour) {
    std::array<int32_t, 16> block;
    block.fill(INT32_MAX);
    transform::idct_4x4(block);
    std::array<int32_t, 64> big;
    big.fill(INT32_MIN);
    transform::idct_8x8(big);
    SUCCEED();
}

TEST(Transform, Idct8x8DcOnly) {
    std::array<int32_t, 64> block{};
    block[0] = 64 * 5;
    transform::idct_8x8(block);
    for (int32_t v : block) EXPECT_EQ(v, 5);
}

// The vector transforms and adds against their scalar twins: coefficients
// up to +-32,768 (the extremes often), so that the lanes wrap as the twins do.
int32_t coefficient(std::mt19937& random) {
    switch (random() % 6) {
        case 0: return 0;
        case 1: return random() % 2 ? 32768 : -32768;
        case 2: return static_cast<int32_t>(random() % 65537) - 32768;
        default: return static_cast<int32_t>(random() % 129) - 64;
    }
}

TEST(TransformTwins, InverseTransformsAndAdds) {
    std::mt19937 random(207);
    for (int k = 0; k < 100'000; ++k) {
        const int size = random() % 2 ? 8 : 4;
        const size_t count = static_cast<size_t>(size * size);
        std::vector<int32_t> a(count);
        for (int32_t& c : a) c = coefficient(random);
        std::vector<int32_t> b = a;
        std::vector<int32_t> raw = a;
        for (int32_t& c : raw)
            if (random() % 8 == 0) c = static_cast<int32_t>(random());
        if (size == 4) {
            transform::idct_4x4(std::span<int32_t, 16>(a.data(), 16));
            transform::idct_4x4_scalar(std::span<int32_t, 16>(b.data(), 16));
        } else {
            transform::idct_8x8(std::span<int32_t, 64>(a.data(), 64));
            transform::idct_8x8_scalar(std::span<int32_t, 64>(b.data(), 64));
        }
        ASSERT_EQ(a, b) << "case " << k;
        // The add, on residuals as they come and on raw coefficients (beyond 16 bits).
        const std::vector<int32_t>& residual = random() % 2 ? a : raw;
        std::vector<uint8_t> samples(12 * 8);
        for (uint8_t& s : samples) s = static_cast<uint8_t>(random());
        auto vector = samples, scalar = samples;
        transform::add_residual(residual.data(), size, vector.data(), 12);
        transform::add_residual_scalar(residual.data(), size, scalar.data(), 12);
        ASSERT_EQ(vector, scalar) << "case " << k;
        const int32_t dc = random() % 4 ? coefficient(random) : static_cast<int32_t>(random());
        vector = scalar = samples;
        transform::add_dc_4x4(dc, vector.data(), 12);
        transform::add_dc_4x4_scalar(dc, scalar.data(), 12);
        ASSERT_EQ(vector, scalar) << "case " << k << " dc " << dc;
    }
}

}  // namespace
}  // namespace slx::h264

#include "h264/transform.hpp"

#include <gtest/gtest.h>

#include <array>

#include "h264/dsp/kernels.hpp"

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
        kernels().add_dc_4x4(c.dc, block.data(), 4);
        for (uint8_t s : block) EXPECT_EQ(s, 100 + c.delta) << c.dc;
    }
}

TEST(Transform, AddClipsToSampleRange) {
    std::array<int32_t, 16> residual;
    residual.fill(-300);
    std::array<uint8_t, 16> low;
    low.fill(10);
    kernels().add_residual(residual.data(), 4, low.data(), 4);
    EXPECT_EQ(low[5], 0);
    residual.fill(300);
    std::array<uint8_t, 16> high;
    high.fill(200);
    kernels().add_residual(residual.data(), 4, high.data(), 4);
    EXPECT_EQ(high[5], 255);
}

TEST(Transform, RowsBeforeColumns) {
    std::array<int32_t, 16> block{};
    block[4 + 2] = 63;  // row 1, column 2
    kernels().idct_4x4(block);
    const std::array<int32_t, 16> expected{1, -1, -1, 1, 0, 0, 0, 0, 0, 1, 1, 0, -1, 1, 1, -1};
    EXPECT_EQ(block, expected);
}

TEST(Transform, DcOnlyEqualsFullTransform) {
    for (int32_t dc : {-1000, -33, -1, 0, 1, 31, 32, 95, 5000}) {
        std::array<int32_t, 16> block{};
        block[0] = dc;
        kernels().idct_4x4(block);
        for (int32_t v : block) EXPECT_EQ(v, (dc + 32) >> 6);
    }
}

TEST(Transform, LumaDcScaling) {
    const struct {
        int qp;
        int32_t dc, scale, expected;
    } cases[] = {
        {35, 3, 16, (3 * 16 + 1) >> 1},  // (f·LS + 1) >> 1
        {36, 3, 16, 3 * 16},             // f·LS unshifted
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
    kernels().idct_4x4(block);
    std::array<int32_t, 64> big;
    big.fill(INT32_MIN);
    kernels().idct_8x8(big);
    SUCCEED();
}

TEST(Transform, Idct8x8DcOnly) {
    std::array<int32_t, 64> block{};
    block[0] = 64 * 5;
    kernels().idct_8x8(block);
    for (int32_t v : block) EXPECT_EQ(v, 5);
}

}  // namespace
}  // namespace slx::h264

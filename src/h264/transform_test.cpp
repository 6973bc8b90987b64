/*
 * Tests the inverse-transform kernels and the luma DC transform against hand-computed values. The
 * cases cover DC rounding, clipping to 0..255, the sample pattern of one coefficient, agreement of
 * the DC-only add with the full 4x4 transform, qp scaling and saturation, and running on extreme
 * inputs.
 */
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

// A 4x4 block of coefficients added to flat samples of 128.
std::array<uint8_t, 16> added_to_flat(const std::array<int32_t, 16>& coeffs) {
    std::array<uint8_t, 16> samples;
    samples.fill(128);
    kernels().idct_add_4x4(coeffs.data(), samples.data(), 4);
    return samples;
}

TEST(Transform, AddClipsToSampleRange) {
    // A DC of ±300 · 64 gives a residual of ±300 in every sample.
    std::array<int32_t, 16> coeffs{};
    coeffs[0] = -300 * 64;
    std::array<uint8_t, 16> low;
    low.fill(10);
    kernels().idct_add_4x4(coeffs.data(), low.data(), 4);
    // 10 - 300 clips to 0 and 200 + 300 clips to 255; sample 5 is at row 1, column 1.
    EXPECT_EQ(low[5], 0);
    coeffs[0] = 300 * 64;
    std::array<uint8_t, 16> high;
    high.fill(200);
    kernels().idct_add_4x4(coeffs.data(), high.data(), 4);
    EXPECT_EQ(high[5], 255);
}

TEST(Transform, RowsBeforeColumns) {
    std::array<int32_t, 16> coeffs{};
    coeffs[4 + 2] = 63;  // row 1, column 2
    // Residuals in raster order; starting from flat 128 makes samples[i] - 128 the residual
    // itself.
    const std::array<int, 16> residual{1, -1, -1, 1, 0, 0, 0, 0, 0, 1, 1, 0, -1, 1, 1, -1};
    const std::array<uint8_t, 16> samples = added_to_flat(coeffs);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(samples[i], 128 + residual[i]) << i;
}

TEST(Transform, DcOnlyEqualsFullTransform) {
    for (int32_t dc : {-1000, -33, -1, 0, 1, 31, 32, 95, 5000}) {
        std::array<int32_t, 16> coeffs{};
        coeffs[0] = dc;
        std::array<uint8_t, 16> dc_only;
        dc_only.fill(128);
        kernels().add_dc_4x4(dc, dc_only.data(), 4);
        EXPECT_EQ(added_to_flat(coeffs), dc_only) << dc;
        // Also checks the rounding rule: dc 95 gives (95 + 32) >> 6 = 1, and -1000 gives -968 >> 6
        // = -16.
        for (uint8_t v : dc_only) EXPECT_EQ(v, 128 + ((dc + 32) >> 6)) << dc;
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
    std::array<int32_t, 16> coeffs;
    coeffs.fill(INT32_MAX);
    // The test asserts nothing about the samples; it passes if the kernels run to completion on
    // these extreme inputs.
    added_to_flat(coeffs);
    std::array<int32_t, 64> big;
    big.fill(INT32_MIN);
    std::array<uint8_t, 64> samples{};
    kernels().idct_add_8x8(big.data(), samples.data(), 8);
    SUCCEED();
}

TEST(Transform, Idct8x8DcOnly) {
    std::array<int32_t, 64> coeffs{};
    coeffs[0] = 64 * 5;
    std::array<uint8_t, 64> samples;
    samples.fill(128);
    kernels().idct_add_8x8(coeffs.data(), samples.data(), 8);
    // 320 is 5 · 64, so every sample gains 5.
    for (uint8_t v : samples) EXPECT_EQ(v, 133);
}

}  // namespace
}  // namespace slx::h264

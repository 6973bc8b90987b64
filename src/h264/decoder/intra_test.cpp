/*
 * Checks the intra predictors for 16x16 luma, 8x8 chroma and 4x4 blocks against hand-computed
 * samples. Each predictor is called with a destination, its stride, a mode, the top and left
 * neighbour rows, the top-left sample and a mask of available neighbours. Besides the sample
 * values, the tests pin down the two refusals: a mode whose needed neighbours are missing, and a
 * mode number past the range.
 */
#include "h264/decoder/intra.hpp"

#include <gtest/gtest.h>

#include <array>

#include "testing/h264_writer.hpp"

namespace slx::h264 {
namespace {

// Every refusal for missing neighbours, in all three block sizes, carries this same message.
constexpr const char* kUnavailable = "intra prediction mode uses unavailable neighbours";

TEST(Intra16x16, DcAndPlane) {
    std::array<uint8_t, 256> dst{};
    std::array<uint8_t, 16> top, left;
    top.fill(255);
    left.fill(255);
    // Mode 2 is DC; with no neighbour available every sample falls back to 128.
    ASSERT_TRUE(intra::predict_16x16(dst.data(), 16, 2, top.data(), left.data(), 0, 0));
    EXPECT_EQ(dst[0], 128);
    for (int i = 0; i < 16; ++i) left[i] = static_cast<uint8_t>(i);
    // Left only: the sixteen left samples 0..15 sum to 120, and (120 + 8) >> 4 gives 8 for every
    // sample, row 12 column 8 included.
    ASSERT_TRUE(intra::predict_16x16(dst.data(), 16, 2, top.data(), left.data(), 0, kLeft));
    EXPECT_EQ(dst[200], (120 + 8) >> 4);
    left.fill(255);
    // Plane with top and left all 255 and a top-left of 0: b = c = 159.
    ASSERT_TRUE(intra::predict_16x16(dst.data(), 16, 3, top.data(), left.data(), 0, kTop | kLeft | kTopLeft));
    EXPECT_EQ(dst[0], 185);
    EXPECT_EQ(dst[255], 255);  // 335 clipped
    // Plane prediction without the top-left flag is refused even though top and left are both
    // present.
    EXPECT_EQ(error_of(intra::predict_16x16(dst.data(), 16, 3, top.data(), left.data(), 0, kTop | kLeft)),
              H264Error::invalid(kUnavailable));
    // Mode 4 is past the four 16x16 modes and is rejected even with every neighbour flag set.
    EXPECT_EQ(error_of(intra::predict_16x16(dst.data(), 16, 4, top.data(), left.data(), 0, 7)),
              H264Error::invalid("intra 16x16 prediction mode out of range"));
}

TEST(IntraChroma, DcQuadrantsWithOneSide) {
    std::array<uint8_t, 64> dst{};
    const std::array<uint8_t, 8> top{0, 0, 0, 0, 100, 100, 100, 100};
    const std::array<uint8_t, 8> left{40, 40, 40, 40, 80, 80, 80, 80};
    // Chroma DC works per 4x4 quadrant: with the top alone, each quadrant takes the mean of the
    // four top samples above its columns, so the lower quadrants repeat the upper ones.
    ASSERT_TRUE(intra::predict_chroma(dst.data(), 8, 0, top.data(), left.data(), 0, kTop));
    EXPECT_EQ(dst[4 * 8 + 0], 0);    // (0, 4): top samples 0..3
    EXPECT_EQ(dst[4 * 8 + 4], 100);  // (4, 4): top samples 4..7
    // With the left alone, each quadrant takes the four left samples beside its rows.
    ASSERT_TRUE(intra::predict_chroma(dst.data(), 8, 0, top.data(), left.data(), 0, kLeft));
    EXPECT_EQ(dst[4], 40);           // (4, 0): left samples 0..3
    EXPECT_EQ(dst[4 * 8 + 4], 80);
    // With both sides, the top-left quadrant averages its four top and four left samples: (0 + 160
    // + 4) >> 3 = 20, while the two off-diagonal quadrants use one side only.
    ASSERT_TRUE(intra::predict_chroma(dst.data(), 8, 0, top.data(), left.data(), 0, kTop | kLeft));
    EXPECT_EQ(dst[0], (0 + 160 + 4) >> 3);
    EXPECT_EQ(dst[4], 100);       // (4, 0) prefers the top
    EXPECT_EQ(dst[4 * 8], 80);    // (0, 4) prefers the left
    // Chroma mode 2 predicts from the top row, so a left-only mask is refused.
    EXPECT_EQ(error_of(intra::predict_chroma(dst.data(), 8, 2, top.data(), left.data(), 0, kLeft)),
              H264Error::invalid(kUnavailable));
    EXPECT_EQ(error_of(intra::predict_chroma(dst.data(), 8, 4, top.data(), left.data(), 0, 7)),
              H264Error::invalid("intra chroma prediction mode out of range"));
}

TEST(Intra4x4, EveryModeAndItsRefusals) {
    const std::array<uint8_t, 8> top{10, 20, 30, 40, 50, 60, 70, 80};
    const std::array<uint8_t, 4> left{15, 25, 35, 45};
    const uint8_t tl = 5;
    // First row of each mode 0..8 with every neighbour present.
    const std::array<std::array<int, 4>, 9> first_row{{
        {10, 20, 30, 40},
        {15, 15, 15, 15},
        {(100 + 120 + 4) >> 3, (100 + 120 + 4) >> 3, (100 + 120 + 4) >> 3, (100 + 120 + 4) >> 3},
        {20, 30, 40, 50},  // diagonal down left: (a + 2b + c + 2) >> 2 of consecutive tops
        {(10 + 10 + 15 + 2) >> 2, (5 + 20 + 20 + 2) >> 2, (10 + 40 + 30 + 2) >> 2, (20 + 60 + 40 + 2) >> 2},
        {(5 + 10 + 1) >> 1, (10 + 20 + 1) >> 1, (20 + 30 + 1) >> 1, (30 + 40 + 1) >> 1},
        {(5 + 15 + 1) >> 1, (15 + 10 + 10 + 2) >> 2, (20 + 20 + 5 + 2) >> 2, (30 + 40 + 10 + 2) >> 2},
        {(10 + 20 + 1) >> 1, (20 + 30 + 1) >> 1, (30 + 40 + 1) >> 1, (40 + 50 + 1) >> 1},
        {(15 + 25 + 1) >> 1, (15 + 50 + 35 + 2) >> 2, (25 + 35 + 1) >> 1, (25 + 70 + 45 + 2) >> 2},
    }};
    for (int mode = 0; mode < 9; ++mode) {
        std::array<uint8_t, 16> dst{};
        // Only the first row is compared; top holds eight samples because modes 3 and 7 read past
        // the block's right edge into the extra four.
        ASSERT_TRUE(intra::predict_4x4(dst.data(), 4, mode, top.data(), left.data(), tl, kTop | kLeft | kTopLeft));
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst[x], first_row[mode][x]) << "mode " << mode << " x " << x;
    }
    // Neighbour mask each mode needs: 0 marks DC, which works with none and is skipped; 7 marks
    // the three modes that read top, left and top-left.
    const std::array<uint8_t, 9> needs{kTop, kLeft, 0, kTop, 7, 7, 7, kTop, kLeft};
    for (int mode = 0; mode < 9; ++mode) {
        if (needs[mode] == 0) continue;
        std::array<uint8_t, 16> dst{};
        dst.fill(9);
        // Everything but one needed neighbour (the top-left for the three-sided modes).
        const uint8_t missing = needs[mode] == 7 ? uint8_t{kTop | kLeft} : static_cast<uint8_t>(7 & ~needs[mode]);
        EXPECT_EQ(error_of(intra::predict_4x4(dst.data(), 4, mode, top.data(), left.data(), tl, missing)),
                  H264Error::invalid(kUnavailable))
            << mode;
        // The untouched fill value shows the refusal comes before any sample is written.
        EXPECT_EQ(dst[0], 9);  // nothing written
    }
    std::array<uint8_t, 16> dst{};
    EXPECT_EQ(error_of(intra::predict_4x4(dst.data(), 4, 9, top.data(), left.data(), tl, 7)),
              H264Error::invalid("intra NxN prediction mode out of range"));
    // DC with no neighbours fills the whole 4x4 block with 128, the last sample included.
    ASSERT_TRUE(intra::predict_4x4(dst.data(), 4, 2, top.data(), left.data(), tl, 0));
    EXPECT_EQ(dst[15], 128);
}

}  // namespace
}  // namespace slx::h264

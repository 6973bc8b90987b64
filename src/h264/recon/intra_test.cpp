/*
 * Checks each intra predictor against samples worked out by hand. It also checks that an
 * out-of-range mode or a missing neighbour returns the matching error without writing.
 */
#include "h264/recon/intra.hpp"

#include <gtest/gtest.h>

#include <array>

#include "testing/h264_writer.hpp"

namespace slx::h264 {
namespace {

// Kept equal to the text in intra.cpp, since the refusals are compared with an error built from
// it.
constexpr const char* unavailable_neighbours = "intra prediction mode uses unavailable neighbours";

TEST(Intra16x16, DcAndPlane) {
    std::array<uint8_t, 256> dst{};
    std::array<uint8_t, 16> top, left;
    top.fill(255);
    left.fill(255);
    // With no neighbours, DC gives 128 and the 255 samples are ignored.
    ASSERT_TRUE(intra::predict_16x16(dst.data(), 16, 2, top.data(), left.data(), 0, 0));
    EXPECT_EQ(dst[0], 128);
    for (int i = 0; i < 16; ++i) left[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(intra::predict_16x16(dst.data(), 16, 2, top.data(), left.data(), 0, Left));
    // The left samples 0..15 sum to 120, so every sample is (120 + 8) >> 4 = 8.
    EXPECT_EQ(dst[200], (120 + 8) >> 4);
    left.fill(255);
    // Plane with top and left all 255 and a top-left of 0: b = c = 159.
    ASSERT_TRUE(intra::predict_16x16(dst.data(), 16, 3, top.data(), left.data(), 0, Top | Left | TopLeft));
    EXPECT_EQ(dst[0], 185);
    // (8160 + 159 * 8 + 159 * 8 + 16) >> 5 is 335.
    EXPECT_EQ(dst[255], 255);  // 335 clipped
    EXPECT_EQ(error_of(intra::predict_16x16(dst.data(), 16, 3, top.data(), left.data(), 0, Top | Left)),
              H264Error::invalid(unavailable_neighbours));
    EXPECT_EQ(error_of(intra::predict_16x16(dst.data(), 16, 4, top.data(), left.data(), 0, 7)),
              H264Error::invalid("intra 16x16 prediction mode out of range"));
}

TEST(IntraChroma, DcQuadrantsWithOneSide) {
    std::array<uint8_t, 64> dst{};
    const std::array<uint8_t, 8> top{0, 0, 0, 0, 100, 100, 100, 100};
    const std::array<uint8_t, 8> left{40, 40, 40, 40, 80, 80, 80, 80};
    // With the top only, the lower-left quadrant falls back to top samples 0..3 and the
    // lower-right uses top samples 4..7.
    ASSERT_TRUE(intra::predict_chroma(dst.data(), 8, 0, top.data(), left.data(), 0, Top));
    EXPECT_EQ(dst[4 * 8 + 0], 0);    // (0, 4): top samples 0..3
    EXPECT_EQ(dst[4 * 8 + 4], 100);  // (4, 4): top samples 4..7
    ASSERT_TRUE(intra::predict_chroma(dst.data(), 8, 0, top.data(), left.data(), 0, Left));
    EXPECT_EQ(dst[4], 40);  // (4, 0): left samples 0..3
    EXPECT_EQ(dst[4 * 8 + 4], 80);
    ASSERT_TRUE(intra::predict_chroma(dst.data(), 8, 0, top.data(), left.data(), 0, Top | Left));
    // Top samples 0..3 sum to 0 and left samples 0..3 to 160.
    EXPECT_EQ(dst[0], (0 + 160 + 4) >> 3);
    EXPECT_EQ(dst[4], 100);     // (4, 0) prefers the top
    EXPECT_EQ(dst[4 * 8], 80);  // (0, 4) prefers the left
    EXPECT_EQ(error_of(intra::predict_chroma(dst.data(), 8, 2, top.data(), left.data(), 0, Left)),
              H264Error::invalid(unavailable_neighbours));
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
        ASSERT_TRUE(intra::predict_4x4(dst.data(), 4, mode, top.data(), left.data(), tl, Top | Left | TopLeft));
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst[x], first_row[mode][x]) << "mode " << mode << " x " << x;
    }
    // Mirrors the table in intra.cpp, with 7 standing for Top | Left | TopLeft.
    const std::array<uint8_t, 9> needs{Top, Left, 0, Top, 7, 7, 7, Top, Left};
    for (int mode = 0; mode < 9; ++mode) {
        if (needs[mode] == 0) continue;
        std::array<uint8_t, 16> dst{};
        dst.fill(9);
        // Everything but one needed neighbour (the top-left for the three-sided modes).
        const uint8_t missing = needs[mode] == 7 ? uint8_t{Top | Left} : static_cast<uint8_t>(7 & ~needs[mode]);
        EXPECT_EQ(error_of(intra::predict_4x4(dst.data(), 4, mode, top.data(), left.data(), tl, missing)),
                  H264Error::invalid(unavailable_neighbours))
            << mode;
        // The check runs before any write, so the 9 survives.
        EXPECT_EQ(dst[0], 9);  // nothing written
    }
    std::array<uint8_t, 16> dst{};
    EXPECT_EQ(error_of(intra::predict_4x4(dst.data(), 4, 9, top.data(), left.data(), tl, 7)),
              H264Error::invalid("intra NxN prediction mode out of range"));
    // DC with nothing present fills every sample, the last included, with 128.
    ASSERT_TRUE(intra::predict_4x4(dst.data(), 4, 2, top.data(), left.data(), tl, 0));
    EXPECT_EQ(dst[15], 128);
}

TEST(Intra8x8, ReferenceFiltering) {
    std::array<uint8_t, 16> top;
    std::array<uint8_t, 8> left;
    // The top runs 10..130 in steps of 8, and the left runs 200..116 in steps of -12.
    for (int i = 0; i < 16; ++i) top[i] = static_cast<uint8_t>(10 + 8 * i);
    for (int i = 0; i < 8; ++i) left[i] = static_cast<uint8_t>(200 - 12 * i);
    const struct {
        const char* what;
        uint8_t available;
        int top0, top15, left0, left7, top_left;
    } cases[] = {
        {"all", 7, (50 + 20 + 18 + 2) >> 2, (122 + 3 * 130 + 2) >> 2, (50 + 400 + 188 + 2) >> 2,
         (128 + 3 * 116 + 2) >> 2, (10 + 100 + 200 + 2) >> 2},
        {"top without top-left", Top | Left, (30 + 18 + 2) >> 2, (122 + 3 * 130 + 2) >> 2, (600 + 188 + 2) >> 2,
         (128 + 3 * 116 + 2) >> 2, 50},
        {"top-left with top only", Top | TopLeft, (50 + 20 + 18 + 2) >> 2, (122 + 3 * 130 + 2) >> 2, 200, 116,
         (150 + 10 + 2) >> 2},
        {"top-left with left only", Left | TopLeft, 10, 130, (50 + 400 + 188 + 2) >> 2, (128 + 3 * 116 + 2) >> 2,
         (150 + 200 + 2) >> 2},
        {"nothing", 0, 10, 130, 200, 116, 50},
    };
    for (const auto& c : cases) {
        auto t = top;
        auto l = left;
        uint8_t tl = 50;
        intra::filter_8x8_references(t.data(), l.data(), tl, c.available);
        EXPECT_EQ(t[0], c.top0) << c.what;
        EXPECT_EQ(t[15], c.top15) << c.what;
        EXPECT_EQ(l[0], c.left0) << c.what;
        EXPECT_EQ(l[7], c.left7) << c.what;
        EXPECT_EQ(tl, c.top_left) << c.what;
    }
}

TEST(Intra8x8, ModesBeyondTheFourByFourPatterns) {
    std::array<uint8_t, 16> top;
    std::array<uint8_t, 8> left;
    for (int i = 0; i < 16; ++i) top[i] = static_cast<uint8_t>(10 + 8 * i);
    for (int i = 0; i < 8; ++i) left[i] = static_cast<uint8_t>(200 - 12 * i);
    const uint8_t tl = 50;
    // Same coordinate mapping as the lambda in predict_nxn.
    const auto p = [&](int x, int y) { return y < 0 ? (x < 0 ? int{tl} : int{top[x]}) : int{left[y]}; };
    const struct {
        int mode, x, y, expected;
    } cases[] = {
        {3, 7, 7, (p(14, -1) + 3 * p(15, -1) + 2) >> 2},            // diagonal down left, last sample
        {5, 1, 4, (p(-1, 1) + 2 * p(-1, 0) + p(-1, -1) + 2) >> 2},  // vertical right below the diagonal
        {6, 4, 1, (p(1, -1) + 2 * p(0, -1) + p(-1, -1) + 2) >> 2},  // horizontal down above it
        {8, 7, 4, p(-1, 7)},                                        // horizontal up past 13
        {8, 5, 4, (p(-1, 6) + 3 * p(-1, 7) + 2) >> 2},              // horizontal up at 13
        {2, 0, 0, (304 + 1264 + 8) >> 4},                           // DC of both sides
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 64> dst{};
        ASSERT_TRUE(intra::predict_8x8(dst.data(), 8, c.mode, top.data(), left.data(), tl, 7));
        EXPECT_EQ(dst[static_cast<size_t>(c.y * 8 + c.x)], c.expected) << "mode " << c.mode;
    }
}

}  // namespace
}  // namespace slx::h264

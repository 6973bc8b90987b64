/*
 * Checks the primitives on small blank canvases. The tests cover pixel conversion, clamped adding,
 * each shape's reach and clipping, and extreme coordinates that must stay on the canvas. They also
 * check that clipped lines match a walk over every step, that backdrop matches its per-pixel
 * formula for odd sizes and strengths, and that fade reaches both of its targets.
 */
#include "viz/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace slx::viz {
namespace {

constexpr uint32_t white = 0xffffffu;

// Every byte is zero, alpha included; lit_pixels looks only at the colour bytes.
VizState blank(uint64_t width, uint64_t height) {
    VizState s;
    s.width = width;
    s.height = height;
    s.canvas.assign(width * height * 4, 0);
    return s;
}

uint8_t red_at(const VizState& s, uint64_t x, uint64_t y) { return s.canvas[(y * s.width + x) * 4]; }

size_t lit_pixels(const VizState& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.canvas.size(); i += 4) n += s.canvas[i] || s.canvas[i + 1] || s.canvas[i + 2];
    return n;
}

TEST(Effects, PixelsComeFromTruncationSaturatingWithNaNAtZero) {
    EXPECT_EQ(effects::pixel_of(2.9f), 2);
    // -0.9 truncates toward zero, giving 0 rather than -1.
    EXPECT_EQ(effects::pixel_of(-0.9f), 0);
    EXPECT_EQ(effects::pixel_of(-1.5f), -1);
    EXPECT_EQ(effects::pixel_of(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(effects::pixel_of(1e30f), INT32_MAX);
    EXPECT_EQ(effects::pixel_of(-std::numeric_limits<float>::infinity()), INT32_MIN);
}

TEST(Effects, AddingClampsEachChannelAndLeavesAlpha) {
    uint8_t pixel[4] = {250, 10, 0, 77};
    effects::add_weighted(pixel, 0.5f, 0x204020u);  // (32, 64, 32)
    // Red: 250 + 16 = 266, which clamps to 255. Green: 10 + 32 = 42. Blue: 0 + 16 = 16.
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 42);
    EXPECT_EQ(pixel[2], 16);
    EXPECT_EQ(pixel[3], 77);
    uint8_t full[4] = {255, 255, 255, 255};
    effects::add_weighted(full, 1.0f, white);
    EXPECT_EQ(full[0], 255);
}

TEST(Effects, ASmallSoftDiscLightsOnlyItsCentre) {
    VizState s = blank(8, 8);
    // Radius 0.2 falls off over 0.5 pixels, so the neighbours one pixel away get nothing.
    effects::soft_disc(s, 0x0000c8u, 3.0f, 4.0f, 0.2f, 1.0f);
    EXPECT_EQ(red_at(s, 3, 4), 200);
    EXPECT_EQ(lit_pixels(s), 1u);
}

TEST(Effects, GlowAtTheEdgeAndBeyondIt) {
    VizState s = blank(8, 8);
    // A centre on the last column lights that column fully. At 12.5 the first candidate column is
    // 10, which is off the 8-wide canvas.
    effects::glow(s, white, 7.0f, 3.0f, 2.0f, 1.0f);
    EXPECT_EQ(red_at(s, 7, 3), 255);
    VizState far = blank(8, 8);
    effects::glow(far, white, 12.5f, 3.0f, 2.0f, 1.0f);
    EXPECT_EQ(lit_pixels(far), 0u);
}

TEST(Effects, ALineSpreadsVerticallyWithFallingWeights) {
    VizState s = blank(16, 16);
    // One point, added twice (i = 0 and 1): 1/3, 1/2, 1, 1/2, 1/3 of 76.5.
    effects::line(s, 0x0000ffu, 2, 4.0f, 8.0f, 4.0f, 8.0f, 0.3f);
    // Each addition truncates on its own: 76.5 gives 76, then 76 + 76.5 gives 152. The outer rows
    // get 25.5, giving 25, then 50.
    const int expected[] = {50, 76, 152, 76, 50};
    for (int k = -2; k <= 2; ++k) EXPECT_NEAR(red_at(s, 4, static_cast<uint64_t>(8 + k)), expected[k + 2], 1) << k;
    // Rows three away lie past spread 2.
    EXPECT_EQ(red_at(s, 4, 5), 0);
    EXPECT_EQ(red_at(s, 4, 11), 0);
}

TEST(Effects, RingNeedsARadiusOfOne) {
    VizState small = blank(32, 32);
    effects::ring(small, white, 16.0f, 16.0f, 0.9f, 0.0f);
    EXPECT_EQ(lit_pixels(small), 0u);
    VizState s = blank(32, 32);
    effects::ring(s, 0x000001u, 16.0f, 16.0f, 1.0f, 0.0f);
    // Twelve points, some sharing a pixel: the red sums count them all.
    unsigned total = 0;
    for (size_t i = 0; i < s.canvas.size(); i += 4) total += s.canvas[i];
    // Colour 1 makes each addition add exactly one to the red sum.
    EXPECT_EQ(total, 12u);
}

TEST(Effects, RectanglesClipAndInvertedOnesDrawNothing) {
    VizState s = blank(8, 8);
    effects::add_rect(s, -5, -5, 100, 2, white, 1.0f);
    // Rows 0 and 1 across all 8 columns.
    EXPECT_EQ(lit_pixels(s), 16u);
    // x1 < x0, so no column is visited.
    effects::add_rect(s, 5, 5, 3, 7, white, 1.0f);
    EXPECT_EQ(lit_pixels(s), 16u);
}

// Huge, infinite and NaN coordinates finish at once and touch only canvas
// pixels (the sanitizers watch the accesses).
TEST(Effects, ExtremeCoordinatesAreSafeAndQuick) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f, 3.5f, -7.0f, 1e30f, -1e30f, inf, -inf, nan};
    VizState s = blank(64, 48);
    for (float a : values) {
        for (float b : values) {
            // Radii of 1e30 clamp every box to the 64 by 48 canvas before any loop runs.
            effects::soft_disc(s, white, a, b, 1e30f, 0.01f);
            effects::soft_disc(s, white, a, 5.0f, b, 0.01f);
            effects::glow(s, white, a, b, 1e30f, 0.01f);
            effects::line(s, white, 2, a, b, 1e30f, -1e30f, 0.01f);
            effects::line(s, white, 4, 3.0f, 4.0f, a, b, 0.01f);
            effects::ring(s, white, a, b, 1e30f, 1e30f);
            effects::ring(s, white, 10.0f, 10.0f, 5.0f, a);
            effects::beam(s, white, a, b, 0.01f);
            effects::speaker(s, white, a, b, 1e30f, 1.0f, 1.0f, 1.0f);
        }
    }
    EXPECT_GT(lit_pixels(s), 0u);
}

TEST(Effects, ALineToAFarPointCrossesTheCanvasOnce) {
    VizState s = blank(64, 48);
    // n saturates to INT32_MAX, so step 1 already lies near x = 4.7e20, far off the canvas.
    effects::line(s, 0x000001u, 0, 0.0f, 0.0f, 1e30f, -1e30f, 1.0f);
    // Only the starting point lands: every later point is far outside.
    EXPECT_EQ(red_at(s, 0, 0), 1);
    EXPECT_EQ(lit_pixels(s), 1u);
}

// The Part's line, every step walked.
void every_step_line(VizState& s, uint32_t colour, int64_t spread, float x0, float y0, float x1, float y1,
                     float strength) {
    // Uses the same n and point arithmetic as effects::line, with no clipping or skipping; add_at
    // drops the off-canvas pixels.
    const float dx = x1 - x0, dy = y1 - y0;
    const int64_t n = std::max<int64_t>(effects::pixel_of(std::fmax(std::fabs(dx), std::fabs(dy))), 1);
    for (int64_t i = 0; i <= n; ++i) {
        const float x = x0 + dx * static_cast<float>(i) / static_cast<float>(n);
        const float y = y0 + dy * static_cast<float>(i) / static_cast<float>(n);
        for (int64_t k = -spread; k <= spread; ++k)
            effects::add_at(s, effects::pixel_of(x), effects::pixel_of(y) + k,
                            strength / static_cast<float>(std::abs(k) + 1), colour);
    }
}

TEST(Effects, ClippedLinesTouchThePixelsEveryStepWould) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t spread;
        float x0, y0, x1, y1;
    };
    // The cases are diagonals and long spans reaching far off both sides, NaN ends, and a line
    // shorter than a pixel, for which n becomes 1.
    for (const Case& c :
         {Case{0, -1e6f, -1e6f, 1e6f, 1e6f}, Case{2, -5e5f, 20.0f, 5e5f, 30.0f}, Case{4, nan, 3.0f, 50.0f, 1e5f},
          Case{1, 70.0f, -3e5f, -10.0f, 2e5f}, Case{0, 10.0f, 10.0f, 10.2f, 10.3f}, Case{3, 1e9f, 1e9f, nan, nan}}) {
        VizState clipped = blank(64, 48), walked = blank(64, 48);
        effects::line(clipped, 0x010203u, c.spread, c.x0, c.y0, c.x1, c.y1, 1.0f);
        every_step_line(walked, 0x010203u, c.spread, c.x0, c.y0, c.x1, c.y1, 1.0f);
        // Byte-for-byte equality holds only if every clipped step uses the same float coordinates
        // as the walk.
        EXPECT_EQ(clipped.canvas, walked.canvas) << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
    }
}

TEST(Effects, BackdropIsDarkAndBrightestNearItsCentre) {
    VizState s = blank(100, 100);
    effects::backdrop(s, 0.0f);
    // Strength 0 makes g 0, which leaves the base colour (9, 7, 16) with alpha 255.
    EXPECT_EQ(s.canvas[0], 9);
    EXPECT_EQ(s.canvas[1], 7);
    EXPECT_EQ(s.canvas[2], 16);
    EXPECT_EQ(s.canvas[3], 255);
    effects::backdrop(s, 1.0f);
    // Column 50 and row 62 of 100 put both terms at 0, so g = 1 and red is 9 + 26 = 35.
    EXPECT_EQ(red_at(s, 50, 62), 35);
}

// Every pixel straight from the backdrop's formula, one at a time.
std::vector<uint8_t> backdrop_by_pixel(uint64_t width, uint64_t height, float strength) {
    // The same clamp and truncation that effects' channel_of uses.
    const auto channel = [](float v) { return uint8_t(int32_t(std::min(std::max(0.0f, v), 255.0f))); };
    std::vector<uint8_t> out;
    for (uint64_t j = 0; j < height; ++j) {
        for (uint64_t i = 0; i < width; ++i) {
            const float x = (float(i) / float(width) - 0.5f) * 1.6f;
            const float y = float(j) / float(height) - 0.62f;
            float g = std::max(0.0f, 1.0f - 2.6f * (x * x + y * y));
            g = g * g * strength;
            out.insert(out.end(),
                       {channel(9.0f + 26.0f * g), channel(7.0f + 8.0f * g), channel(16.0f + 46.0f * g), 255});
        }
    }
    return out;
}

TEST(Effects, BackdropEqualsItsFormulaAtEveryPixel) {
    struct Case {
        uint64_t width, height;
        float strength;
    };
    // Widths such as 13 leave tails for the vector forms; the AVX2 form runs one 8-pixel step, one
    // 4-pixel step and one scalar pixel. Strength 40 saturates the centre, -3 pushes channels
    // below their base and clamps them at 0, and NaN strength gives colour bytes of 0.
    for (const Case& c :
         {Case{8, 8, 0.18f}, Case{13, 7, 0.35f}, Case{640, 360, 0.61f}, Case{213, 120, 0.85f}, Case{31, 17, 40.0f},
          Case{9, 9, -3.0f}, Case{10, 10, std::numeric_limits<float>::quiet_NaN()}}) {
        VizState s = blank(c.width, c.height);
        effects::backdrop(s, c.strength);
        EXPECT_EQ(s.canvas, backdrop_by_pixel(c.width, c.height, c.strength)) << c.width << "x" << c.height;
    }
}

TEST(Effects, FadeTowardTheBackdropOrBlackWhenTheCopyDoesNotFit) {
    struct Case {
        size_t copy_pixels;
        uint8_t expected;  // from 200 toward 100 or 0, keeping 128/256
    };
    // Only a copy matching the canvas's 4 pixels counts; copies of 3 or 0 pixels fade toward
    // black.
    for (const Case& c : {Case{4, 150}, Case{3, 100}, Case{0, 100}}) {
        VizState s = blank(2, 2);
        std::fill(s.canvas.begin(), s.canvas.end(), 200);
        s.backdrop_copy.assign(c.copy_pixels * 4, 100);
        effects::fade(s, 128);
        EXPECT_EQ(s.canvas[0], c.expected) << c.copy_pixels;
        EXPECT_EQ(s.canvas[3], 200) << c.copy_pixels;
    }
}

}  // namespace
}  // namespace slx::viz

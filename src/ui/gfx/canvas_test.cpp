/*
 * Checks the canvas's start size and its clear on resize, the byte orders of colour words, and how
 * vertical and angled paints sample. It also checks gradient stops that share a position and the
 * rounding of mix. Last come the pixel and span blend rules, including that the vector pixel blend
 * gives exactly its scalar form's bytes.
 */
#include "ui/gfx/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ui/gfx/blend.hpp"
#include "ui/gfx/gradient_impl.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {
namespace {

constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba white{255, 255, 255, 255};

// Stops at 0, p1 and 1 in black, grey 128 and white, so a sample's red byte reads back its
// gradient position.
Gradient3 ramp(float p1 = 0.5f) { return {{{{0.0f, black}, {p1, {128, 128, 128, 255}}, {1.0f, white}}}}; }

// Draw words keep red in the low byte and alpha in the top byte.
uint8_t red_of(uint32_t draw_word) { return uint8_t(draw_word); }
uint8_t alpha_of(uint32_t draw_word) { return uint8_t(draw_word >> 24); }

TEST(Canvas, StartsAsOnePixelOfTheClearColour) {
    const Canvas c;
    EXPECT_EQ(c.width(), 1u);
    EXPECT_EQ(c.height(), 1u);
    // The clear colour #07060D arrives as the bytes 7, 6, 13, 255.
    EXPECT_EQ(std::vector<uint8_t>(c.pixels().begin(), c.pixels().end()), (std::vector<uint8_t>{7, 6, 13, 255}));
}

TEST(Canvas, ResizeClearsEveryPixelEvenAtTheSameSize) {
    Canvas c;
    c.resize(3, 2);
    ASSERT_EQ(c.pixels().size(), 24u);
    // Painting the whole canvas white first makes the same-size resize's clear visible.
    c.fill_rect_paint({0, 0, 3, 2}, Paint::solid(white), 1.0f);
    c.resize(3, 2);
    for (size_t i = 0; i < 24; i += 4) {
        EXPECT_EQ(c.pixels()[i], 0x07);
        EXPECT_EQ(c.pixels()[i + 1], 0x06);
        EXPECT_EQ(c.pixels()[i + 2], 0x0D);
        EXPECT_EQ(c.pixels()[i + 3], 0xFF);
    }
    // A zero width empties the buffer while the height becomes 5.
    c.resize(0, 5);
    EXPECT_TRUE(c.pixels().empty());
    c.fill_rounded_rect({0, 0, 10, 10}, Paint::solid(white), 2.0f, 1.0f);  // draws nothing, touches nothing
}

TEST(Colour, WordsKeepTheirByteOrders) {
    const Rgba c{0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(c.palette_word(), 0x12345678u);
    // The palette word holds red in its top byte and the draw word holds it in its low byte, so
    // swap_word turns one into the other.
    EXPECT_EQ(c.draw_word(), 0x78563412u);
    EXPECT_EQ(gfx::swap_word(c.palette_word()), c.draw_word());
    EXPECT_EQ(Rgba::from_draw_word(c.draw_word()), c);
    EXPECT_EQ(Rgba::from_palette_word(c.palette_word()), c);
    // with_alpha reads a palette word and gives a draw word with the new alpha: 0x123456FF with
    // 0x80 gives 0x80563412.
    EXPECT_EQ(gfx::with_alpha(0x123456FFu, 0x80), 0x80563412u);
}

TEST(Paint, VerticalOnAHalfPixelTallRectUsesHeightOne) {
    // A height of 0.5 yields an inverse extent of 1, so y = 0.5 lands at t = 0.5 and red 128.
    const PaintSampler s = PaintSampler::prepare(Paint::vertical(black, white), {0, 0, 10, 0.5f});
    EXPECT_EQ(s.inverse_extent, 1.0f);
    EXPECT_EQ(red_of(s.color_at(0, 0.5f)), 128);  // mix at t = 0.5
}

TEST(Paint, AngledRunsLikeCssLinearGradients) {
    // Stops 0 / 0.5 / 1 in black, grey 128, white: the red byte shows t.
    struct Case {
        float angle;
        float x, y;
        uint8_t red;
    };
    // Angle 0 rises from t = 0 at the bottom to t = 1 at the top, 90 runs left to right and 180
    // runs top to bottom; the centre gives t = 0.5.
    const Case cases[] = {
        {0, 50, 0, 255},                      // top edge: t = 1
        {0, 50, 50, 0},                       // bottom edge: t = 0
        {0, 50, 25, 128},                     // centre: stop 1 exactly
        {90, 0, 25, 0},                       // left edge
        {90, 100, 25, 255}, {180, 50, 0, 0},  // top to bottom
        {180, 50, 50, 255},
    };
    for (const Case& c : cases) {
        const PaintSampler s = PaintSampler::prepare(Paint::angled(ramp(), c.angle), {0, 0, 100, 50});
        EXPECT_EQ(red_of(s.color_at(c.x, c.y)), c.red) << c.angle << " at " << c.x << "," << c.y;
    }
    const PaintSampler s = PaintSampler::prepare(Paint::angled(ramp(), 90), {0, 0, 100, 50});
    // At 90 degrees the extent is the width, 100.
    EXPECT_NEAR(1.0f / s.inverse_extent, 100.0f, 1e-4f);
}

TEST(Paint, GradientStopsAtTheSamePosition) {
    // The first two stops share position 0: t = 0 gives the first stop's 10, and t = 0.5 is
    // halfway from 100 to 200.
    const Gradient3 g{{{{0.0f, {10, 0, 0, 255}}, {0.0f, {100, 0, 0, 255}}, {1.0f, {200, 0, 0, 255}}}}};
    EXPECT_EQ(red_of(g.color_at(0.0f)), 10);
    EXPECT_EQ(red_of(g.color_at(0.5f)), 150);
    EXPECT_EQ(red_of(g.color_at(-3.0f)), 10);
    EXPECT_EQ(red_of(g.color_at(7.0f)), 200);
    // A t on a stop takes the lower segment, which ends in that stop's colour.
    const Gradient3 r = ramp();
    EXPECT_EQ(red_of(r.color_at(0.5f)), 128);
}

TEST(Paint, MixRoundsEveryChannelAlphaIncluded) {
    // Each channel rounds half up: 127.5 gives 128, 15 stays 15, and alpha 0 to 255 gives 128.
    const uint32_t c = gfx::mix({0, 10, 255, 0}, {255, 20, 0, 255}, 0.5f);
    EXPECT_EQ(c, Rgba(128, 15, 128, 128).draw_word());
}

TEST(Paint, AngledFadedClampsItsFade) {
    // Every stop has alpha 200, so the fade, clamped to 0..1, scales it: 0.9 gives 180, 2 gives
    // 200, and -1 gives 0.
    const Gradient3 g{{{{0.0f, {255, 0, 0, 200}}, {0.5f, {255, 0, 0, 200}}, {1.0f, {255, 0, 0, 200}}}}};
    const Rect r{0, 0, 10, 10};
    const auto alpha = [&](float fade) {
        return alpha_of(PaintSampler::prepare(Paint::angled_faded(g, 120, fade), r).color_at(5, 5));
    };
    EXPECT_EQ(alpha(2.0f), 200);
    EXPECT_EQ(alpha(1.0f), 200);
    EXPECT_EQ(alpha(0.9f), 180);
    EXPECT_EQ(alpha(-1.0f), 0);
}

TEST(Blend, PixelAndSpanRulesRoundDifferently) {
    uint8_t px[4] = {0, 0, 0, 0};
    // The result's alpha is 255 although the source word's alpha byte is 0.
    gfx::blend_pixel(px, 0x00FFFFFFu, 0.5f);
    EXPECT_EQ(px[0], 128);
    EXPECT_EQ(px[3], 255);

    // Span weights are integers: 128 gives 128, but 127 gives 126. Weight 0 leaves even alpha at
    // 0, and weights above 255 act as 255.
    const auto span = [](int32_t weight) {
        std::vector<uint8_t> run(4, 0);
        gfx::blend_span(run, 0xFFFFFFFFu, weight);
        return run;
    };
    EXPECT_EQ(span(128), (std::vector<uint8_t>{128, 128, 128, 255}));
    EXPECT_EQ(span(127), (std::vector<uint8_t>{126, 126, 126, 255}));
    EXPECT_EQ(span(0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(span(255), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(span(1'000'000), (std::vector<uint8_t>{255, 255, 255, 255}));  // above 255 acts as 255
}

TEST(Blend, PixelKernelMatchesItsScalarTwin) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200000; ++i) {
        uint8_t a[4], b[4];
        for (int c = 0; c < 4; ++c) a[c] = b[c] = uint8_t(rng());
        const uint32_t source = uint32_t(rng());
        // The first 100 weights step from 0 to 1 in ninety-ninths, including both ends; the rest
        // are random in steps of 0.00001.
        const float w = i < 100 ? float(i) / 99.0f : float(rng() % 100001) / 100000.0f;
        gfx::blend_pixel(a, source, w);
        gfx::blend_pixel_scalar(b, source, w);
        ASSERT_TRUE(std::equal(a, a + 4, b)) << w;
    }
}

TEST(Blend, PixelThresholds) {
    struct Case {
        float a;
        uint8_t red;
        uint8_t alpha;
    };
    // Weight 0.002 or NaN leaves the pixel as it was. Weight 0.0021 writes alpha 255 while red
    // still rounds to 100. Weights of 0.998 and above give the source red, 0xC8 (200).
    const Case cases[] = {
        {0.002f, 100, 0},                                                  // untouched, alpha too
        {std::nanf(""), 100, 0}, {0.0021f, 100, 255}, {0.998f, 200, 255},  // copied
        {2.0f, 200, 255},
    };
    for (const Case& c : cases) {
        uint8_t px[4] = {100, 100, 100, 0};
        gfx::blend_pixel(px, 0xFF0000C8u, c.a);
        EXPECT_EQ(px[0], c.red) << c.a;
        EXPECT_EQ(px[3], c.alpha) << c.a;
    }
}

}  // namespace
}  // namespace slx

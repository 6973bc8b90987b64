#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

constexpr Rgba opaque_white{255, 255, 255, 255};
constexpr uint32_t white_word = 0xFFFFFFFFu;

Canvas black_canvas(uint32_t w, uint32_t h) {
    Canvas c;
    c.resize(w, h);
    for (size_t i = 0; i < c.pixels().size(); i += 4) c.pixels()[i] = c.pixels()[i + 1] = c.pixels()[i + 2] = 0;
    return c;
}

uint8_t red_at(const Canvas& c, uint32_t x, uint32_t y) { return c.pixel(x, y)[0]; }

// Sets the live radius scale for one test.
struct RadiusScale {
    explicit RadiusScale(float s) { theme::set_radius_scale(s); }
    ~RadiusScale() { theme::set_radius_scale(1.0f); }
};

TEST(RoundedFill, RadiusBeyondHalfTheSideMakesACircle) {
    Canvas c = black_canvas(12, 12);
    c.fill_rounded_rect({0, 0, 10, 10}, Paint::solid(opaque_white), 20.0f, 1.0f);
    for (uint32_t j = 0; j < 12; ++j) {
        for (uint32_t i = 0; i < 12; ++i) {
            const float d = std::hypot(float(i) + 0.5f - 5.0f, float(j) + 0.5f - 5.0f);
            const float coverage = std::clamp(5.0f - d + 0.5f, 0.0f, 1.0f);
            EXPECT_NEAR(red_at(c, i, j), coverage * 255.0f, 1.0f) << i << "," << j;
        }
    }
}

TEST(RoundedFill, RadiusScaleShrinksEdgesAndInteriorAlike) {
    Canvas scaled = black_canvas(60, 40);
    {
        const RadiusScale half(0.5f);
        scaled.fill_rounded_rect({3.25f, 2.5f, 50, 30}, Paint::vertical(opaque_white, {255, 0, 0, 255}), 12.0f, 1.0f);
    }
    Canvas plain = black_canvas(60, 40);
    plain.fill_rounded_rect({3.25f, 2.5f, 50, 30}, Paint::vertical(opaque_white, {255, 0, 0, 255}), 6.0f, 1.0f);
    EXPECT_TRUE(std::equal(scaled.pixels().begin(), scaled.pixels().end(), plain.pixels().begin()));
}

TEST(RoundedFill, ClipsAtTheLeftEdge) {
    Canvas c = black_canvas(20, 10);
    c.fill_rounded_rect({-5, 0, 10, 10}, Paint::solid(opaque_white), 0.0f, 1.0f);
    EXPECT_EQ(red_at(c, 0, 5), 255);
    EXPECT_EQ(red_at(c, 4, 5), 255);
    EXPECT_EQ(red_at(c, 5, 5), 0);

    Canvas off = black_canvas(20, 10);
    const Canvas before = off;
    off.fill_rounded_rect({-15, 0, 10, 10}, Paint::solid(opaque_white), 2.0f, 1.0f);
    EXPECT_TRUE(std::equal(off.pixels().begin(), off.pixels().end(), before.pixels().begin()));
}

TEST(RoundedFill, SquareVerticalFillCopiesOpaqueColoursExactly) {
    Canvas c = black_canvas(30, 30);
    c.fill_rounded_rect({5, 5, 20, 20}, Paint::vertical({10, 20, 30, 255}, {200, 100, 50, 255}), 0.0f, 1.0f);
    // Row 15 mixes at t = (15.5 - 5) / 20.
    const uint8_t* p = c.pixel(15, 15);
    EXPECT_EQ(p[0], uint8_t(10 + 0.525f * 190 + 0.5f));
    EXPECT_EQ(p[1], uint8_t(20 + 0.525f * 80 + 0.5f));
    EXPECT_EQ(red_at(c, 4, 15), 0);
    EXPECT_EQ(red_at(c, 25, 15), 0);
    EXPECT_EQ(c.pixel(5, 15)[0], p[0]);  // edge pixel, fully covered, copied by the float rule
}

TEST(RoundedFill, InteriorSpanAndEdgeWorkerDifferOnlyByRounding) {
    // Half-transparent white over black: the span rule and the float rule may
    // differ by one step, never more.
    Canvas c = black_canvas(40, 20);
    c.fill_rounded_rect({2, 2, 36, 16}, Paint::solid({255, 255, 255, 127}), 4.0f, 1.0f);
    EXPECT_EQ(red_at(c, 20, 10), 126);  // span: 255 x 127 / 256, floored
    EXPECT_EQ(red_at(c, 2, 10), 127);   // edge worker: 255 x 127/255 + 0.5, truncated
}

TEST(RectPaint, WholePixelSidesAndFractionalRows) {
    Canvas c = black_canvas(40, 20);
    c.fill_rect_paint({10.5f, 10.25f, 10, 1}, Paint::solid(opaque_white), 1.0f);
    EXPECT_EQ(red_at(c, 10, 10), 0);
    EXPECT_EQ(red_at(c, 11, 10), 191);  // 0.75 x 255 + 0.5 = 191.75: weight 191, span rule
    EXPECT_EQ(red_at(c, 20, 10), 191);
    EXPECT_EQ(red_at(c, 21, 10), 0);
    EXPECT_EQ(red_at(c, 15, 11), 63);  // weight 64: 255 x 64 / 256
    EXPECT_EQ(red_at(c, 15, 12), 0);
    EXPECT_EQ(red_at(c, 15, 9), 0);
}

TEST(RectPaint, GradientsBlendPerPixel) {
    Canvas c = black_canvas(10, 2);
    c.fill_rect_paint({0, 0, 10, 1}, Paint::horizontal({0, 0, 0, 255}, opaque_white), 1.0f);
    EXPECT_EQ(red_at(c, 0, 0), 13);   // t = 0.05
    EXPECT_EQ(red_at(c, 9, 0), 242);  // t = 0.95
    EXPECT_EQ(red_at(c, 5, 1), 0);
}

TEST(Outline, OnePixelRingAtFullWeight) {
    Canvas c = black_canvas(20, 20);
    c.stroke_rounded_rect({5, 5, 10, 8}, white_word, 0.0f, 1.0f, 1.0f);
    for (uint32_t j = 0; j < 20; ++j) {
        for (uint32_t i = 0; i < 20; ++i) {
            const bool inside = i >= 5 && i < 15 && j >= 5 && j < 13;
            const bool ring = inside && (i == 5 || i == 14 || j == 5 || j == 12);
            EXPECT_EQ(red_at(c, i, j), ring ? 255 : 0) << i << "," << j;
        }
    }
}

TEST(Outline, InteriorSkipChangesNothing) {
    // A wide ring: the skipped columns would have had no coverage.
    Canvas c = black_canvas(200, 100);
    c.stroke_rounded_rect({10.3f, 10.6f, 170.2f, 70.9f}, white_word, 9.0f, 2.5f, 1.0f);
    for (uint32_t j = 20; j < 70; ++j)
        for (uint32_t i = 20; i < 170; ++i) ASSERT_EQ(red_at(c, i, j), 0) << i << "," << j;
    EXPECT_GT(red_at(c, 11, 40), 0);
    EXPECT_GT(red_at(c, 179, 40), 0);
}

// Skipping the deep inside of an outline changes nothing: every pixel is
// what the ring's coverage rule gives when visited one by one.
TEST(Outline, SkippedInsideMatchesEveryPixelVisited) {
    struct Case {
        Rect r;
        float radius;
        float line_width;
    };
    const Case cases[] = {
        {{10.3f, 8.6f, 170.2f, 44.0f}, 100, 1},  // a pill button
        {{10, 10, 170, 60}, 12, 2.5f},           // a card
        {{4.5f, 4.5f, 30, 120}, 15, 1},          // a tall pill
        {{20, 20, 100, 40}, 0, 6},               // square corners, a thick line
    };
    for (const Case& k : cases) {
        Canvas ours = black_canvas(200, 140);
        Canvas each = black_canvas(200, 140);
        ours.stroke_rounded_rect(k.r, 0xC8FFFFFFu, k.radius, k.line_width, 0.8f);
        const float m = std::max(std::min({k.radius, k.r.width / 2, k.r.height / 2}), 0.0f);
        const float hw = k.r.width / 2;
        const float hh = k.r.height / 2;
        for (uint32_t j = 0; j < 140; ++j) {
            for (uint32_t i = 0; i < 200; ++i) {
                const float qx = std::fabs(float(i) + 0.5f - (k.r.x + hw)) + (m - hw);
                const float qy = std::fabs(float(j) + 0.5f - (k.r.y + hh)) + (m - hh);
                const float d = qx > 0 && qy > 0 ? std::sqrt(qx * qx + qy * qy) : std::max(qx, qy);
                const float s = d - m;
                const float c = std::clamp(s + k.line_width + 0.5f, 0.0f, 1.0f) * std::clamp(0.5f - s, 0.0f, 1.0f);
                if (c > 0.0f)
                    gfx::blend_pixel_scalar(each.pixel(i, j), 0xC8FFFFFFu, c * 0.8f * (200.0f * 0.003921569f));
            }
        }
        ASSERT_TRUE(std::equal(each.pixels().begin(), each.pixels().end(), ours.pixels().begin())) << k.r.width;
    }
}

TEST(Shadow, EdgePixelGetsHalfWeight) {
    for (const float blur : {7.9f, 10.0f, 18.0f}) {
        Canvas c = black_canvas(200, 200);
        // The left edge at x = 100.5 runs through the centres of column 100,
        // which with these blurs is a grid point (steps 1, 2 and 4).
        c.drop_shadow({100.5f, 60, 60, 80}, white_word, 0.0f, 0.0f, blur, 1.0f);
        EXPECT_EQ(red_at(c, 100, 100), 128) << blur;
        EXPECT_GT(red_at(c, 130, 100), 250) << blur;
        EXPECT_EQ(red_at(c, 10, 100), 0) << blur;
    }
}

TEST(Shadow, MovesDownByTheOffset) {
    Canvas c = black_canvas(100, 100);
    c.drop_shadow({20, 20, 40, 20.5f}, white_word, 4.0f, 10.0f, 2.0f, 1.0f);
    EXPECT_EQ(red_at(c, 40, 50), 128);  // bottom edge at 20 + 10 + 20.5
    EXPECT_EQ(red_at(c, 40, 25), 0);
}

TEST(Shadow, OnlyAnOpaqueSolidFillCoversPixels) {
    const Rect r{10, 10, 100, 50};
    const Paint opaque = Paint::solid({30, 20, 60, 255});
    struct Case {
        const char* what;
        Rect rect;
        Paint paint;
        float opacity;
        bool covers;
    };
    const Case cases[] = {
        {"opaque", r, opaque, 1.0f, true},
        {"translucent colour", r, Paint::solid({30, 20, 60, 254}), 1.0f, false},
        {"gradient", r, Paint::vertical(opaque_white, opaque_white), 1.0f, false},
        {"faded", r, opaque, 0.99f, false},
        {"NaN opacity", r, opaque, std::nanf(""), false},
        {"NaN position", {std::nanf(""), 10, 100, 50}, opaque, 1.0f, false},
        {"infinite size", {10, 10, INFINITY, 50}, opaque, 1.0f, false},
        {"two pixels wide", {10, 10, 2, 50}, opaque, 1.0f, false},
    };
    const Canvas c = black_canvas(200, 100);
    for (const Case& k : cases) EXPECT_EQ(!c.fill_cover(k.rect, k.paint, 8, k.opacity).empty(), k.covers) << k.what;
    // Centres from x + 1 to x + w - 1, and from y + m to y + h - m.
    const PixelBox box = c.fill_cover(r, opaque, 8, 1);
    EXPECT_EQ(box.x0, 11);
    EXPECT_EQ(box.x1, 109);
    EXPECT_EQ(box.y0, 18);
    EXPECT_EQ(box.y1, 52);
}

// Leaving out a box changes no pixel outside it and touches none inside,
// wherever the box lies against the shadow's grid.
TEST(Shadow, HiddenPixelsAreLeftAloneAndTheRestUnchanged) {
    const Rect r{30.5f, 20.25f, 120, 80};
    const PixelBox boxes[] = {
        {40, 30, 140, 90},    // inside the shape
        {41, 31, 139, 97},    // off the grid's phase
        {0, 0, 200, 60},      // whole rows
        {-50, -50, 35, 500},  // beyond the canvas
        {90, 70, 91, 71},     // one pixel
        {60, 60, 60, 90},     // empty
    };
    for (const float blur : {5.0f, 9.0f, 40.0f}) {
        for (const PixelBox& box : boxes) {
            std::mt19937 rng(3);
            Canvas before = black_canvas(200, 160);
            for (uint8_t& b : before.pixels()) b = uint8_t(rng());
            Canvas whole = before;
            Canvas part = before;
            whole.drop_shadow(r, 0xC0102030u, 14, 6, blur, 0.9f);
            part.drop_shadow(r, 0xC0102030u, 14, 6, blur, 0.9f, box);
            for (uint32_t j = 0; j < 160; ++j) {
                for (uint32_t i = 0; i < 200; ++i) {
                    const bool in = !box.empty() && i >= box.x0 && i < box.x1 && j >= box.y0 && j < box.y1;
                    const Canvas& want = in ? before : whole;
                    ASSERT_TRUE(std::equal(want.pixel(i, j), want.pixel(i, j) + 4, part.pixel(i, j)))
                        << "blur " << blur << " box " << box.x0 << "," << box.y0 << " pixel " << i << "," << j;
                }
            }
        }
    }
}

// A sheet's back layers drawn with and without leaving out what its fill
// covers give the same bytes.
TEST(Shadow, PixelsTheFillCoversMayBeLeftOut) {
    struct Case {
        Rect rect;
        float radius;
        float scale;  // the live radius scale
        float blur;
    };
    const Case cases[] = {
        {{40.3f, 30.7f, 200.4f, 120.2f}, 22, 1.0f, 56},  // a sheet, step 4
        {{40, 30, 200, 120}, 44, 0.5f, 28},              // scaled corners
        {{-20.5f, -10.25f, 150, 90}, 0, 1.0f, 10},       // square corners, off the top left
        {{200.5f, 150.5f, 150, 90}, 12, 2.0f, 3},        // off the bottom right, step 1
        {{10, 10, 280, 180}, 500, 1.0f, 16},             // a pill
        {{60, 40, 2.5f, 150}, 22, 1.0f, 16},             // too thin: nothing left out
    };
    const Paint fill = Paint::solid({30, 20, 60, 255});
    for (const Case& k : cases) {
        RadiusScale scale(k.scale);
        std::mt19937 rng(5);
        Canvas expected = black_canvas(300, 200);
        for (uint8_t& b : expected.pixels()) b = uint8_t(rng());
        Canvas actual = expected;
        const auto draw = [&](Canvas& c, const PixelBox& hidden) {
            c.fill_rect_paint({0, 0, 300, 200}, Paint::solid({1, 2, 3, 230}), 0.6f, hidden);
            c.drop_shadow(k.rect, 0xBE0F0205u, k.radius, 20, k.blur, 1, hidden);
            c.fill_rounded_rect(k.rect, fill, k.radius, 1);
        };
        draw(expected, {});
        draw(actual, actual.fill_cover(k.rect, fill, k.radius, 1));
        ASSERT_TRUE(std::equal(expected.pixels().begin(), expected.pixels().end(), actual.pixels().begin()))
            << k.rect.x << "," << k.rect.y;
    }
}

TEST(Radial, OverwritesEveryPixelOpaque) {
    const Gradient3 g{{{{0.0f, {255, 0, 0, 0}}, {0.5f, {0, 255, 0, 0}}, {1.0f, {0, 0, 255, 0}}}}};
    Canvas c = black_canvas(100, 100);
    c.fill_radial_gradient({g, 120, 90, 50, -10});
    // The centre lies above the canvas: the top row is nearer to it.
    EXPECT_GT(c.pixel(50, 0)[1], c.pixel(50, 99)[1]);
    for (size_t i = 3; i < c.pixels().size(); i += 4) ASSERT_EQ(c.pixels()[i], 255);

    c.fill_radial_gradient({g, 10, 10, 50, 50});
    EXPECT_EQ(c.pixel(0, 0)[2], 255);  // beyond the radii: the last stop
    EXPECT_EQ(c.pixel(0, 0)[0], 0);
}

TEST(Mask, ClipsColumnsLeftOfTheCanvas) {
    Canvas c = black_canvas(10, 4);
    const std::vector<uint8_t> mask(5 * 2, 255);
    c.blend_mask(-3, 1, 5, 2, mask, 1.0f, 0xFF3366CCu);
    EXPECT_EQ(c.pixel(0, 1)[0], 0xCC);  // weight 1: the colour is copied
    EXPECT_EQ(c.pixel(1, 2)[2], 0x33);
    EXPECT_EQ(c.pixel(2, 1)[0], 0);
    EXPECT_EQ(c.pixel(0, 0)[0], 0);
    EXPECT_EQ(c.pixel(0, 3)[0], 0);
}

TEST(Mask, TooShortOrEmptyMasksDrawNothing) {
    Canvas c = black_canvas(10, 10);
    const Canvas before = c;
    const std::vector<uint8_t> mask(15, 255);
    c.blend_mask(0, 0, 4, 4, mask, 1.0f, white_word);
    c.blend_mask(0, 0, 0, 4, mask, 1.0f, white_word);
    c.blend_mask(0, 0, 4, -1, mask, 1.0f, white_word);
    c.blend_mask(2147483600, 2147483600, 3, 5, mask, 1.0f, white_word);
    c.blend_mask(-2147483647 - 1, 0, 3, 5, mask, 1.0f, white_word);
    EXPECT_TRUE(std::equal(c.pixels().begin(), c.pixels().end(), before.pixels().begin()));
}

}  // namespace
}  // namespace slx

#include "ui/gfx/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/cpu_features.hpp"
#include "ui/gfx/blend.hpp"
#include "ui/gfx/blend_impl.hpp"
#include "ui/gfx/gradient_impl.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {
namespace {

constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba white{255, 255, 255, 255};

Gradient3 ramp(float p1 = 0.5f) { return {{{{0.0f, black}, {p1, {128, 128, 128, 255}}, {1.0f, white}}}}; }

uint8_t red_of(uint32_t draw_word) { return uint8_t(draw_word); }
uint8_t alpha_of(uint32_t draw_word) { return uint8_t(draw_word >> 24); }

TEST(Canvas, StartsAsOnePixelOfTheClearColour) {
    const Canvas c;
    EXPECT_EQ(c.width(), 1u);
    EXPECT_EQ(c.height(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(c.pixels().begin(), c.pixels().end()), (std::vector<uint8_t>{7, 6, 13, 255}));
}

TEST(Canvas, ResizeClearsEveryPixelEvenAtTheSameSize) {
    Canvas c;
    c.resize(3, 2);
    ASSERT_EQ(c.pixels().size(), 24u);
    c.fill_rect_paint({0, 0, 3, 2}, Paint::solid(white), 1.0f);
    c.resize(3, 2);
    for (size_t i = 0; i < 24; i += 4) {
        EXPECT_EQ(c.pixels()[i], 0x07);
        EXPECT_EQ(c.pixels()[i + 1], 0x06);
        EXPECT_EQ(c.pixels()[i + 2], 0x0D);
        EXPECT_EQ(c.pixels()[i + 3], 0xFF);
    }
    c.resize(0, 5);
    EXPECT_TRUE(c.pixels().empty());
    c.fill_rounded_rect({0, 0, 10, 10}, Paint::solid(white), 2.0f, 1.0f);  // draws nothing, touches nothing
}

TEST(Colour, WordsKeepTheirByteOrders) {
    const Rgba c{0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(c.palette_word(), 0x12345678u);
    EXPECT_EQ(c.draw_word(), 0x78563412u);
    EXPECT_EQ(gfx::swap_word(c.palette_word()), c.draw_word());
    EXPECT_EQ(Rgba::from_draw_word(c.draw_word()), c);
    EXPECT_EQ(Rgba::from_palette_word(c.palette_word()), c);
    EXPECT_EQ(gfx::with_alpha(0x123456FFu, 0x80), 0x80563412u);
}

TEST(Paint, VerticalOnAHalfPixelTallRectUsesHeightOne) {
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
    const Case cases[] = {
        {0, 50, 0, 255},   // top edge: t = 1
        {0, 50, 50, 0},    // bottom edge: t = 0
        {0, 50, 25, 128},  // centre: stop 1 exactly
        {90, 0, 25, 0},    // left edge
        {90, 100, 25, 255},
        {180, 50, 0, 0},  // top to bottom
        {180, 50, 50, 255},
    };
    for (const Case& c : cases) {
        const PaintSampler s = PaintSampler::prepare(Paint::angled(ramp(), c.angle), {0, 0, 100, 50});
        EXPECT_EQ(red_of(s.color_at(c.x, c.y)), c.red) << c.angle << " at " << c.x << "," << c.y;
    }
    const PaintSampler s = PaintSampler::prepare(Paint::angled(ramp(), 90), {0, 0, 100, 50});
    EXPECT_NEAR(1.0f / s.inverse_extent, 100.0f, 1e-4f);
}

TEST(Paint, GradientStopsAtTheSamePosition) {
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
    const uint32_t c = gfx::mix({0, 10, 255, 0}, {255, 20, 0, 255}, 0.5f);
    EXPECT_EQ(c, Rgba(128, 15, 128, 128).draw_word());
}

TEST(Paint, AngledFadedClampsItsFade) {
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
    gfx::blend_pixel(px, 0x00FFFFFFu, 0.5f);
    EXPECT_EQ(px[0], 128);
    EXPECT_EQ(px[3], 255);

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
    const Case cases[] = {
        {0.002f, 100, 0},  // untouched, alpha too
        {std::nanf(""), 100, 0},
        {0.0021f, 100, 255},
        {0.998f, 200, 255},  // copied
        {2.0f, 200, 255},
    };
    for (const Case& c : cases) {
        uint8_t px[4] = {100, 100, 100, 0};
        gfx::blend_pixel(px, 0xFF0000C8u, c.a);
        EXPECT_EQ(px[0], c.red) << c.a;
        EXPECT_EQ(px[3], c.alpha) << c.a;
    }
}

#ifdef __SSE2__
TEST(Blend, VectorSpanMatchesTheScalarKernel) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const size_t pixels = rng() % 70;
        std::vector<uint8_t> a(pixels * 4);
        for (uint8_t& b : a) b = uint8_t(rng());
        std::vector<uint8_t> b = a;
        const uint32_t source = rng();
        const int32_t weight = rng() % 4 == 0 ? 255 : int32_t(rng() % 255) + 1;
        const int32_t w = weight + (weight >> 7);
        std::vector<uint8_t> c = a;
        gfx::blend_span_scalar(a, source, w);
        gfx::blend_span_sse2(b, source, w);
        ASSERT_EQ(a, b) << "weight " << weight;
        // The public entry, whose opaque runs are plain stores.
        gfx::blend_span(c, source, weight);
        ASSERT_EQ(a, c) << "weight " << weight;
    }
}

TEST(Blend, VectorMaskKernelsMatchTheScalarKernel) {
    std::mt19937 rng(13);
    // Opacities around both thresholds and outside 0..1; colour alphas
    // opaque, part and none; blocks narrower and wider than a vector step,
    // inside wider rows whose other bytes must stay as they were.
    const float opacities[] = {1.0f, 0.8f, 0.5f, 0.51f, 0.0021f, 0.0f, -1.0f, 2.0f, std::nanf(""), INFINITY};
    const uint32_t alphas[] = {255, 200, 128, 1, 0};
    const bool avx2 = cpu::has_avx2();
    for (float opacity : opacities)
        for (uint32_t alpha : alphas)
            for (size_t width = 0; width < 20; ++width) {
                const size_t height = 1 + rng() % 3, coverage_stride = width + rng() % 3, pixel_stride = width * 4 + 12;
                std::vector<uint8_t> coverage(coverage_stride * height);
                for (uint8_t& k : coverage) {
                    const uint32_t pick = rng() % 4;
                    k = pick == 0 ? 0 : (pick == 1 ? 255 : uint8_t(rng()));
                }
                std::vector<uint8_t> want(pixel_stride * height);
                for (uint8_t& b : want) b = uint8_t(rng());
                std::vector<uint8_t> sse2 = want, wide = want;
                const uint32_t color = alpha << 24 | (rng() & 0xFFFFFFu);
                const float a = float(alpha) * gfx::inv255;
                const auto block = [&](std::vector<uint8_t>& pixels) {
                    return gfx::MaskBlock{coverage.data(), coverage_stride, pixels.data() + 4, pixel_stride, width, height};
                };
                gfx::blend_mask_block_scalar(block(want), color, opacity, a);
                gfx::blend_mask_block_sse2(block(sse2), color, opacity, a);
                ASSERT_EQ(want, sse2) << "opacity " << opacity << " alpha " << alpha << " width " << width;
                if (!avx2) continue;
                gfx::blend_mask_block_avx2(block(wide), color, opacity, a);
                ASSERT_EQ(want, wide) << "opacity " << opacity << " alpha " << alpha << " width " << width;
            }
    // Every coverage byte over every background byte, where rounding ties
    // show: row d holds pixels (d, 255 - d, d ^ 0x5A), column k coverage k.
    std::vector<uint8_t> coverage(256 * 256), background(256 * 256 * 4);
    for (size_t d = 0; d < 256; ++d)
        for (size_t k = 0; k < 256; ++k) {
            coverage[d * 256 + k] = uint8_t(k);
            uint8_t* p = &background[(d * 256 + k) * 4];
            p[0] = uint8_t(d), p[1] = uint8_t(255 - d), p[2] = uint8_t(d ^ 0x5A), p[3] = 255;
        }
    for (float opacity : {1.0f, 0.8f, 0.5f})
        for (uint32_t color : {0xFFFFFFFFu, 0x80204060u, 0xFF000000u, 0xC0FF8000u}) {
            const float a = float(color >> 24) * gfx::inv255;
            std::vector<uint8_t> want = background, sse2 = background, wide = background;
            const auto block = [&](std::vector<uint8_t>& pixels) {
                return gfx::MaskBlock{coverage.data(), 256, pixels.data(), 256 * 4, 256, 256};
            };
            gfx::blend_mask_block_scalar(block(want), color, opacity, a);
            gfx::blend_mask_block_sse2(block(sse2), color, opacity, a);
            ASSERT_EQ(want, sse2) << "opacity " << opacity << " colour " << color;
            if (!avx2) continue;
            gfx::blend_mask_block_avx2(block(wide), color, opacity, a);
            ASSERT_EQ(want, wide) << "opacity " << opacity << " colour " << color;
        }
}

TEST(Blend, VectorPixelRunMatchesTheScalarKernel) {
    std::mt19937 rng(13);
    const float inf = std::numeric_limits<float>::infinity();
    // The thresholds and their neighbours, and weights no caller should pass.
    const float specials[] = {0.0f,    -0.0f, -1.0f,         0.002f, 0.0020001f, 0.998f, 0.9979999f,
                              1.0f,    2.0f,  std::nanf(""), inf,    -inf,       1e30f};
    for (int round = 0; round < 3000; ++round) {
        const size_t pixels = rng() % 23;
        std::vector<uint8_t> a(pixels * 4);
        for (uint8_t& b : a) b = uint8_t(rng());
        std::vector<float> weights(pixels + rng() % 3);  // may be longer than the run
        for (float& w : weights)
            w = rng() % 4 == 0 ? specials[rng() % std::size(specials)] : float(rng() % 100001) / 100000.0f;
        const uint32_t source = rng();
        std::vector<uint8_t> b = a;
        std::vector<uint8_t> c = a;
        gfx::blend_pixels_scalar(a, source, weights);
        gfx::blend_pixels_sse2(b, source, weights);
        ASSERT_EQ(a, b) << "round " << round;
        // The scalar kernel is blend_pixel, pixel by pixel.
        for (size_t i = 0; i < pixels; ++i) gfx::blend_pixel_scalar(&c[i * 4], source, weights[i]);
        ASSERT_EQ(a, c) << "round " << round;
    }
}

TEST(Gradient, VectorColoursMatchTheScalarRule) {
    std::mt19937 rng(9);
    const auto f = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100000) / 100000.0f; };
    const float specials[] = {0.0f, -0.0f, 1.0f, 0.45f, 0.5f, std::nanf(""), 1e30f, -1e30f, 0.4999999f};
    for (int round = 0; round < 500; ++round) {
        Gradient3 g;
        float p = f(-0.2f, 0.5f);
        for (ColorStop& s : g.stops) {
            s.position = p;
            p += rng() % 4 == 0 ? 0.0f : f(0.0f, 0.6f);
            s.color = Rgba::from_draw_word(rng());
        }
        if (round % 50 == 0) g.stops[1].position = std::nanf("");
        std::vector<float> t(37);
        for (float& v : t) v = rng() % 5 == 0 ? specials[rng() % std::size(specials)] : f(-0.3f, 1.3f);
        std::vector<uint32_t> a(t.size()), b(t.size());
        gfx::gradient_colors_scalar(g, t.data(), a.data(), t.size());
        gfx::gradient_colors_sse2(g, t.data(), b.data(), t.size());
        ASSERT_EQ(a, b) << round;
    }
}
#endif

}  // namespace
}  // namespace slx

// The rasteriser against cairo drawing the same thing on the same
// background, with per-channel tolerances.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ui/gfx/cairo_reference_impl.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

using test::add_stop;
using test::max_difference;
using test::rounded_path;

constexpr float pi = 3.14159265f;

Canvas cleared(uint32_t w, uint32_t h) {
    Canvas c;
    c.resize(w, h);
    return c;
}

TEST(CairoCompare, LinearGradientsWithinOne) {
    const Rgba a{250, 30, 200, 255};
    const Rgba mid{20, 220, 90, 255};
    const Rgba b{10, 40, 255, 255};
    const Rect r{9, 7, 110, 64};
    struct Case {
        Paint paint;
        float x0, y0, x1, y1;  // the cairo gradient line
        std::vector<float> stops;
    };
    std::vector<Case> cases = {
        {Paint::vertical(a, b), r.x, r.y, r.x, r.y + r.height, {0, 1}},
        {Paint::horizontal(a, b), r.x, r.y, r.x + r.width, r.y, {0, 1}},
    };
    for (const float p1 : {0.5f, 0.45f}) {
        for (const float angle : {0.0f, 33.0f, 90.0f, 120.0f, 180.0f, 270.0f}) {
            const float rad = angle * pi / 180.0f;
            // A unit direction in y-down pixels: angle 0 points up (dy = -1), angle 90 points
            // right (dx = 1).
            const float dx = std::sin(rad), dy = -std::cos(rad);
            // The length of the rectangle's projection on that direction, so the gradient line
            // spans corner to corner. At 33°: 110 × 0.545 + 64 × 0.839 ≈ 113.6.
            const float extent = std::fabs(r.width * dx) + std::fabs(r.height * dy);
            const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
            const Gradient3 g{{{{0.0f, a}, {p1, mid}, {1.0f, b}}}};
            // The cairo line is centred on the rectangle and reaches extent / 2 either way along
            // the direction.
            cases.push_back({Paint::angled(g, angle),
                             cx - dx * extent / 2,
                             cy - dy * extent / 2,
                             cx + dx * extent / 2,
                             cy + dy * extent / 2,
                             {0, p1, 1}});
        }
    }
    for (const Case& c : cases) {
        Canvas ours = cleared(128, 80);
        test::CairoCanvas ref(128, 80);
        // Copies the background into cairo before either side draws, so both start from the same
        // pixels.
        ref.load(ours);
        ours.fill_rect_paint(r, c.paint, 1.0f);
        cairo_pattern_t* p = cairo_pattern_create_linear(c.x0, c.y0, c.x1, c.y1);
        // Cases with two stops use only the end colours; three-stop cases put the middle colour at
        // p1, kept in stops[1].
        if (c.stops.size() == 2) {
            add_stop(p, 0, a);
            add_stop(p, 1, b);
        } else {
            add_stop(p, 0, a);
            add_stop(p, c.stops[1], mid);
            add_stop(p, 1, b);
        }
        cairo_set_source(ref.cr(), p);
        cairo_rectangle(ref.cr(), r.x, r.y, r.width, r.height);
        cairo_fill(ref.cr());
        cairo_pattern_destroy(p);
        EXPECT_LE(max_difference(ours, ref), 1) << int(c.paint.kind) << " angle " << c.paint.angle;
    }
}

TEST(CairoCompare, NightRadialGradientWithinOne) {
    const auto draw = [](uint32_t w, uint32_t h, const Gradient3& g) {
        Canvas ours = cleared(w, h);
        // cairo paints the whole surface with no background loaded, so every pixel on both sides
        // is compared.
        ours.fill_radial_gradient({g, 120, 90, 50, -10});
        test::CairoCanvas ref{int(w), int(h)};
        cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        // Stop colours are forced opaque whatever the gradient holds.
        for (const ColorStop& s : g.stops) add_stop(p, s.position, {s.color.r, s.color.g, s.color.b, 255});
        // PAD keeps the last stop's colour beyond radius 1 instead of leaving those pixels
        // transparent.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_matrix_t m;
        // cairo applies the translate first and the scale second. Pixel (x, y) therefore maps to
        // ((x - 0.5w) / 1.2w, (y + 0.1h) / 0.9h). The ellipse is centred at half the width, a
        // tenth of the height above the top, with radii 1.2w and 0.9h.
        cairo_matrix_init_scale(&m, 1.0 / (1.2 * w), 1.0 / (0.9 * h));
        cairo_matrix_translate(&m, -0.5 * w, 0.1 * h);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(ref.cr(), p);
        cairo_paint(ref.cr());
        cairo_pattern_destroy(p);
        return max_difference(ours, ref);
    };
    const auto word = [](ColorKey k) { return Rgba::from_palette_word(theme::palette_word(k)); };
    const Gradient3 night{
        {{{0.0f, word(ColorKey::night0)}, {0.45f, word(ColorKey::night1)}, {1.0f, word(ColorKey::night2)}}}};
    // Widely spread channels make rounding differences show more clearly than the darker night
    // stops.
    const Gradient3 bright{{{{0.0f, {255, 240, 10, 255}}, {0.45f, {10, 100, 255, 255}}, {1.0f, {200, 0, 60, 255}}}}};
    EXPECT_LE(draw(1000, 1000, night), 1);
    // Non-square sizes exercise the differing horizontal and vertical radii.
    EXPECT_LE(draw(1920, 1080, night), 1);
    EXPECT_LE(draw(640, 360, bright), 1);
}

struct ShapeCase {
    Rect rect;
    float radius;
    float line_width;  // 0: a fill
    float scale;
};

// Compares one rounded shape: zones far from the edges must be identical,
// straight sides close, corners looser (the coverage models differ there).
void compare_shape(const ShapeCase& c) {
    const Rect& r = c.rect;
    const Rgba color{230, 120, 40, 255};
    Canvas ours = cleared(96, 80);
    test::CairoCanvas ref(96, 80);
    ref.load(ours);
    // The radius scale is theme-wide, so it is set back to 1 right after drawing, before other
    // cases run.
    theme::set_radius_scale(c.scale);
    if (c.line_width > 0) ours.stroke_rounded_rect(r, color.draw_word(), c.radius, c.line_width, 1.0f);
    else ours.fill_rounded_rect(r, Paint::solid(color), c.radius, 1.0f);
    theme::set_radius_scale(1.0f);

    // The scaled radius, clamped to half the smaller side and to at least 0. For example, 1000 on
    // a 60 × 30 rect gives 15, and 12 at scale 0.5 gives 6.
    const float m = std::max(std::min({c.radius * c.scale, r.width / 2, r.height / 2}), 0.0f);
    cairo_set_source_rgb(ref.cr(), color.r / 255.0, color.g / 255.0, color.b / 255.0);
    rounded_path(ref.cr(), r.x, r.y, r.width, r.height, m);
    if (c.line_width > 0) {
        const float lw = c.line_width;
        // The inner path is inset by the line width, with radius m - lw. The even-odd fill colours
        // only the ring between the two paths, so the stroke lies wholly inside the rectangle.
        rounded_path(ref.cr(), r.x + lw, r.y + lw, r.width - 2 * lw, r.height - 2 * lw, std::max(m - lw, 0.0f));
        cairo_set_fill_rule(ref.cr(), CAIRO_FILL_RULE_EVEN_ODD);
    }
    cairo_fill(ref.cr());

    // Half a pixel beyond the rounded part plus a margin. For example, m = 6 with lw = 3 gives
    // 7.5.
    const float corner_zone = std::max(m, c.line_width) + 1.5f;
    int corner_max = 0;
    double corner_sum = 0;
    int corner_count = 0;
    for (uint32_t y = 0; y < 80; ++y) {
        for (uint32_t x = 0; x < 96; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // Distances to the nearest vertical and horizontal side lines;
            // corners are where both are small.
            const float dx = std::min(std::fabs(px - r.x), std::fabs(px - (r.x + r.width)));
            const float dy = std::min(std::fabs(py - r.y), std::fabs(py - (r.y + r.height)));
            const bool in_corner = dx < corner_zone && dy < corner_zone;
            // ox and oy are how far the pixel centre lies outside the box on each axis, and 0
            // inside.
            const float ox = std::max({r.x - px, px - (r.x + r.width), 0.0f});
            const float oy = std::max({r.y - py, py - (r.y + r.height), 0.0f});
            float edge = std::hypot(ox, oy);  // outside: distance to the box
            if (edge == 0.0f) {
                // Inside the box, the distance to the nearest side. For outlines it is also
                // measured to the inner edge, one line width in.
                edge = std::min(dx, dy);
                if (c.line_width > 0) edge = std::min(edge, std::fabs(edge - c.line_width));
            }
            int diff = 0;
            // Only the three colour channels are compared.
            for (int ch = 0; ch < 3; ++ch)
                diff = std::max(diff, std::abs(ours.pixel(x, y)[ch] - ref.channel(x, y, ch)));
            if (in_corner) {
                corner_max = std::max(corner_max, diff);
                corner_sum += diff;
                ++corner_count;
            } else if (edge > 1.0f) {
                ASSERT_EQ(diff, 0) << x << "," << y;
            } else {
                ASSERT_LE(diff, 10) << x << "," << y;
            }
        }
    }
    // Corners allow one large miss but a mean of at most 12 per corner pixel.
    EXPECT_LE(corner_max, 64);
    if (corner_count > 0) {
        EXPECT_LE(corner_sum / corner_count, 12.0);
    }
}

TEST(CairoCompare, RoundedFillsAndOutlines) {
    // Fractional and whole-pixel positions, so edges fall both inside pixels and on their borders.
    const Rect rects[] = {{10.3f, 8.6f, 70.4f, 50.2f}, {20.5f, 15.25f, 33.7f, 41.9f}, {7, 9, 60, 30}};
    for (const Rect& r : rects) {
        // Radius 0 gives square corners; 1000 is clamped to half the smaller side.
        for (const float radius : {0.0f, 2.0f, 8.0f, 12.0f, 1000.0f}) {
            for (const float scale : {0.5f, 1.0f}) {
                // A line width of 0 means a fill.
                for (const float lw : {0.0f, 1.0f, 2.0f, 3.0f}) {
                    SCOPED_TRACE(::testing::Message()
                                 << r.x << " radius " << radius << " scale " << scale << " lw " << lw);
                    compare_shape({r, radius, lw, scale});
                }
            }
        }
    }
}

TEST(CairoCompare, StraightSidesCoverTheExactFraction) {
    // Each side pixel of the middle row or column is covered by the fraction
    // of it that lies inside the rectangle.
    const Rect r{10.3f, 8.8f, 50.45f, 30.1f};
    Canvas ours = cleared(80, 50);
    // Byte 0 of every pixel starts at 0, so after the opaque red fill it should equal coverage ×
    // 255.
    for (size_t i = 0; i < ours.pixels().size(); i += 4) ours.pixels()[i] = 0;
    ours.fill_rounded_rect(r, Paint::solid({255, 0, 0, 255}), 4.0f, 1.0f);
    // The length of [lo, hi] that overlaps pixel [p, p + 1], clamped to 0..1. The left edge 10.3
    // covers pixel 10 by 0.7 (≈ 178.5), and the right edge 60.75 covers pixel 60 by 0.75.
    const auto covered = [](float lo, float hi, int pixel) {
        return std::clamp(std::min(hi, float(pixel + 1)) - std::max(lo, float(pixel)), 0.0f, 1.0f);
    };
    // Row 24 and column 35 lie far from the radius-4 corners, so only straight sides are sampled.
    for (const int x : {9, 10, 11, 59, 60, 61})
        EXPECT_NEAR(ours.pixel(x, 24)[0], covered(r.x, r.x + r.width, x) * 255.0f, 1.0f) << x;
    // The top edge is at 8.8 and the bottom at 38.9, so pixels 8 and 38 should read 0.2 and 0.9 of
    // 255.
    for (const int y : {7, 8, 9, 38, 39, 40})
        EXPECT_NEAR(ours.pixel(35, y)[0], covered(r.y, r.y + r.height, y) * 255.0f, 1.0f) << y;
}

TEST(CairoCompare, MaskBlendWithinTwo) {
    std::mt19937 rng(3);
    const int w = 37, h = 23;
    std::vector<uint8_t> mask(size_t(w) * h);
    // About one third of the mask is 0 and the rest random, so the blend sees both empty and
    // partial coverage.
    for (uint8_t& v : mask) v = rng() % 3 == 0 ? 0 : uint8_t(rng());
    // Alphas of 255, 128 and 30 check that colour alpha and opacity multiply.
    const Rgba colors[] = {{255, 255, 255, 255}, {200, 40, 90, 255}, {10, 250, 120, 128}, {90, 90, 255, 30}};
    for (const Rgba color : colors) {
        for (const float opacity : {1.0f, 0.6f, 0.25f}) {
            Canvas ours = cleared(60, 40);
            // Byte 1 gets i × 7 modulo 256, a varied background for the blend to mix with.
            for (size_t i = 0; i < ours.pixels().size(); i += 4) ours.pixels()[i + 1] = uint8_t(i * 7);
            test::CairoCanvas ref(60, 40);
            ref.load(ours);
            ours.blend_mask(11, 9, w, h, mask, opacity, color.draw_word());

            // cairo A8 rows must use its own stride, which can exceed the width (37 gives 40).
            // Each mask row is therefore copied into a padded buffer.
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
            std::vector<uint8_t> a8(size_t(stride) * h);
            for (int y = 0; y < h; ++y) std::copy_n(&mask[size_t(y) * w], w, &a8[size_t(y) * stride]);
            cairo_surface_t* m = cairo_image_surface_create_for_data(a8.data(), CAIRO_FORMAT_A8, w, h, stride);
            // The colour's alpha times the opacity becomes the source alpha, standing for
            // blend_mask's two factors.
            cairo_set_source_rgba(ref.cr(), color.r / 255.0, color.g / 255.0, color.b / 255.0,
                                  color.a / 255.0 * opacity);
            // The mask is placed at the same (11, 9) offset given to blend_mask.
            cairo_mask_surface(ref.cr(), m, 11, 9);
            cairo_surface_destroy(m);
            EXPECT_LE(max_difference(ours, ref), 2) << int(color.a) << " opacity " << opacity;
        }
    }
}

// A Gaussian-blurred edge has weight Phi(-s / sigma) at signed distance s
// outside it, sigma = blur / 2; the logistic curve stays within 0.025.
TEST(CairoCompare, ShadowFollowsTheGaussianEdge) {
    for (const float blur : {7.9f, 8.0f, 16.0f, 32.0f}) {
        Canvas c = cleared(400, 300);
        // Byte 0 starts at 0, so its value over 255 is read as the shadow's weight.
        for (size_t i = 0; i < c.pixels().size(); i += 4) c.pixels()[i] = 0;
        const Rect r{130.3f, 70.6f, 140.2f, 150.0f};
        c.drop_shadow(r, 0xFF0000FFu, 6.0f, 8.0f, blur, 1.0f);
        const float sigma = blur / 2;
        // Vertical positions use the rectangle shifted 8 down; horizontal ones use r.x unshifted.
        const float mid_y = r.y + 8.0f + r.height / 2;
        for (int x = 0; x < 400; ++x) {
            // Signed distance from the nearer vertical side: positive outside, negative inside.
            const float s = std::max(r.x - (x + 0.5f), (x + 0.5f) - (r.x + r.width));
            // Only points within 3 sigma of an edge are checked. With blur 16, sigma is 8, so that
            // is 24 pixels.
            if (std::fabs(s) > 3 * sigma) continue;
            // Phi(-s / sigma) written as 0.5 erfc(s / (sigma √2)); it is 0.5 right on the edge.
            const float expected = 0.5f * std::erfc(s / sigma / std::sqrt(2.0f));
            EXPECT_NEAR(c.pixel(x, uint32_t(mid_y))[0] / 255.0f, expected, 0.025f) << "blur " << blur << " x " << x;
        }
        const float mid_x = r.x + r.width / 2;
        for (int y = 0; y < 300; ++y) {
            const float s = std::max(r.y + 8.0f - (y + 0.5f), (y + 0.5f) - (r.y + 8.0f + r.height));
            if (std::fabs(s) > 3 * sigma) continue;
            const float expected = 0.5f * std::erfc(s / sigma / std::sqrt(2.0f));
            EXPECT_NEAR(c.pixel(uint32_t(mid_x), y)[0] / 255.0f, expected, 0.025f) << "blur " << blur << " y " << y;
        }
    }
}

}  // namespace
}  // namespace slx

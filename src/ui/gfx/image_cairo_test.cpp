// The picture blits against cairo's bilinear filter with padded edges,
// per channel over the pixels drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ui/gfx/cairo_reference_impl.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/pixel_math_impl.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

// The bytes are RGBA, w x h x 4, row-major with no padding between rows.
struct Picture {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

// Smooth content with some edges; premultiplied when alpha varies.
Picture make_picture(uint32_t w, uint32_t h, bool varying_alpha, uint32_t seed) {
    // The seed fixes the content, so the blit and cairo get the same bytes.
    std::mt19937 rng(seed);
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
            const uint8_t a = varying_alpha ? uint8_t(rng() % 256) : 255;
            // Red ramps with x, green with y and blue is random. For example w 32 and x 16 give 16
            // x 255 / 32 = 127.
            const uint8_t c[3] = {uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(rng())};
            // Each colour is scaled by a / 255, so it never exceeds alpha: c 200 with a 128 gives
            // 100. With alpha 255 it is unchanged.
            for (int k = 0; k < 3; ++k) q[k] = uint8_t(c[k] * a / 255);
            q[3] = a;
        }
    return p;
}

// Seed 1 gives the same noise on each call, so two canvases made by noisy start identical.
Canvas noisy(uint32_t w, uint32_t h) {
    Canvas c;
    c.resize(w, h);
    std::mt19937 rng(1);
    for (uint8_t& b : c.pixels()) b = uint8_t(rng());
    // Alpha is set opaque after the random fill.
    for (size_t i = 3; i < c.pixels().size(); i += 4) c.pixels()[i] = 255;
    return c;
}

// The picture as a cairo surface (ARGB32, premultiplied as given).
cairo_surface_t* surface_of(const Picture& p) {
    // ARGB32 keeps native-endian 32-bit words, so the word is built with alpha in the top byte and
    // copied whole. Flushing before the direct writes and marking dirty after them is cairo's rule
    // for touching surface data.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(p.w), int(p.h));
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    // The stride can exceed w x 4, so rows are addressed by the stride.
    const int stride = cairo_image_surface_get_stride(s);
    for (uint32_t y = 0; y < p.h; ++y)
        for (uint32_t x = 0; x < p.w; ++x) {
            const uint8_t* q = &p.rgba[(size_t(y) * p.w + x) * 4];
            const uint32_t word = uint32_t(q[3]) << 24 | uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
            std::memcpy(data + size_t(y) * stride + x * 4, &word, 4);
        }
    cairo_surface_mark_dirty(s);
    return s;
}

// Paints the picture into rect over the pixel box [x0, x1) x [y0, y1),
// optionally clipped to a rounded shape of radius m.
void cairo_paint(test::CairoCanvas& ref, const Picture& p, const Rect& r, double opacity, int x0, int y0, int x1,
                 int y1, float m = 0.0f) {
    cairo_t* cr = ref.cr();
    cairo_save(cr);
    cairo_surface_t* s = surface_of(p);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    // The pattern matrix maps device space to picture space: translate by -r.x, then scale by the
    // source size over the rectangle size. For example the edge r.x + r.width maps to p.w.
    cairo_matrix_init_scale(&matrix, double(p.w) / r.width, double(p.h) / r.height);
    cairo_matrix_translate(&matrix, -r.x, -r.y);
    cairo_pattern_set_matrix(pattern, &matrix);
    // With EXTEND_PAD the pattern fills the whole surface, so the clip keeps cairo inside the
    // compared box.
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr);
    // The rounded path is clipped on top of the box, so the clips intersect.
    if (m > 0) {
        test::rounded_path(cr, r.x, r.y, r.width, r.height, m);
        cairo_clip(cr);
    }
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, opacity);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(s);
    // Restoring drops both clips before the next paint.
    cairo_restore(cr);
}

// The cases are exact, fractional, small, bigger than the canvas with the left edge off it, and
// narrow and tall.
const Rect rects[] = {{0, 0, 96, 64},
                      {3.5f, 2.25f, 61.3f, 47.7f},
                      {10.4f, 5.6f, 17.0f, 13.0f},
                      {-4.2f, 7.3f, 150, 90},
                      {20.75f, 1.5f, 7.0f, 55.0f}};
// The sizes scale both up and down, include odd sizes, and include a 3-pixel width.
const std::pair<uint32_t, uint32_t> sizes[] = {{32, 24}, {7, 5}, {97, 63}, {200, 150}, {3, 40}};

TEST(ImageCairo, ScaledWithinFour) {
    int worst = 0;
    for (const Rect& r : rects)
        for (auto [w, h] : sizes) {
            // Alpha is always 255 here, and the seed differs for each size.
            const Picture p = make_picture(w, h, false, w * 7 + h);
            Canvas ours = noisy(120, 80);
            test::CairoCanvas ref(120, 80);
            // The reference starts from a copy of the same noise before either draws.
            ref.load(ours);
            ours.draw_image_scaled(r, p.rgba, w, h);
            // The box ends where the blit stops, truncating edge + 0.5. For {3.5, 2.25, 61.3,
            // 47.7} that gives [3, 65) x [2, 50); for {-4.2, 7.3, 150, 90} it gives [0, 120) x [7,
            // 80).
            const int x0 = gfx::trunc_i32(std::fmax(r.x, 0)), y0 = gfx::trunc_i32(std::fmax(r.y, 0));
            const int x1 = std::min(gfx::trunc_i32(r.x + r.width + 0.5f), 120);
            const int y1 = std::min(gfx::trunc_i32(r.y + r.height + 0.5f), 80);
            cairo_paint(ref, p, r, 1.0, x0, y0, x1, y1);
            // Only pixels inside the box are compared, so the noise elsewhere never counts.
            const int diff = test::max_difference(ours, ref, x0, y0, x1, y1);
            worst = std::max(worst, diff);
            EXPECT_LE(diff, 4) << r.x << "," << r.y << " " << w << "x" << h;
        }
    // The largest difference over all cases is recorded as a test property.
    RecordProperty("worst", worst);
}

TEST(ImageCairo, SquareWithinFive) {
    for (const Rect& r : rects)
        for (uint32_t side : {2u, 9u, 64u, 301u})
            for (float opacity : {1.0f, 0.8f, 0.5f}) {
                // The pictures are premultiplied with random alpha, seeded by side.
                const Picture p = make_picture(side, side, true, side);
                Canvas ours = noisy(120, 80);
                test::CairoCanvas ref(120, 80);
                ref.load(ours);
                ours.draw_square_image(r, p.rgba, side, opacity);
                // The square draw covers partly covered pixels, so this box uses floor and ceil.
                // {3.5, 2.25, 61.3, 47.7} gives [3, 65) x [2, 50).
                const int x0 = std::max(gfx::floor_i32(r.x), 0), y0 = std::max(gfx::floor_i32(r.y), 0);
                const int x1 = std::min(gfx::ceil_i32(r.x + r.width), 120);
                const int y1 = std::min(gfx::ceil_i32(r.y + r.height), 80);
                cairo_paint(ref, p, r, opacity, x0, y0, x1, y1);
                EXPECT_LE(test::max_difference(ours, ref, x0, y0, x1, y1), 5)
                    << r.x << " side " << side << " " << opacity;
            }
}

TEST(ImageCairo, RoundedMatchesTheBlitOutsideTheCorners) {
    for (const Rect& r : rects)
        for (float radius : {2.0f, 8.0f, 16.0f, 100.0f}) {
            const Picture p = make_picture(64, 48, false, 3);
            // Both canvases come from seed-1 noise, so any byte that differs was written by the
            // rounded draw.
            Canvas plain = noisy(120, 80), ours = noisy(120, 80);
            test::CairoCanvas ref(120, 80);
            ref.load(ours);
            plain.draw_image_scaled(r, p.rgba, 64, 48);
            ours.draw_image_rounded(r, p.rgba, 64, 48, radius);
            // The radius is resolved for this rectangle the same way for cairo's clip and for the
            // corner boxes.
            const float m = gfx::corner_radius(radius, r.width, r.height);
            const int x0 = std::max(gfx::floor_i32(r.x), 0), y0 = std::max(gfx::floor_i32(r.y), 0);
            const int x1 = std::min(gfx::ceil_i32(r.x + r.width), 120);
            const int y1 = std::min(gfx::ceil_i32(r.y + r.height), 80);
            cairo_paint(ref, p, r, 1.0, x0, y0, x1, y1, m);
            // Each corner box reaches ceil(m) + 1 pixels in from the box's edges: m 8 gives 9.
            const int corner = int(std::ceil(m)) + 1;
            // The blit's own far edge (x + w + 0.5 truncated) may stop a
            // column or row short of the covered area; corners are compared
            // with cairo where the blit drew.
            const int bx1 = std::min(gfx::trunc_i32(r.x + r.width + 0.5f), 120);
            const int by1 = std::min(gfx::trunc_i32(r.y + r.height + 0.5f), 80);
            int corner_max = 0;
            // Every pixel outside the corner boxes must match the plain blit exactly. Inside them,
            // only the largest channel difference from cairo is kept.
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 120; ++x) {
                    const bool in_x = (x >= x0 && x < x0 + corner) || (x >= x1 - corner && x < x1);
                    const bool in_y = (y >= y0 && y < y0 + corner) || (y >= y1 - corner && y < y1);
                    for (int c = 0; c < 3; ++c) {
                        // A corner pixel is compared with cairo only where the blit drew. All
                        // others, including ones beyond bx1 or by1, must equal the plain blit.
                        if (in_x && in_y && x < bx1 && y < by1 && x >= x0 && y >= y0)
                            corner_max = std::max(corner_max, std::abs(ours.pixel(x, y)[c] - ref.channel(x, y, c)));
                        else ASSERT_EQ(ours.pixel(x, y)[c], plain.pixel(x, y)[c]) << x << "," << y;
                    }
                }
            // Corner pixels need only lie within 64 of cairo in each channel.
            EXPECT_LE(corner_max, 64) << r.x << " radius " << radius;
        }
}

}  // namespace
}  // namespace slx

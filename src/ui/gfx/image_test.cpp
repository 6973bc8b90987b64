/*
 * Each test builds canvases from seeded random bytes and compares results byte for byte, or
 * against expected numbers. The scaled blit's helpers, the column table and the row-chunk plan,
 * are checked directly. The draws are checked through Canvas: covered columns, rejected inputs, a
 * float restatement of the square draw, agreement between pool, inline and single-thread runs, the
 * dimmed tone, and rounded corners. Tests that use ScopedPoolWorkers fix the worker count for
 * their scope, and the pool's job counter shows whether chunks went to the pool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "core/picture/band_runner.hpp"
#include "testing/fake_pool.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/image_impl.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

// Every byte is random, alpha included, so the pictures are not kept premultiplied.
std::vector<uint8_t> random_image_bytes(uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (uint8_t& b : out) b = uint8_t(rng());
    return out;
}

// Tests below expect a pixel that was never drawn to hold Canvas::clear_color after resize.
Canvas sized(uint32_t w, uint32_t h) {
    Canvas c;
    c.resize(w, h);
    return c;
}

bool same_pixels(const Canvas& a, const Canvas& b) { return std::ranges::equal(a.pixels(), b.pixels()); }

// Column 1 lies a quarter of the way from source column 0 to 1 (f 64) and column 2 three quarters
// of the way (f 192). Columns 0 and 3 fall outside the source centres and clamp to column 0 or 1
// with f 0, and the last column's right equals its left. The weights pack f above 256 - f: f 64
// gives 64 << 16 | 192.
TEST(Image, ColumnTableOfATwoByTwoPictureAtFourByFour) {
    std::vector<gfx::ScaleColumn> cols(4);
    gfx::fill_scale_columns(cols, 0, 0.0f, 0.5f, 2);
    const uint32_t want[4][3] = {{0, 1, 0}, {0, 1, 64}, {0, 1, 192}, {1, 1, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cols[i].left, want[i][0]) << i;
        EXPECT_EQ(cols[i].right, want[i][1]) << i;
        EXPECT_EQ(cols[i].f, want[i][2]) << i;
        EXPECT_EQ(cols[i].weights, want[i][2] << 16 | (256 - want[i][2])) << i;
    }
}

// Traced through the header's rule: 1080 rows with 4 workers give ceil(1080 / 8) = 135 rows and 8
// chunks; 10000 pixels is under 131,072, so one chunk; 60 rows with 8 workers give ceil(60 / 16) =
// 4, raised to 8, so 8 chunks; 65 rows give 8 rows and ceil(65 / 8) = 9 chunks.
TEST(Image, RowChunking) {
    struct Case {
        uint32_t rows;
        uint64_t area;
        size_t workers;
        gfx::RowChunks want;
    } cases[] = {
        {1080, 1920ull * 1080, 4, {135, 8}},  {100, 10000, 8, {100, 1}},  // small blits stay on the caller
        {1080, 1920ull * 1080, 1, {1080, 1}},                             // one worker
        {60, 4000ull * 60, 8, {8, 8}},                                    // at least 8 rows a chunk
        {65, 4000ull * 65, 8, {8, 9}},
    };
    for (const Case& c : cases) {
        const gfx::RowChunks got = gfx::plan_row_chunks(c.rows, c.area, c.workers);
        EXPECT_EQ(got.rows_per_chunk, c.want.rows_per_chunk) << c.rows;
        EXPECT_EQ(got.count, c.want.count) << c.rows;
    }
}

// Each pixel is red 255 with alpha 0. At x = 10.4 the first column is 10, and the far edge 30.4 +
// 0.5 truncates to 30, so the last column is 29. The rectangles at -10 and 38.6 are cut at the
// canvas edges 0 and 39.
TEST(Image, CoveredColumnsAndRows) {
    const std::vector<uint8_t> red = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    struct Case {
        Rect rect;
        uint32_t first, last;  // columns drawn in row 5
    } cases[] = {{{-10, 0, 20, 10}, 0, 9}, {{10.4f, 0, 20, 10}, 10, 29}, {{38.6f, 0, 20, 10}, 38, 39}};
    for (const Case& c : cases) {
        Canvas canvas = sized(40, 10);
        canvas.draw_image_scaled(c.rect, red, 2, 2);
        for (uint32_t x = 0; x < 40; ++x) {
            const bool drawn = x >= c.first && x <= c.last;
            // The transparent picture is drawn opaque with its own colour.
            EXPECT_EQ(canvas.pixel(x, 5)[0], drawn ? 255 : Canvas::clear_color.r) << c.rect.x << " column " << x;
            EXPECT_EQ(canvas.pixel(x, 5)[3], 255);
        }
    }
}

// A 1 x 1 picture needs 4 bytes and a 6 x 5 one needs 120, but one and small hold 1 and 100. The
// other cases are a zero width, huge sizes, a rectangle narrower than a pixel, NaN geometry and a
// rectangle off the 20 x 20 canvas. All three draws must leave every byte as it was.
TEST(Image, BadPicturesDrawNothing) {
    const std::vector<uint8_t> one(1, 7), small(100, 7);
    struct Case {
        std::span<const uint8_t> data;
        uint32_t w, h;
        Rect rect;
    } cases[] = {
        {{}, 1, 1, {0, 0, 10, 10}},
        {one, 1, 1, {0, 0, 10, 10}},
        {small, 65535, 65535, {0, 0, 10, 10}},
        {small, 65536, 65536, {0, 0, 10, 10}},
        {small, 0, 5, {0, 0, 10, 10}},
        {small, 6, 5, {0, 0, 10, 10}},
        {small, 2, 2, {0, 0, 0.5f, 10}},
        {small, 2, 2, {0, 0, std::nanf(""), 10}},
        {small, 2, 2, {50, 50, 10, 10}},
        {small, 2, 2, {std::nanf(""), 0, 10, 10}},
    };
    for (const Case& c : cases) {
        Canvas canvas = sized(20, 20);
        const Canvas before = canvas;
        canvas.draw_image_scaled(c.rect, c.data, c.w, c.h);
        canvas.draw_image_rounded(c.rect, c.data, c.w, c.h, 4.0f);
        canvas.draw_square_image(c.rect, c.data, c.w, 1.0f);
        EXPECT_TRUE(same_pixels(canvas, before)) << c.w << "x" << c.h;
    }
}

// The blended square pixel by pixel, written out as the rule reads, with
// the clamped right neighbour of the last column.
Canvas square_by_the_rule(Canvas c, const Rect& r, const std::vector<uint8_t>& data, uint32_t side, float opacity) {
    // NaN compares false both ways, so clampf returns it unchanged.
    const auto clampf = [](float v, float hi) { return v < 0.0f ? 0.0f : (v > hi ? hi : v); };
    const float sx = float(side) / r.width, sy = float(side) / r.height;
    // The box covers every pixel the rectangle touches, with floor at the start and ceil at the
    // end, cut to the canvas.
    const int64_t x0 = std::max<int64_t>(int64_t(std::floor(r.x)), 0),
                  y0 = std::max<int64_t>(int64_t(std::floor(r.y)), 0);
    const int64_t x1 = std::min<int64_t>(int64_t(std::ceil(r.x + r.width)), c.width());
    const int64_t y1 = std::min<int64_t>(int64_t(std::ceil(r.y + r.height)), c.height());
    for (int64_t j = y0; j < y1; ++j)
        for (int64_t i = x0; i < x1; ++i) {
            // This is the pixel centre mapped into the source and clamped to [0, side - 1]. With
            // r.x 10, width 17 and side 40, sx is about 2.353, and column 10 gives 0.5 x 2.353 -
            // 0.5, about 0.68, so it mixes source columns 0 and 1 at t 0.68.
            const float fx = clampf((float(i) + 0.5f - r.x) * sx - 0.5f, float(side - 1));
            const float fy = clampf((float(j) + 0.5f - r.y) * sy - 0.5f, float(side - 1));
            const uint32_t l = uint32_t(fx), t = uint32_t(fy);
            // Clamping the neighbour makes the last column and row mix with themselves, so the
            // reads stay inside the picture.
            const uint32_t rr = std::min(l + 1, side - 1), b = std::min(t + 1, side - 1);
            const float tx = fx - float(l), ty = fy - float(t);
            const auto at = [&](uint32_t x, uint32_t y, int ch) {
                return float(data[(size_t(y) * side + x) * 4 + ch]);
            };
            float v[4];
            for (int ch = 0; ch < 4; ++ch) {
                const float top = at(l, t, ch) * (1.0f - tx) + at(rr, t, ch) * tx;
                const float bottom = at(l, b, ch) * (1.0f - tx) + at(rr, b, ch) * tx;
                v[ch] = top * (1.0f - ty) + bottom * ty;
            }
            const float a = v[3] * opacity / 255.0f;
            // This skips faint pixels and also a NaN alpha.
            if (!(a > 0.002f)) continue;
            uint8_t* p = c.pixel(uint32_t(i), uint32_t(j));
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = uint8_t(clampf(float(p[ch]) * (1.0f - a) + v[ch] * opacity + 0.5f, 255.0f));
            p[3] = 255;
        }
    return c;
}

TEST(Image, SquareFollowsTheRuleToTheByte) {
    const auto picture = random_image_bytes(40, 40, 17);
    Canvas background = sized(90, 70);
    const auto noise = random_image_bytes(90, 70, 18);
    std::copy(noise.begin(), noise.end(), background.pixels().begin());
    // Up and down, fractional and clipped rectangles, where the last columns
    // and rows clamp to the picture's edge.
    const Rect rects[] = {
        {3.25f, 2.5f, 77.5f, 61.0f}, {10, 10, 17, 23}, {-7.5f, -3.0f, 95.0f, 80.0f}, {60.6f, 40.2f, 40, 40}};
    for (const Rect& r : rects)
        for (float opacity : {1.0f, 0.8f, 0.5f}) {
            Canvas drawn = background;
            drawn.draw_square_image(r, picture, 40, opacity);
            EXPECT_TRUE(same_pixels(drawn, square_by_the_rule(background, r, picture, 40, opacity)))
                << r.x << "," << r.y << " " << r.width << "x" << r.height << " at " << opacity;
        }
}

// A 1920 x 1080 blit with 4 workers makes 135-row chunks, 8 in all, so the pool counter must rise
// by exactly 8.
TEST(Image, PoolInlineAndSingleThreadAgree) {
    const auto picture = random_image_bytes(1280, 720, 9);
    const Rect full{0, 0, 1920, 1080};
    Canvas alone = sized(1920, 1080);
    alone.draw_image_scaled(full, picture, 1280, 720);

    Canvas pooled = sized(1920, 1080);
    {
        test::ScopedPoolWorkers workers(4);
        const size_t jobs = test::ScopedPoolWorkers::pool().jobs;
        pooled.draw_image_scaled(full, picture, 1280, 720);
        EXPECT_EQ(test::ScopedPoolWorkers::pool().jobs - jobs, 8u);
    }
    EXPECT_TRUE(same_pixels(alone, pooled));

    Canvas inline_canvas = sized(1920, 1080);
    {
        test::ScopedPoolWorkers workers(4);
        const size_t jobs = test::ScopedPoolWorkers::pool().jobs;
        // Once the thread is marked inline, the blit submits no pool jobs, yet it must give the
        // same bytes.
        std::thread([&] {
            par::mark_inline_thread();
            inline_canvas.draw_image_scaled(full, picture, 1280, 720);
        }).join();
        EXPECT_EQ(test::ScopedPoolWorkers::pool().jobs, jobs);
    }
    EXPECT_TRUE(same_pixels(alone, inline_canvas));
}

// The dimmed tone gives the bytes of dimming the whole picture first and
// scaling the copy: up and down, at an offset, in pool chunks, and with the
// picture's last row read where no bytes follow it.
TEST(Image, DimmedToneIsTheDimmedPictureScaled) {
    struct Case {
        uint32_t width, height;
        Rect rect;
        uint32_t canvas_width, canvas_height;
        size_t workers;
    } cases[] = {
        {640, 360, {0, 0, 1280, 720}, 1280, 720, 4},
        {640, 360, {0, 0, 1280, 720}, 1280, 720, 1},
        {37, 23, {3.5f, -2.25f, 90, 61}, 96, 64, 1},
        {300, 200, {0, 0, 97, 41}, 97, 41, 1},
        {5, 1, {0, 0, 40, 9}, 40, 9, 1},
    };
    for (const Case& c : cases) {
        const auto picture = random_image_bytes(c.width, c.height, c.width * 7 + c.height);
        std::vector<uint8_t> dimmed(picture.size());
        // The expected result dims every pixel with the scalar kernel and then scales the copy
        // normally.
        gfx::dim_row_scalar(picture.data(), dimmed.data(), picture.size() / 4);
        test::ScopedPoolWorkers workers(c.workers);
        Canvas want = sized(c.canvas_width, c.canvas_height);
        want.draw_image_scaled(c.rect, dimmed, c.width, c.height);
        Canvas got = sized(c.canvas_width, c.canvas_height);
        got.draw_image_scaled(c.rect, picture, c.width, c.height, PictureTone::Dimmed);
        EXPECT_TRUE(same_pixels(want, got)) << c.width << "x" << c.height;
    }
}

// A radius of 0.5 must change no byte from the plain blit.
TEST(Image, RoundedWithATinyRadiusIsAPlainBlit) {
    const auto picture = random_image_bytes(30, 20, 3);
    Canvas plain = sized(50, 40), rounded = sized(50, 40);
    plain.draw_image_scaled({5.5f, 4.2f, 33, 27}, picture, 30, 20);
    rounded.draw_image_rounded({5.5f, 4.2f, 33, 27}, picture, 30, 20, 0.5f);
    EXPECT_TRUE(same_pixels(plain, rounded));
}

TEST(Image, RoundedCornersBlendOverlappingBoxesOnce) {
    // Radius 10 on 20 x 20: the corner boxes (11 wide) overlap in the middle.
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    Canvas c = sized(30, 30);
    c.draw_image_rounded({5, 5, 20, 20}, white, 4, 4, 10.0f);
    // The centre is fully covered, a corner pixel keeps the background, an
    // edge pixel is part covered: each blended once from the saved pixel.
    EXPECT_EQ(c.pixel(15, 15)[0], 255);
    // The corner pixel lies outside the circle, so it keeps the background.
    EXPECT_EQ(c.pixel(5, 5)[0], Canvas::clear_color.r);
    const uint8_t edge = c.pixel(15, 5)[0];
    EXPECT_GT(edge, Canvas::clear_color.r);
    EXPECT_LT(edge, 255);
    // A circle: symmetric.
    EXPECT_EQ(c.pixel(15, 5)[0], c.pixel(5, 15)[0]);
    EXPECT_EQ(c.pixel(24, 15)[0], c.pixel(15, 24)[0]);
}

TEST(Image, SquareImage) {
    // An opaque picture at 1:1 and opacity 1 is copied exactly.
    auto picture = random_image_bytes(8, 8, 4);
    // Alpha is forced to 255 so the 1:1 copy at opacity 1 covers every pixel fully.
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    Canvas c = sized(12, 12);
    c.draw_square_image({2, 3, 8, 8}, picture, 8, 1.0f);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(c.pixel(x + 2, y + 3)[ch], picture[(y * 8 + x) * 4 + ch]);
    // Side 1 and opacity 0 change nothing.
    Canvas d = sized(12, 12);
    const Canvas before = d;
    // Side 1, opacity 0 and NaN opacity must each leave the canvas untouched.
    d.draw_square_image({0, 0, 12, 12}, picture, 1, 1.0f);
    d.draw_square_image({0, 0, 12, 12}, picture, 8, 0.0f);
    d.draw_square_image({0, 0, 12, 12}, picture, 8, std::nanf(""));
    EXPECT_TRUE(same_pixels(d, before));
}

}  // namespace
}  // namespace slx

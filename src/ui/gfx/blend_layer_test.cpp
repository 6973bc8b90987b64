/*
 * Checks that a BlendLayer built from a drawing lays exactly the bytes that sending the same rows
 * straight to a CanvasSink, first to last, would leave. build receives the rows last to first, as
 * its Drawing contract asks, while the direct blend gets them in drawing order. Backgrounds are
 * seeded noise, so one layer is tried against several unrelated canvases. Further cases pin the
 * counts of settled and replayed pixels, show that uncovered pixels and canvases of another size
 * are untouched, and show that a build over max_blends fails and leaves the layer empty.
 */
#include "ui/gfx/blend_layer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace slx {
namespace {

// Seeded coverage rows over a small canvas: full, faint, at the rule's
// 0.002 and 0.998 edges, many of them stacked on the same pixels.
struct Row {
    std::vector<uint8_t> coverage;
    uint32_t x, y;
    uint32_t color;
    float opacity;
};

std::vector<Row> seeded_rows(uint32_t width, uint32_t height, uint32_t seed, size_t count) {
    std::mt19937 rng(seed);
    // Includes the 0.002 and 0.998 edges, values just beside them, and 0.0, a row that should
    // change nothing.
    const float opacities[] = {1.0f, 0.9f, 0.5f, 0.1f, 0.0021f, 0.002f, 0.998f, 0.0f};
    const uint32_t colors[] = {0xFFFFFFFFu, 0xFF000000u, 0xFF2040E0u, 0x80FF8000u, 0x01FFFFFFu, 0xFF7F7F7Fu};
    std::vector<Row> rows;
    for (size_t n = 0; n < count; ++n) {
        Row r;
        r.y = rng() % height;
        r.x = rng() % width;
        // r.x < width, so width - r.x is at least 1 and the row runs from 1 pixel up to the right
        // edge, never past it.
        const uint32_t len = 1 + rng() % (width - r.x);
        for (uint32_t i = 0; i < len; ++i) {
            // Values 0, 1 and 2 (each 1 in 5) give empty, full and faintest coverage; 3 and 4 give
            // a random byte. Full and near-empty coverage therefore come up far more often than
            // under uniform bytes.
            const uint32_t k = rng() % 5;
            r.coverage.push_back(k == 0 ? 0 : k == 1 ? 255 : k == 2 ? 1 : uint8_t(rng()));
        }
        r.color = colors[rng() % std::size(colors)];
        r.opacity = opacities[rng() % std::size(opacities)];
        rows.push_back(std::move(r));
    }
    return rows;
}

Canvas noise(uint32_t width, uint32_t height, uint32_t seed) {
    Canvas c;
    c.resize(width, height);
    std::mt19937 rng(seed);
    // Every byte is random except the fourth of each pixel, which is set to 255.
    for (size_t i = 0; i < c.pixels().size(); ++i) c.pixels()[i] = i % 4 == 3 ? 255 : uint8_t(rng());
    return c;
}

void send(gfx::BlendSink& sink, const std::vector<Row>& rows) {
    for (const Row& r : rows) sink.mask_row(r.coverage.data(), r.x, r.y, r.coverage.size(), r.color, r.opacity);
}

void send_last_first(gfx::BlendSink& sink, const std::vector<Row>& rows) {
    // The test runs before the decrement, so k goes from size - 1 down to 0 without wrapping, and
    // an empty list sends nothing.
    for (size_t k = rows.size(); k-- > 0;) {
        const Row& r = rows[k];
        sink.mask_row(r.coverage.data(), r.x, r.y, r.coverage.size(), r.color, r.opacity);
    }
}

// Compares every byte of both canvases, including the fourth byte of each pixel.
bool same(const Canvas& a, const Canvas& b) { return std::ranges::equal(a.pixels(), b.pixels()); }

TEST(BlendLayer, LaysTheSameBytesAsBlendingOnAnyCanvas) {
    constexpr uint32_t w = 37, h = 23;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Row counts run from 40 to 240 over 37 × 23 = 851 pixels, so rows stack heavily on the
        // same pixels.
        const std::vector<Row> rows = seeded_rows(w, h, seed, seed * 40);
        gfx::BlendLayer layer;
        ASSERT_TRUE(layer.build(w, h, [&](gfx::BlendSink& sink) { send_last_first(sink, rows); }));
        // Both counts depend on these seeds producing some settled and some replayed pixels.
        EXPECT_GT(layer.settled_pixels(), 0u);
        EXPECT_GT(layer.replayed_pixels(), 0u);
        for (uint32_t under = 0; under < 4; ++under) {
            Canvas direct = noise(w, h, seed * 10 + under);
            // Copied before any blending, so both canvases start from the same noise.
            Canvas laid = direct;
            gfx::CanvasSink sink(direct);
            send(sink, rows);
            layer.apply(laid);
            EXPECT_TRUE(same(direct, laid)) << "seed " << seed << " canvas " << under;
        }
    }
}

// Enough blends that the store drops those of settled pixels while other
// pixels are still taking theirs: each row is first covered in full, then
// by nine partial rows in black and white.
TEST(BlendLayer, LongDrawingsOverManyPixels) {
    constexpr uint32_t w = 1024, h = 512;
    std::vector<Row> rows;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t n = 0; n < 10; ++n) {
            // The first row of each line has full coverage at opacity 1. The nine rows after it
            // alternate between two colours.
            Row r{std::vector<uint8_t>(w, 255), 0, y, n == 0 ? 0xFF3060C0u : n % 2 ? 0xFFFFFFFFu : 0xFF000000u, 1.0f};
            if (n > 0)
                for (uint32_t x = 0; x < w; ++x) r.coverage[x] = uint8_t(100 + (x * 7 + y * 3 + n * 13) % 100);
            rows.push_back(std::move(r));
        }
    }
    gfx::BlendLayer layer;
    // The nine partial rows alone give 9 × 524,288 = 4,718,592 blends, above max_blends
    // (4,194,304). The build can succeed only if it keeps none of the blends that reach a pixel
    // before the full row, sent last, settles it.
    ASSERT_TRUE(layer.build(w, h, [&](gfx::BlendSink& sink) { send_last_first(sink, rows); }));
    // 1024 × 512 = 524,288: every pixel ends settled by its full row.
    EXPECT_EQ(layer.settled_pixels(), size_t(w) * h);
    Canvas direct = noise(w, h, 5);
    Canvas laid = direct;
    gfx::CanvasSink sink(direct);
    send(sink, rows);
    layer.apply(laid);
    EXPECT_TRUE(same(direct, laid));
}

TEST(BlendLayer, UncoveredPixelsAndOtherSizesAreLeftAlone) {
    gfx::BlendLayer layer;
    const std::vector<uint8_t> coverage{0, 255, 128, 0};
    ASSERT_TRUE(layer.build(
        8, 4, [&](gfx::BlendSink& sink) { sink.mask_row(coverage.data(), 2, 1, coverage.size(), 0xFF0000FFu, 1.0f); }));
    EXPECT_EQ(layer.settled_pixels(), 1u);   // full coverage: red whatever lies under it
    EXPECT_EQ(layer.replayed_pixels(), 1u);  // half coverage: mixed with what lies under it
    EXPECT_EQ(layer.replayed_blends(), 1u);
    const Canvas before = noise(8, 4, 3);
    Canvas laid = before;
    layer.apply(laid);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Only the two pixels with nonzero coverage may change.
            const bool covered = y == 1 && (x == 3 || x == 4);
            EXPECT_EQ(std::equal(laid.pixel(x, y), laid.pixel(x, y) + 4, before.pixel(x, y)), !covered)
                << x << "," << y;
        }
    }
    // One column wider than the built size, so apply must leave it untouched.
    Canvas other = noise(9, 4, 3);
    const Canvas other_before = other;
    layer.apply(other);
    EXPECT_TRUE(same(other, other_before));
}

TEST(BlendLayer, RefusesToKeepTooManyBlends) {
    // Faint rows stacked on every pixel never settle, so each keeps them all.
    constexpr uint32_t w = 1024, h = 64;
    const std::vector<uint8_t> coverage(w, 1);
    // 4,194,304 / 65,536 + 1 = 65 layers, so 65 × 65,536 = 4,259,840 blends, just over max_blends.
    // Coverage 1 on every pixel means no pixel settles.
    const size_t layers = gfx::BlendLayer::max_blends / (size_t(w) * h) + 1;
    gfx::BlendLayer layer;
    EXPECT_FALSE(layer.build(w, h, [&](gfx::BlendSink& sink) {
        for (size_t n = 0; n < layers; ++n)
            for (uint32_t y = 0; y < h; ++y) sink.mask_row(coverage.data(), 0, y, w, 0xFFFFFFFFu, 1.0f);
    }));
    // A failed build leaves an empty layer, so no blends are kept and apply changes nothing.
    EXPECT_EQ(layer.replayed_blends(), 0u);
    Canvas c = noise(w, h, 1);
    const Canvas before = c;
    layer.apply(c);
    EXPECT_TRUE(same(c, before));
}

}  // namespace
}  // namespace slx

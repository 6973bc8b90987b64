/*
 * Tests the icon module end to end: every icon's path texts must parse, render must round and cap
 * the pixel size and build each cache key once, and rasterize must keep a stroke floor, draw dots
 * as round caps, fill the play icon, survive extreme coordinates and stay close to reference
 * pictures. Render tests pass in a cache they own and then inspect both its entries and the canvas
 * bytes. Raster tests read masks directly as row-major n x n coverage bytes.
 */
#include "ui/icon/icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "testing/support.hpp"
#include "ui/gfx/cairo_reference_impl.hpp"
#include "ui/icon/path.hpp"
#include "ui/icon/raster_impl.hpp"

namespace slx {
namespace {

// parse_path appends to an output vector; this wrapper returns a fresh one so a text's subpaths
// can be checked in one expression.
std::vector<icon::Subpath> parse(std::string_view text) {
    std::vector<icon::Subpath> out;
    icon::parse_path(text, out);
    return out;
}

TEST(IconTable, EveryIconHasPathTextsThatReadWhole) {
    size_t texts = 0;
    for (size_t i = 0; i < icon::icon_count; ++i) {
        const auto list = icon::path_texts(Icon(i));
        EXPECT_GE(list.size(), 1u) << i;
        EXPECT_LE(list.size(), 8u) << i;
        for (const std::string_view t : list) EXPECT_FALSE(parse(t).empty()) << i << ": " << t;
        texts += list.size();
    }
    // The total number of path texts over all icons, so adding or dropping any path text anywhere
    // changes this count.
    EXPECT_EQ(texts, 174u);
    EXPECT_EQ(icon::path_texts(Icon::Close)[0], "M18 6 6 18");
    EXPECT_EQ(icon::path_texts(Icon::Close)[1], "m6 6 12 12");
    EXPECT_EQ(icon::path_texts(Icon::Plus)[0], "M5 12h14");
    EXPECT_EQ(icon::path_texts(Icon::Plus)[1], "M12 5v14");
}

TEST(IconRender, PixelSizeRoundsAndZeroDrawsNothing) {
    Canvas canvas;
    canvas.resize(64, 64);
    const Canvas before = canvas;
    icon::MaskCache cache;
    // A size of 0.4, a negative size and NaN must each add no cache entry and leave every canvas
    // byte unchanged.
    icon::render(cache, canvas, Icon::Plus, 32, 32, 0.4f, 0xFFFFFFFFu, false, 1.0f);
    icon::render(cache, canvas, Icon::Plus, 32, 32, -5.0f, 0xFFFFFFFFu, false, 1.0f);
    icon::render(cache, canvas, Icon::Plus, 32, 32, std::nanf(""), 0xFFFFFFFFu, false, 1.0f);
    EXPECT_TRUE(cache.empty());
    EXPECT_TRUE(std::equal(canvas.pixels().begin(), canvas.pixels().end(), before.pixels().begin()));

    // 23.6 rounds to 24, so the one key holds a 24 x 24 mask.
    icon::render(cache, canvas, Icon::Plus, 32, 32, 23.6f, 0xFFFFFFFFu, false, 1.0f);
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->first.size, 24u);
    EXPECT_EQ(cache.begin()->second.size(), 24u * 24u);
    // The mask's top-left corner is at 32 - 12 + 0.5, truncated: the plus's
    // centre (12, 12) lands on pixel 32.
    EXPECT_EQ(canvas.pixel(32, 32)[0], 255);
    EXPECT_EQ(canvas.pixel(25, 31)[0], 255);  // the horizontal bar, row 11 of the mask
    EXPECT_EQ(canvas.pixel(25, 29)[0], 0x07);
}

TEST(IconRender, CacheBuildsEachKeyOnce) {
    Canvas canvas;
    canvas.resize(64, 64);
    icon::MaskCache cache;
    icon::render(cache, canvas, Icon::Close, 20, 20, 24, 0xFFFFFFFFu, false, 1.0f);
    // The first render at (20, 20) with size 24 covers only pixels 8 to 31, so pixel (40, 40) is
    // untouched by it. If the second render reuses this zeroed mask, that pixel keeps the fresh
    // canvas's value.
    cache.begin()->second.assign(24 * 24, 0);  // marks the stored mask: a rebuild would undo this
    icon::render(cache, canvas, Icon::Close, 40, 40, 24, 0xFFFFFFFFu, false, 1.0f);
    EXPECT_EQ(canvas.pixel(40, 40)[0], 0x07);
    EXPECT_EQ(cache.size(), 1u);
    // A new size (32) and then the filled flag each make a distinct key, giving three entries.
    icon::render(cache, canvas, Icon::Close, 40, 40, 32, 0xFFFFFFFFu, false, 1.0f);
    icon::render(cache, canvas, Icon::Close, 40, 40, 24, 0xFFFFFFFFu, true, 1.0f);
    EXPECT_EQ(cache.size(), 3u);
    // Absurd sizes are capped.
    icon::render(cache, canvas, Icon::Check, 0, 0, 1e30f, 0xFFFFFFFFu, false, 1.0f);
    // Keys order by icon first and Check comes after Close, so rbegin is the Check entry; 1e30 is
    // capped to max_pixel_size.
    EXPECT_EQ(cache.rbegin()->first.size, icon::max_pixel_size);
}

TEST(IconRaster, StrokeHalfWidthHasAFloor) {
    // Plus at 24 px: the bar y = 12 covers rows 11 and 12 fully.
    const auto big = icon::rasterize(Icon::Plus, 24, false);
    EXPECT_EQ(big[11 * 24 + 6], 255);
    EXPECT_EQ(big[12 * 24 + 6], 255);
    EXPECT_EQ(big[10 * 24 + 6], 0);
    // At 12 px the half-width is 0.7, not 0.5: rows 5 and 6 get 0.7.
    const auto small = icon::rasterize(Icon::Plus, 12, false);
    // 0.7 x 255 = 178.5, which rounds to 179.
    EXPECT_EQ(small[5 * 12 + 4], 179);
    EXPECT_EQ(small[6 * 12 + 4], 179);
    EXPECT_EQ(small[4 * 12 + 4], 0);
}

TEST(IconRaster, DotIsAsWideAsTheStroke) {
    // A round dot of radius 1 around (3, 5): the four pixels about it, each
    // 0.71 from the centre, get 1.5 - 0.71 of coverage; their neighbours none.
    const auto dot = icon::rasterize_subpaths(parse("M3 5h.01"), 24, false);
    for (const size_t at : {4 * 24 + 2, 4 * 24 + 3, 5 * 24 + 2, 5 * 24 + 3}) EXPECT_NEAR(dot[at], 203, 2) << at;
    size_t inked = 0;
    for (const uint8_t v : dot) inked += v != 0;
    EXPECT_EQ(inked, 4u);
}

// The absolute and relative spellings of the same segment must produce byte-identical masks.
TEST(IconRaster, RelativeAndAbsoluteFormsGiveOneMask) {
    EXPECT_EQ(icon::rasterize_subpaths(parse("M2 2L6 6"), 24, false),
              icon::rasterize_subpaths(parse("m2 2l4 4"), 24, false));
}

TEST(IconRaster, FilledPlayIsSolid) {
    const auto outline = icon::rasterize(Icon::Play, 48, false);
    const auto filled = icon::rasterize(Icon::Play, 48, true);
    EXPECT_EQ(outline[24 * 48 + 22], 0);
    EXPECT_EQ(filled[24 * 48 + 22], 255);
    // Filling may only add coverage, never take any away from the outline.
    for (size_t i = 0; i < filled.size(); ++i) ASSERT_GE(filled[i], outline[i]);
}

// No assertions: the test passes if rasterizing 400-digit coordinates, a huge arc radius and a far
// control point all return.
TEST(IconRaster, HostileGeometryStaysInTheMask) {
    const std::string huge = "M" + std::string(400, '9') + " 1L-" + std::string(400, '9') + " 3";
    for (const std::string& text : {huge, std::string("M0 0A1e30 1 0 1 1 5 5"), std::string("M1 1C99999999 0 0 0 5")})
        (void)icon::rasterize_subpaths(parse(text), 32, true);
}

// Masks against rsvg-convert's pictures of the same SVGs (testdata/icons).
// Over the pixels inked in either, the mean difference and the 99th
// percentile stay small; the rules differ in curve flattening and stroke
// joins, not in shape.
TEST(IconRaster, MatchesTheSvgRenderer) {
    std::vector<int> all;
    double worst_mean = 0;
    for (size_t i = 0; i < icon::icon_count; ++i) {
        for (const uint32_t size : {24u, 48u}) {
            for (const bool filled : {false, true}) {
                // Only the play icon (index 0) has a filled reference picture.
                if (filled && i != 0) continue;
                char name[64];
                // For example, icon 0 at 48 pixels, filled, reads icons/00_48_filled.png.
                std::snprintf(name, sizeof name, "icons/%02zu_%u%s.png", i, size, filled ? "_filled" : "");
                const test::AlphaPicture ref = test::read_png_alpha(test::testdata(name));
                ASSERT_EQ(ref.alpha.size(), size_t(size) * size) << name;
                const auto ours = icon::rasterize(Icon(i), size, filled);
                std::vector<int> diffs;
                // Only pixels inked in either mask are counted, so empty background does not
                // dilute the mean.
                for (size_t p = 0; p < ours.size(); ++p)
                    if (ours[p] || ref.alpha[p]) diffs.push_back(std::abs(int(ours[p]) - int(ref.alpha[p])));
                double mean = 0;
                for (const int d : diffs) mean += d;
                // The max with 1 avoids dividing by zero when neither mask has any ink.
                mean /= double(std::max<size_t>(diffs.size(), 1));
                worst_mean = std::max(worst_mean, mean);
                EXPECT_LE(mean, 10.0) << name;
                all.insert(all.end(), diffs.begin(), diffs.end());
            }
        }
    }
    std::sort(all.begin(), all.end());
    // In the sorted differences, index size x 99 / 100 is the 99th percentile; with 1000
    // differences that is index 990.
    const int p99 = all[all.size() * 99 / 100];
    EXPECT_LE(p99, 48);
    std::printf("icons vs rsvg: worst mean %.2f, 99th percentile %d\n", worst_mean, p99);
}

}  // namespace
}  // namespace slx

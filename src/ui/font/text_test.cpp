/*
 * Tests single-line text drawing against the pixels and advances of the bundled faces: pen and
 * spacing arithmetic, glyph placement from the rounded pen and baseline, row shifts under slant,
 * placeholder boxes for missing characters, and ellipsis fitting. It also checks that hostile
 * floats, bytes and face numbers neither crash nor hang. Each test loads its own Fonts and
 * compares a canvas with a copy taken before drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ui/font/fonts.hpp"
#include "ui/gfx/canvas.hpp"

namespace slx {
namespace {

constexpr uint32_t white_pixel_word = 0xFFFFFFFFu;

Canvas blank(uint32_t w, uint32_t h) {
    Canvas c;
    c.resize(w, h);
    return c;
}

// The canvas with one glyph blended at the given corner, for comparing placements.
Canvas with_glyph(uint32_t w, uint32_t h, const CachedGlyph& g, int32_t left, int32_t top) {
    Canvas c = blank(w, h);
    c.blend_mask(left, top, int32_t(g.width), int32_t(g.height), g.coverage, 1.0f, white_pixel_word);
    return c;
}

TEST(Text, EmptyTextDrawsNothing) {
    Fonts fonts = Fonts::load();
    Canvas c = blank(20, 20);
    const Canvas before = c;
    // With nothing to draw, the returned pen is the start x unchanged.
    EXPECT_EQ(fonts.draw_text(c, 0, "", white_pixel_word, 12.0f, 3.5f, 10.0f, 1.0f, 0.0f), 3.5f);
    EXPECT_TRUE(std::equal(c.pixels().begin(), c.pixels().end(), before.pixels().begin()));
}

TEST(Text, SpacingFollowsEveryCharacter) {
    Fonts fonts = Fonts::load();
    Canvas c = blank(60, 20);
    // JetBrains Mono advances are 600 units: 6 px at size 10.
    EXPECT_EQ(fonts.glyph(3, U'i', 10.0f).advance, 6.0f);
    // Spacing follows every advance, the last included: 3 x (6 + 2) = 24. measure_text adds no
    // spacing, so it gives 3 x 6 = 18.
    EXPECT_EQ(fonts.draw_text(c, 3, "iii", white_pixel_word, 10.0f, 0.0f, 15.0f, 1.0f, 2.0f), 24.0f);
    EXPECT_EQ(fonts.measure_text(3, "iii", 10.0f), 18.0f);
}

TEST(Text, SpaceAdvancesWithoutInk) {
    Fonts fonts = Fonts::load();
    Canvas c = blank(40, 20);
    const Canvas before = c;
    const float end = fonts.draw_text(c, 0, "   ", white_pixel_word, 16.0f, 1.0f, 15.0f, 1.0f, 0.0f);
    // Spaces advance the pen but leave every pixel as it was.
    EXPECT_EQ(end, 1.0f + 3.0f * fonts.glyph(0, U' ', 16.0f).advance);
    EXPECT_TRUE(std::equal(c.pixels().begin(), c.pixels().end(), before.pixels().begin()));
}

TEST(Text, ACharacterNoFaceHasIsAnOutlinedBox) {
    Fonts fonts = Fonts::load();
    const float size = 20.0f;
    const float a = fonts.glyph(0, U'a', size).advance;
    const CachedGlyph& han = fonts.glyph(0, U'\u591C', size);
    // Face 0 lacks U+591C, so this glyph is the placeholder whose size gives the box's expected
    // rows.
    ASSERT_FALSE(han.found);
    const struct {
        const char* name;
        std::string text;
        bool boxed;
    } cases[] = {
        {"a CJK character", "a\u591C", true},
        {"a private-use character", "a\uE000", true},
        {"a zero-width joiner", "a\u200D", false},
        {"a variation selector", "a\uFE0F", false},
    };
    for (const auto& c : cases) {
        Canvas canvas = blank(80, 40);
        const Canvas before = canvas;
        fonts.draw_text(canvas, 0, c.text, white_pixel_word, size, 2.0f, 30.0f, 1.0f, 0.0f);
        // What lies past the "a", where the second character goes.
        const uint32_t from = uint32_t(std::ceil(2.0f + a));
        uint32_t inked = 0, inked_rows = 0;
        for (uint32_t y = 0; y < canvas.height(); ++y) {
            uint32_t row = 0;
            for (uint32_t x = from; x < canvas.width(); ++x) {
                const size_t at = (size_t(y) * canvas.width() + x) * 4;
                row += !std::equal(&canvas.pixels()[at], &canvas.pixels()[at] + 4, &before.pixels()[at]);
            }
            inked += row;
            inked_rows += row != 0;
        }
        // The joiner and the selector must leave these columns untouched; the other two must ink
        // them.
        EXPECT_EQ(inked != 0, c.boxed) << c.name;
        if (!c.boxed) continue;
        // An outline: its top and bottom edges are full rows, its inside is empty.
        EXPECT_EQ(inked_rows, han.height) << c.name;
        EXPECT_LT(inked, han.width * han.height) << c.name;
    }
}

TEST(Text, GlyphsArePlacedFromTheRoundedPen) {
    Fonts fonts = Fonts::load();
    const float size = 16.0f;
    const CachedGlyph a = fonts.glyph(0, U'H', size);
    const CachedGlyph p = fonts.glyph(0, U'p', size);  // a descender
    struct Case {
        float x, y;
        int32_t pen, baseline;
    } cases[] = {{10.5f, 20.5f, 11, 21}, {3.25f, 30.75f, 3, 31}, {-0.5f, 20.49f, -1, 20}, {7.75f, 19.5f, 8, 20}};
    for (const Case& k : cases) {
        Canvas c = blank(64, 48);
        fonts.draw_text(c, 0, "Hp", white_pixel_word, size, k.x, k.y, 1.0f, 0.0f);
        Canvas want = with_glyph(64, 48, a, k.pen + a.xmin, k.baseline - (a.ymin + int32_t(a.height)));
        // The second pen is the unrounded x plus the advance, rounded only to place the mask, so
        // rounding does not accumulate from glyph to glyph.
        const float pen2 = k.x + a.advance;
        const int32_t pen2_px = int32_t(std::round(pen2));
        want.blend_mask(pen2_px + p.xmin, k.baseline - (p.ymin + int32_t(p.height)), int32_t(p.width),
                        int32_t(p.height), p.coverage, 1.0f, white_pixel_word);
        EXPECT_TRUE(std::equal(c.pixels().begin(), c.pixels().end(), want.pixels().begin())) << k.x << "," << k.y;
    }
    // The descender reaches below the baseline, so the top = baseline - (ymin + height) placement
    // is checked with a negative ymin.
    EXPECT_LT(p.ymin, 0);
}

TEST(Text, SlantShiftsRowsByTheirHeightAboveTheBaseline) {
    Fonts fonts = Fonts::load();
    // A vertical bar: each of its rows is the same, so a shift is visible per row.
    const CachedGlyph bar = fonts.glyph(3, U'|', 40.0f);
    ASSERT_GT(bar.height, 12u);
    const int32_t baseline = 40;
    Canvas straight = blank(64, 64), slanted = blank(64, 64);
    fonts.draw_text_slanted(straight, 3, "|", white_pixel_word, 40.0f, 20.0f, float(baseline), 1.0f, 0.0f);
    fonts.draw_text_slanted(slanted, 3, "|", white_pixel_word, 40.0f, 20.0f, float(baseline), 1.0f, 0.2f);
    // Returns the first column whose red channel differs from the clear colour, or -1 for a row
    // without ink.
    auto left_ink = [](const Canvas& c, uint32_t row) {
        for (uint32_t x = 0; x < c.width(); ++x)
            if (c.pixel(x, row)[0] != Canvas::clear_color.r) return int32_t(x);
        return -1;
    };
    // Rows 5 and 10 above the baseline move 1 and 2 right, 3 below moves 1 left.
    for (auto [above, shift] : {std::pair{5, 1}, {10, 2}, {-3, -1}}) {
        // With slant 0.2: 5 x 0.2 = 1, 10 x 0.2 = 2, and -3 x 0.2 = -0.6, which rounds away from
        // zero to -1.
        const uint32_t row = uint32_t(baseline - above);
        ASSERT_GE(left_ink(straight, row), 0) << above;
        EXPECT_EQ(left_ink(slanted, row) - left_ink(straight, row), shift) << above;
    }
    // The bare draw without slant equals draw_text.
    Canvas plain = blank(64, 64);
    fonts.draw_text(plain, 3, "|", white_pixel_word, 40.0f, 20.0f, float(baseline), 1.0f, 0.0f);
    EXPECT_TRUE(std::equal(plain.pixels().begin(), plain.pixels().end(), straight.pixels().begin()));
}

TEST(Text, FitText) {
    Fonts fonts = Fonts::load();
    const float size = 14.0f;
    const float dots = fonts.glyph(0, U'\u2026', size).advance;
    // These are the widths at which the cut falls exactly after five or six characters.
    // measure_text sums advances left to right as fit_text's prefix does, so the floats match
    // exactly.
    const float five = fonts.measure_text(0, "Playl", size) + dots;
    const float six = fonts.measure_text(0, "Playli", size) + dots;
    const float full = fonts.measure_text(0, "Playlist", size);
    ASSERT_LT(five, six);
    struct Case {
        std::string text;
        float width;
        std::string want;
    } cases[] = {
        {"Playlist", five, "Playl\u2026"},
        {"Playlist", (five + six) / 2, "Playl\u2026"},
        {"Playlist", full, "Playlist"},
        {"Playlist", dots - 0.01f, "\u2026"},
        {"Playlist", dots, "\u2026"},
        {"", 0.0f, ""},
        {"", -1.0f, "\u2026"},
        {"", std::nanf(""), "\u2026"},
        {"Playlist", std::nanf(""), "\u2026"},
        {"Playlist", std::numeric_limits<float>::infinity(), "Playlist"},
        {"a  bbbb", fonts.measure_text(0, "a  ", size) + dots, "a  \u2026"},  // trailing spaces kept
        {"\xff\xfeX", 1e6f, "\xff\xfeX"},                                     // bytes kept as given
        {"\u0416\u0416\u0416", fonts.measure_text(0, "\u0416", size) + dots, "\u0416\u2026"},
    };
    // A width equal to five fits "Playl" plus the ellipsis, and any width below the ellipsis alone
    // still returns it. NaN fails every comparison, so even empty text becomes the ellipsis. The
    // cut falls at a byte offset after whole characters, so the two-byte Cyrillic letter stays
    // whole and invalid bytes pass through.
    for (const Case& c : cases) EXPECT_EQ(fonts.fit_text(0, c.text, size, c.width), c.want) << c.text << " " << c.width;
}

TEST(Text, FitTextOfALongTitleIsLinear) {
    Fonts fonts = Fonts::load();
    const std::string title(200000, 'x');
    const uint64_t before = fonts.glyph_lookups();
    const std::string fitted = fonts.fit_text(0, title, 12.0f, 300.0f);
    // fit_text looks up each character once plus the ellipsis, so remeasuring every candidate
    // would go far past three lookups per byte.
    EXPECT_LE(fonts.glyph_lookups() - before, 3u * title.size());
    EXPECT_LE(fonts.measure_text(0, fitted, 12.0f), 300.0f);
    // The ellipsis is three bytes of UTF-8.
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "\u2026");
}

TEST(Text, HostileInputDrawsOrSkips) {
    Fonts fonts = Fonts::load();
    Canvas c = blank(50, 30);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    const std::string bad = "a\xff\xc0\x80\xed\xa0\x80z\xf4\x90\x80\x80";
    const std::string long_text(200000, 'M');
    // Each value goes in turn into x, y, size, opacity with spacing, and slant. These calls pass
    // as long as drawing neither crashes nor hangs.
    for (float v : {nan, inf, -inf, -1e30f, 1e30f, -5.0f, 2147483520.0f}) {
        fonts.draw_text(c, 0, bad, white_pixel_word, 12.0f, v, 20.0f, 1.0f, 0.0f);
        fonts.draw_text(c, 0, bad, white_pixel_word, 12.0f, 5.0f, v, 1.0f, 0.0f);
        fonts.draw_text(c, 0, bad, white_pixel_word, v, 5.0f, 20.0f, 1.0f, 0.0f);
        fonts.draw_text(c, 0, bad, white_pixel_word, 12.0f, 5.0f, 20.0f, v, v);
        fonts.draw_text_slanted(c, 0, bad, white_pixel_word, 12.0f, v, v, 1.0f, v);
        fonts.draw_text_slanted(c, 9, bad, white_pixel_word, 12.0f, 5.0f, 20.0f, 1.0f, 0.2f);
        fonts.fit_text(7, bad, v, 30.0f);
    }
    // This draws 200000 glyphs starting far left of the canvas: the pen crosses the whole canvas,
    // and glyphs wholly off it are skipped.
    fonts.draw_text(c, 200, long_text, white_pixel_word, 12.0f, -1e6f, 20.0f, 1.0f, 0.0f);
    // Invalid bytes are drawn as U+FFFD, which no built-in face has: an advance, no ink.
    EXPECT_GT(fonts.measure_text(0, "\xff", 12.0f), 0.0f);
}

}  // namespace
}  // namespace slx

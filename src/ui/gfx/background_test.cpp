/*
 * Checks the background layer against its rules: fit_rect's letterbox rectangles, the video
 * layer's page-coloured bars and its match with a page fill plus draw_image_scaled, the night
 * gradient when nothing is loaded or there is no picture, dim_row's fixed-point rule, and which
 * library backdrop each section and flag picks. Expected colours come from the live palette, so
 * the tests follow the theme.
 */
#include "ui/gfx/background.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/gfx/kernels.hpp"
#include "ui/theming/palette.hpp"

namespace slx::gfx {
namespace {

Canvas sized(uint32_t w, uint32_t h) {
    Canvas c;
    c.resize(w, h);
    return c;
}

Rgba at(const Canvas& c, uint32_t x, uint32_t y) {
    const uint8_t* p = c.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

Rgba palette(ColorKey key) { return Rgba::from_palette_word(theme::palette_word(key)); }

// w x h pixels of one colour; the product is taken in size_t, so large sizes do not wrap in 32
// bits.
std::vector<uint8_t> solid(uint32_t w, uint32_t h, Rgba color) {
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (size_t i = 0; i < out.size(); i += 4) {
        out[i] = color.r;
        out[i + 1] = color.g;
        out[i + 2] = color.b;
        out[i + 3] = color.a;
    }
    return out;
}

// The scaled length is floored and the centred offset rounded. For 1000 x 1000 and 1280 x 720, s =
// 0.78125 gives height 562.5, floored to 562, at y = floor(218.75 + 0.5) = 219. For 1920 x 1080
// and 720 x 1280, s = 0.84375 gives width 607 at x = 656. A zero picture width yields the whole
// viewport.
TEST(Background, LetterboxRectangles) {
    struct Case {
        float vw, vh, pw, ph;
        Rect want;
    } cases[] = {
        {1000, 1000, 1280, 720, {0, 219, 1000, 562}},
        {1920, 1080, 720, 1280, {656, 0, 607, 1080}},
        {1280, 720, 1280, 720, {0, 0, 1280, 720}},
        {800, 600, 0, 720, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const Rect r = fit_rect(c.vw, c.vh, c.pw, c.ph);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
}

TEST(Background, VideoLayerKeepsBarsInThePageColour) {
    const Rgba green{10, 200, 30, 255};
    const auto picture = solid(128, 72, green);
    Canvas layer = sized(100, 100);
    draw_video_layer(layer, 100, 100, 4, {picture, 128, 72});
    // s = 100 / 128: height floor(56.25) = 56 at y = floor(21.875 + 0.5) = 22.
    EXPECT_EQ(at(layer, 50, 21), palette(ColorKey::bg_page));
    // Rows 22 to 77 are the 56 picture rows; row 78 starts the lower bar.
    EXPECT_EQ(at(layer, 50, 22), green);
    EXPECT_EQ(at(layer, 50, 77), green);
    EXPECT_EQ(at(layer, 50, 78), palette(ColorKey::bg_page));
}

// The layer over any earlier contents equals the page colour everywhere with
// the picture scaled over it, whether the picture fills the window, leaves
// bars on either side, or draws nothing at all.
TEST(Background, VideoLayerEqualsPagePlusPicture) {
    struct Case {
        uint32_t vw, vh, pw, ph;
        size_t bytes;  // of the picture; fewer than pw x ph x 4 draws nothing
    } cases[] = {
        {160, 90, 192, 108, 192 * 108 * 4}, {100, 100, 128, 72, 128 * 72 * 4}, {90, 160, 64, 36, 64 * 36 * 4},
        {64, 48, 36, 64, 36 * 64 * 4},      {64, 48, 30, 64, 30 * 64 * 4 - 1}, {64, 48, 4000, 1, 4000 * 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> picture(c.bytes);
        // A pattern that changes from byte to byte, so a shifted or misscaled copy shows up in the
        // comparison.
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7 + i / 13);
        const PictureView view{picture, c.pw, c.ph};
        Canvas want = sized(c.vw, c.vh);
        Rgba opaque_page = palette(ColorKey::bg_page);
        // The expected bars are opaque whatever alpha the palette holds.
        opaque_page.a = 255;
        const std::vector<uint8_t> page = solid(c.vw, c.vh, opaque_page);
        std::ranges::copy(page, want.pixels().begin());
        want.draw_image_scaled(fit_rect(float(c.vw), float(c.vh), float(c.pw), float(c.ph)), picture, c.pw, c.ph);
        Canvas layer = sized(c.vw, c.vh);
        // Stale bytes that show through wherever the layer fails to write a pixel.
        std::ranges::fill(layer.pixels(), uint8_t{0x5A});
        draw_video_layer(layer, c.vw, c.vh, 4, view);
        EXPECT_TRUE(std::ranges::equal(layer.pixels(), want.pixels())) << c.vw << "x" << c.vh << " " << c.pw;
    }
}

TEST(Background, NothingLoadedShowsTheNightGradient) {
    const auto picture = solid(4, 4, {1, 2, 3, 255});
    Canvas night = sized(1000, 1000);
    draw_night_backdrop(night);
    for (uint32_t x = 0; x < 1000; x += 37) EXPECT_EQ(at(night, x, 999), palette(ColorKey::night2)) << x;
    // State 0 ignores even a whole picture, and state 4 with an empty view has no picture; both
    // must give exactly the gradient.
    for (uint8_t state : {0, 4}) {
        Canvas layer = sized(1000, 1000);
        draw_video_layer(layer, 1000, 1000, state, state == 0 ? PictureView{picture, 4, 4} : PictureView{});
        EXPECT_TRUE(std::ranges::equal(layer.pixels(), night.pixels())) << int(state);
    }
}

TEST(Background, DimmingRule) {
    const std::vector<uint8_t> in = {200, 100, 50, 255, 1, 255, 0, 7};
    std::vector<uint8_t> out(8, 99);
    // 200, 100 and 50 dim to 84, 42 and 21, and 255 to 107; both alphas come out 255 whatever went
    // in, 7 included.
    kernels().dim_row(in.data(), out.data(), 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{84, 42, 21, 255, 0, 107, 0, 255}));

    std::vector<uint8_t> every(256 * 4);
    // Pixel v holds v in all four bytes, so the 256 pixels cover every channel value.
    for (size_t v = 0; v < 256; ++v) std::fill_n(every.begin() + ptrdiff_t(v * 4), 4, uint8_t(v));
    out.assign(every.size(), 0);
    kernels().dim_row(every.data(), out.data(), 256);
    for (uint32_t v = 0; v < 256; ++v) {
        // The rule as fixed point, 220206 / 2^19 being about 0.42: for v = 200, 44041200 >> 19 =
        // 84.
        const uint8_t want = uint8_t((v * 220206u) >> 19);
        EXPECT_EQ(out[v * 4], want) << v;
        EXPECT_EQ(out[v * 4 + 2], want) << v;
        EXPECT_EQ(out[v * 4 + 3], 255) << v;
    }
}

// The picture shows for Visualizer and Now playing with no item open and motion on, Now playing's
// dimmed to dim_row's 84, 42, 21. Zero width, zero height, 100 bytes for 320 x 180, and 100 bytes
// for 65536 x 65536, whose byte count of 2^34 is past 32 bits, each fall back to the gradient.
TEST(Background, LibraryBackdropChoices) {
    const Rgba bright{200, 100, 50, 255};
    const auto viz = solid(320, 180, bright);
    const PictureView picture{viz, 320, 180};
    Canvas night = sized(64, 36);
    draw_night_backdrop(night);
    struct Case {
        BackdropSection section;
        bool item_open, motion;
        PictureView picture;
        std::optional<Rgba> want;  // none: the night gradient
    } cases[] = {
        {BackdropSection::Visualizer, false, true, picture, bright},
        {BackdropSection::NowPlaying, false, true, picture, Rgba{84, 42, 21, 255}},
        {BackdropSection::NowPlaying, false, false, picture, std::nullopt},
        {BackdropSection::NowPlaying, true, true, picture, std::nullopt},
        {BackdropSection::Other, false, true, picture, std::nullopt},
        {BackdropSection::Visualizer, false, true, {viz, 0, 180}, std::nullopt},
        {BackdropSection::Visualizer, false, true, {viz, 320, 0}, std::nullopt},
        {BackdropSection::Visualizer, false, true, {std::span(viz).first(100), 320, 180}, std::nullopt},
        {BackdropSection::Visualizer, false, true, {std::span(viz).first(100), 65536, 65536}, std::nullopt},
    };
    for (const Case& c : cases) {
        Canvas layer = sized(64, 36);
        draw_library_backdrop(layer, c.section, c.item_open, c.motion, c.picture);
        if (c.want) {
            for (uint32_t y = 0; y < 36; ++y)
                for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(at(layer, x, y), *c.want) << x << "," << y;
        } else {
            EXPECT_TRUE(std::ranges::equal(layer.pixels(), night.pixels()));
        }
    }
}

}  // namespace
}  // namespace slx::gfx

/*
 * Tests copy_to_surface on real SDL surfaces of chosen pixel formats, and present through a fake
 * window. Each test surface starts filled with one fixed word, so pixels the copy must skip can be
 * told from written ones. pattern builds a canvas, and xrgb gives the XRGB word each of its pixels
 * should become.
 */
#include "desktop/presenter.hpp"

#include <gtest/gtest.h>

#include "testing/fake_window.hpp"

namespace slx::desktop {
namespace {

struct Surface {
    // SDL_FillRect writes the raw word into every 32-bit pixel; the tests compare untouched pixels
    // against it.
    Surface(int w, int h, uint32_t format) : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)) {
        SDL_FillRect(s, nullptr, 0xDEADBEEF);
    }
    ~Surface() { SDL_FreeSurface(s); }
    // pitch is in bytes and may exceed w * 4, so rows are stepped by pitch / 4 words, not by w.
    uint32_t at(int x, int y) const { return static_cast<const uint32_t*>(s->pixels)[size_t(y) * (s->pitch / 4) + x]; }
    SDL_Surface* s;
};

// Pixel (x, y) of a w-wide canvas holds bytes (x, y, x + y, 0x44).
std::vector<uint8_t> pattern(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y), 0x44});
    return rgba;
}

// Matches pattern's pixel (x, y) with R = x, G = y, B = x + y; this holds while those values fit a
// byte, as they do for the small sizes here.
uint32_t xrgb(uint32_t x, uint32_t y) { return x << 16 | y << 8 | (x + y); }

TEST(CopyToSurface, XrgbWordDropsAlpha) {
    Surface surface(1, 1, SDL_PIXELFORMAT_XRGB8888);
    const std::vector<uint8_t> pixel{0x11, 0x22, 0x33, 0x44};
    copy_to_surface(pixel, 1, 1, *surface.s);
    EXPECT_EQ(surface.at(0, 0), 0x00112233u);
}

TEST(CopyToSurface, RowByRowOverTheSmallerSize) {
    // A narrower surface must not shear the picture.
    Surface narrow(3, 2, SDL_PIXELFORMAT_XRGB8888);
    // A 5x4 canvas into 3x2: surface row 1 must come from canvas byte 20, not byte 12.
    copy_to_surface(pattern(5, 4), 5, 4, *narrow.s);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(narrow.at(x, y), xrgb(x, y)) << x << "," << y;

    Surface wide(7, 6, SDL_PIXELFORMAT_XRGB8888);
    copy_to_surface(pattern(5, 4), 5, 4, *wide.s);
    EXPECT_EQ(wide.at(4, 3), xrgb(4, 3));
    // Column 5 and row 4 lie beyond the 5x4 canvas on the 7x6 surface.
    EXPECT_EQ(wide.at(5, 0), 0xDEADBEEFu);  // outside the canvas: untouched
    EXPECT_EQ(wide.at(0, 4), 0xDEADBEEFu);
}

TEST(CopyToSurface, ShortCanvasCopiesWholeRowsOnly) {
    Surface surface(4, 4, SDL_PIXELFORMAT_XRGB8888);
    std::vector<uint8_t> rgba = pattern(4, 4);
    // 37 bytes at 16 per row is 2 whole rows, so row 2 stays at the fill value.
    rgba.resize(4 * 4 * 2 + 5);
    copy_to_surface(rgba, 4, 4, *surface.s);
    EXPECT_EQ(surface.at(3, 1), xrgb(3, 1));
    EXPECT_EQ(surface.at(0, 2), 0xDEADBEEFu);
    // An empty span and a zero width must return without writing.
    copy_to_surface({}, 4, 4, *surface.s);
    copy_to_surface(rgba, 0, 4, *surface.s);
}

TEST(CopyToSurface, OtherFormatsThroughSdl) {
    Surface bgr(3, 2, SDL_PIXELFORMAT_XBGR8888);
    copy_to_surface(pattern(4, 2), 4, 2, *bgr.s);
    // XBGR8888 puts blue in bits 16-23: pixel (2, 1) has R 2, G 1, B 3, giving 3 << 16 | 1 << 8 |
    // 2.
    EXPECT_EQ(bgr.at(2, 1), (3u << 16) | (1u << 8) | 2u);
    Surface argb(2, 2, SDL_PIXELFORMAT_ARGB8888);
    copy_to_surface(pattern(2, 2), 2, 2, *argb.s);
    // The top byte carries the canvas alpha after SDL's conversion, so only the colour bits are
    // compared.
    EXPECT_EQ(argb.at(1, 1) & 0x00FFFFFF, xrgb(1, 1));
}

TEST(Present, ThroughTheWindowSurface) {
    test::FakeWindow window(4, 2);
    // The no-op deleter keeps the shared_ptr from freeing the stack-allocated fake window.
    Presenter presenter = make_presenter(std::shared_ptr<Window>(&window, [](Window*) {}));
    presenter(pattern(4, 2), 4, 2);
    EXPECT_EQ(window.shows, 1);
    // Word 5 is pixel (1, 1) when rows are 4 words apart.
    EXPECT_EQ(static_cast<const uint32_t*>(window.surface()->pixels)[5], xrgb(1, 1));
    // A zero-size frame returns before the show, so the count stays at 1.
    presenter({}, 0, 0);
    EXPECT_EQ(window.shows, 1);
}

}  // namespace
}  // namespace slx::desktop

// Presents on a real X11 window and reads the pixels back from the server.
// Runs where DISPLAY names a display (CI starts Xvfb for it), else skips.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "desktop/presenter.hpp"

// Xlib's macros (None, Bool, CursorShape) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace slx::desktop {
namespace {

TEST(PresentOnX11, ReadBackEqualsTheCanvas) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display";
    auto shell = open_sdl_shell();
    ASSERT_TRUE(shell) << shell.error();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    auto window = (*shell)->create_window({.width = 64, .height = 48});
    ASSERT_TRUE(window) << window.error();

    // Wait until the window is on screen.
    Uint32 id = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (id == 0 && std::chrono::steady_clock::now() < give_up) {
        const auto event = (*shell)->next_event(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        if (event && event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED)
            id = event->window.windowID;
    }
    ASSERT_NE(id, 0u) << "the window was never exposed";

    constexpr uint32_t w = 64, h = 48;
    std::vector<uint8_t> canvas;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            canvas.insert(canvas.end(), {uint8_t(x * 4), uint8_t(y * 5), uint8_t((x ^ y) * 3 + 7), 0xFF});
    make_presenter (*window)(canvas, w, h);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(id), &info));
    ::Display* x_display = info.info.x11.display;
    XSync(x_display, False);
    XImage* image = XGetImage(x_display, info.info.x11.window, 0, 0, w, h, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int wrong = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const unsigned long pixel = XGetPixel(image, int(x), int(y));
            const uint8_t* c = &canvas[(size_t{y} * w + x) * 4];
            const unsigned long expected = (unsigned long){c[0]} << 16 | (unsigned long){c[1]} << 8 | c[2];
            if ((pixel & 0xFFFFFF) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixel << " not " << expected;
        }
    }
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace slx::desktop

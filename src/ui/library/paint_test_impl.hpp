#pragma once

// What the library painters' tests share: a UI state over a canvas of one
// known colour, and pixel probes against palette colours.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/gfx/canvas.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx::test {

inline constexpr Rgba backing{0x10, 0x20, 0x30, 0xFF};

inline Rgba pixel_at(const Canvas& c, float x, float y) {
    const uint8_t* p = c.pixel(uint32_t(x), uint32_t(y));
    return {p[0], p[1], p[2], p[3]};
}

// `over` blended over the backing colour at its own alpha.
inline Rgba over_backing(Rgba over) {
    const auto mix = [&](uint8_t a, uint8_t b) { return uint8_t((a * (255 - over.a) + b * over.a + 127) / 255); };
    return {mix(backing.r, over.r), mix(backing.g, over.g), mix(backing.b, over.b), 255};
}

inline ::testing::AssertionResult near(Rgba got, Rgba want, int tolerance) {
    const int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " want "
                                         << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

struct PaintFixture : ::testing::Test {
    UiState ui{false};
    Canvas canvas;

    void SetUp() override { clear(1280, 720); }
    void clear(uint32_t w, uint32_t h) {
        ui.set_viewport(w, h, 1);
        canvas.resize(w, h);
        canvas.fill_rect_paint({0, 0, float(w), float(h)}, Paint::solid(backing), 1);
    }
    Rgba at(float x, float y) const { return pixel_at(canvas, x, y); }
};

}  // namespace slx::test

/*
 * Tests scope on states built by hand with palette, backdrop and a copy of the backdrop. With
 * fewer than 32 samples, only the centre line should differ from the backdrop after repeated
 * fades. A repeating sine read from two offsets should give the same picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

VizState prepared(uint64_t width, uint64_t height) {
    VizState s;
    s.width = width;
    s.height = height;
    s.canvas.assign(width * height * 4, 0);
    build_palette_lut(s, 0);
    effects::backdrop(s, 0.18f);
    s.backdrop_copy = s.canvas;
    return s;
}

TEST(Scope, WithoutSoundOnlyTheCentreLineShows) {
    VizState s = prepared(64, 40);
    // Every pixel starts at 200, so the 40 calm fades must bring it back to the backdrop. Row 20
    // is h / 2, where the centre line lies.
    for (size_t i = 0; i < s.canvas.size(); i += 4) s.canvas[i] = s.canvas[i + 1] = s.canvas[i + 2] = 200;
    const std::vector<float> few(31, 0.5f);
    for (int i = 0; i < 40; ++i) scenes::scope(s, {few, 0, true, false});
    const size_t row = 64 * 4;
    for (size_t y = 0; y < 40; ++y) {
        const bool same = std::equal(s.canvas.begin() + static_cast<ptrdiff_t>(y * row),
                                     s.canvas.begin() + static_cast<ptrdiff_t>((y + 1) * row),
                                     s.backdrop_copy.begin() + static_cast<ptrdiff_t>(y * row));
        EXPECT_EQ(same, y != 20) << y;
    }
}

TEST(Scope, APureSineStandsStill) {
    std::vector<float> period(64);
    for (size_t i = 0; i < period.size(); ++i)
        period[i] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 64.0));
    std::vector<float> stream(8192);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = period[i % 64];
    VizState first = prepared(480, 270), second = prepared(480, 270);
    first.level = second.level = 0.7f;
    scenes::scope(first, {std::span(stream).subspan(0, 2048), 0, true, false});
    // The second window starts 1457 samples later, 49 into a 64-sample period. The trigger finds a
    // crossing at the same phase, so the test expects both canvases to match.
    scenes::scope(second, {std::span(stream).subspan(1440 + 17, 2048), 0, true, false});
    EXPECT_EQ(first.canvas, second.canvas);
    EXPECT_NE(first.canvas, first.backdrop_copy);
}

}  // namespace
}  // namespace slx::viz

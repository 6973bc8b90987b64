/*
 * Tests the tunnel scene (index 2). At several phases the centre is darker than the top and bottom
 * rows and alpha stays at 255. The picture changes only when time passes, and the scroll stops
 * changing once phase saturates its 32-bit word.
 */
#include <gtest/gtest.h>

#include "viz/scenes/scene_fixture.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

// Sums the three colour bytes of a pixel, giving 0 to 765.
int brightness_at(const VizState& s, uint64_t x, uint64_t y) {
    const uint8_t* p = &s.canvas[(y * s.width + x) * 4];
    return p[0] + p[1] + p[2];
}

TEST(Tunnel, TheCentreIsDarkestAndTheRimBrightest) {
    VizState s = rebuilt_state(2, 256, 256);
    // The 256 by 256 request yields a 64 by 64 canvas.
    ASSERT_EQ(s.width, 64u);
    for (float phase : {0.0f, 3.7f, 120.0f}) {
        s.phase = phase;
        scenes::tunnel(s);
        const int centre =
            brightness_at(s, 31, 31) + brightness_at(s, 32, 31) + brightness_at(s, 31, 32) + brightness_at(s, 32, 32);
        int rim = 0;
        // The rim is the 128 pixels of the top and bottom rows; the averages per pixel are
        // compared.
        for (uint64_t i = 0; i < 64; ++i) rim += brightness_at(s, i, 0) + brightness_at(s, i, 63);
        EXPECT_LT(centre / 4, rim / 128) << phase;
        // Every fourth byte starting at index 3 is alpha.
        for (size_t i = 3; i < s.canvas.size(); i += 4) ASSERT_EQ(s.canvas[i], 255);
    }
}

TEST(Tunnel, OnlyPhaseAndDriftMoveThePicture) {
    VizRenderer r;
    r.set_scene(2);
    r.render(320, 200, {{}, 1000, true, false});
    const std::vector<uint8_t> first(r.canvas().begin(), r.canvas().end());
    // Playing with no time passed: nothing advances, so nothing changes.
    r.render(320, 200, {{}, 1000, true, false});
    EXPECT_TRUE(std::equal(first.begin(), first.end(), r.canvas().begin()));
    // Moving the clock to 40 ms advances phase and drift, so at least one pixel must differ.
    r.render(320, 200, {{}, 40'000, true, false});
    EXPECT_FALSE(std::equal(first.begin(), first.end(), r.canvas().begin()));
}

TEST(Tunnel, ScrollingFreezesOnceItOutgrowsItsWord) {
    // 128 more phase moves the colour walk by whole turns of the palette, so
    // only the scroll can tell the two pictures apart.
    struct Case {
        float phase;
        bool same;
    };
    // At 1000 the scroll word is 2.6 million, and 128 more phase adds 332,800 to it. At 2,000,000
    // both scroll values saturate, so the pictures match.
    for (const Case& c : {Case{1000.0f, false}, Case{2'000'000.0f, true}}) {
        VizState a = rebuilt_state(2, 128, 128), b = a;
        a.phase = c.phase;
        b.phase = c.phase + 128.0f;
        scenes::tunnel(a);
        scenes::tunnel(b);
        EXPECT_EQ(a.canvas == b.canvas, c.same) << c.phase;
    }
}

}  // namespace
}  // namespace slx::viz

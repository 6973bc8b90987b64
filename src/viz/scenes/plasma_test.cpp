/*
 * Tests plasma on a 256×256 state rebuilt for scene 4. At phase zero every sine index of the first
 * pixel is 0, so it should take the middle palette entry at 0.7 of the gain. Periods should change
 * only when a band crosses a whole step, and a flash should scale the brightness by 1.12 and
 * change nothing else.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "viz/scenes/scene_fixture.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

TEST(Plasma, AtPhaseZeroTheFirstPixelIsTheMiddleOfThePalette) {
    struct Case {
        float level, flash, gain;
    };
    // Gain is (1 + 0.12·flash)·(0.6 + 0.4·min(level, 1)), and level 2 is held to 1, so flash 1
    // gives 1.12.
    for (const Case& c : {Case{0.0f, 0.0f, 0.6f}, Case{1.0f, 0.0f, 1.0f}, Case{2.0f, 1.0f, 1.12f}}) {
        VizState s = rebuilt_state(4, 256, 256);
        s.level = c.level;
        s.flash = c.flash;
        scenes::plasma(s);
        const Rgb& entry = s.palette_lut[128];
        const float b = 0.7f * c.gain;
        EXPECT_NEAR(s.canvas[0], std::min(entry.r * b, 255.0f), 1.0f) << c.level;
        EXPECT_NEAR(s.canvas[1], std::min(entry.g * b, 255.0f), 1.0f) << c.level;
        EXPECT_NEAR(s.canvas[2], std::min(entry.b * b, 255.0f), 1.0f) << c.level;
        EXPECT_EQ(s.canvas[3], 255);
    }
}

TEST(Plasma, PeriodsStepWithWholeBandFractions) {
    // kx = 3 + trunc(5 bass), ky = 4 + trunc(6 mid), kd = 2 + trunc(7 treble):
    // a band just below a step draws what silence draws, at the step it does not.
    struct Case {
        float VizState::*band;
        float below, at;
    };
    // For bass, 5·0.19 = 0.95 truncates to 0 while 5·0.2 reaches 1. Treble's 7·0.143 = 1.001 steps
    // in the same way.
    for (const Case& c : {Case{&VizState::bass, 0.19f, 0.2f}, Case{&VizState::mid, 0.16f, 0.17f},
                          Case{&VizState::treble, 0.14f, 0.143f}}) {
        // These are copies of one rebuilt state, so the band under test is the only difference.
        VizState silent = rebuilt_state(4, 256, 256), below = silent, at = silent;
        below.*c.band = c.below;
        at.*c.band = c.at;
        scenes::plasma(silent);
        scenes::plasma(below);
        scenes::plasma(at);
        EXPECT_EQ(silent.canvas, below.canvas) << c.below;
        EXPECT_NE(silent.canvas, at.canvas) << c.at;
    }
}

TEST(Plasma, AFlashChangesOnlyTheBrightness) {
    VizState plain = rebuilt_state(4, 256, 256);
    plain.phase = 2.5f;
    plain.bass = plain.mid = plain.treble = 0.6f;
    VizState flashed = plain;
    flashed.flash = 1.0f;
    scenes::plasma(plain);
    scenes::plasma(flashed);
    ASSERT_NE(plain.canvas, flashed.canvas);
    for (size_t i = 0; i < plain.canvas.size(); ++i) {
        if (i % 4 == 3) continue;
        // Brightness is clamped at 255, and a tolerance of 2 absorbs the rounding in both
        // pictures.
        const float expected = std::min(1.12f * static_cast<float>(plain.canvas[i]), 255.0f);
        ASSERT_LE(std::abs(static_cast<float>(flashed.canvas[i]) - expected), 2.0f) << i;
    }
}

}  // namespace
}  // namespace slx::viz

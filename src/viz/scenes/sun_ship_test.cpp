/*
 * Tests the sun ship scene (index 9) through the shared fixture. It checks the tone and vignette
 * tables for the canvas the fixture produced and where the ship sits in silence. It also checks
 * that steady bass holds the laser pulse while calm mode drops it, and that every call draws
 * exactly one random number.
 */
#include <gtest/gtest.h>

#include "viz/scenes/scene_fixture.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

// All fields are value-initialised; the tests use this step as the still case beside
// advancing_step.
constexpr FrameStep sun_ship_still{};

TEST(SunShip, ToneCurveAndVignette) {
    const VizState s = rebuilt_state(9, 960, 540);
    // The 960 by 540 request yields a 320 by 180 canvas.
    ASSERT_EQ(s.width, 320u);
    const SunShipState& ship = s.sun_ship;
    ASSERT_EQ(ship.tone.size(), 512u);
    // tone[256] is 255 / 1.5 = 170, and tone[511] sits just under 255.
    for (const auto& [i, v] : {std::pair{0, 0}, {1, 0}, {256, 170}, {511, 254}})
        EXPECT_EQ(ship.tone[static_cast<size_t>(i)], v) << i;
    ASSERT_EQ(ship.vignette.size(), 320u * 180);
    EXPECT_EQ(ship.vignette[90 * 320 + 160], 256);
    EXPECT_EQ(ship.vignette[90 * 320 + 160 + 70], 256);  // 0.22 of the width out
    for (const size_t corner : {size_t{0}, size_t{319}, size_t{179 * 320}, size_t{179 * 320 + 319}})
        EXPECT_NEAR(ship.vignette[corner], 198, 1) << corner;
}

TEST(SunShip, SilencePutsTheShipLeftOfCentre) {
    VizState s = rebuilt_state(9, 960, 540);
    // Clock 0 zeroes the ship's slow sine sway, and with no bass the offset is -0.15.
    s.sun_ship.clock = 0.0f;
    scenes::sun_ship(s, sun_ship_still);
    // Greenest column of the ship's row: 0.15 H = 27 pixels left of 160.
    const uint64_t row = 90 + 75;
    uint64_t best = 0;
    int best_green = -1;
    for (uint64_t x = 0; x < 320; ++x) {
        const int green = s.canvas[(row * 320 + x) * 4 + 1];
        if (green > best_green) best_green = green, best = x;
    }
    // The tolerance covers the hull's half width, 0.035 × 180 ≈ 6.3 pixels.
    EXPECT_NEAR(static_cast<double>(best), 133.0, 7.0);
}

TEST(SunShip, ASteadyBassKeepsThePulseUp) {
    VizState s = rebuilt_state(9, 96, 96);
    // Bass 0.8 sets a pulse floor of 0.25 × 0.8 = 0.2.
    s.bass = 0.8f;
    s.sun_ship.pulse = 1.0f;
    for (int frame = 0; frame < 50; ++frame) {
        scenes::sun_ship(s, advancing_step(0.045f));
        ASSERT_GE(s.sun_ship.pulse, 0.2f) << frame;
    }
    // Over 2.25 s the decay from 1 reaches the floor early, so the pulse sits exactly on it.
    EXPECT_FLOAT_EQ(s.sun_ship.pulse, 0.2f);
    // Calm mode lets it fall.
    for (int frame = 0; frame < 50; ++frame) scenes::sun_ship(s, advancing_step(0.045f, true));
    // Calm frames lose 0.081 each, so the pulse reaches 0 within three frames and the max with 0
    // keeps it there.
    EXPECT_EQ(s.sun_ship.pulse, 0.0f);
}

TEST(SunShip, EveryDrawnFrameTakesOneNumber) {
    // The still step, a normal step and a zero-length step must each consume one draw.
    for (const FrameStep& step : {sun_ship_still, advancing_step(0.03f), advancing_step(0.0f)}) {
        VizState s = rebuilt_state(9, 96, 96);
        const float seed = s.sun_ship.seed;
        // The fixture has already seeded the scene, so the seed lies between 1 and 101.
        ASSERT_GE(seed, 1.0f);
        ASSERT_LE(seed, 101.0f);
        VizState expected = s;
        expected.next_random();
        scenes::sun_ship(s, step);
        EXPECT_EQ(s.rng, expected.rng) << step.advancing;
        // Seeding happens only once, so later calls leave the seed alone.
        EXPECT_EQ(s.sun_ship.seed, seed);
    }
}

}  // namespace
}  // namespace slx::viz

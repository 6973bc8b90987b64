/*
 * Tests the star field scene (index 3) through the shared fixture. The first picture spawns all
 * 230 stars from four draws each, and later frames draw nothing. Stars fly at fixed rates in
 * silence and calm, wrap only strictly below depth 0.05, and beat bursts stay under max_particles
 * and expire.
 */
#include <gtest/gtest.h>

#include "viz/scenes/scene_fixture.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

TEST(Starfield, TheFirstPictureSpawnsEveryStarFromFourDrawsEach) {
    const VizState s = rebuilt_state(3, 200, 120);
    ASSERT_EQ(s.particles.size(), 230u);
    // 920 draws from the seed.
    EXPECT_EQ(s.rng, 0xd320de40u);
    for (const Particle& p : s.particles) {
        EXPECT_EQ(p.burst, 0);
        EXPECT_GE(p.z, 0.2f);
        EXPECT_LE(p.z, 2.0f);
    }
    // With every star present none need spawning, so an advancing frame must leave the generator
    // untouched.
    VizState again = s;
    scenes::starfield(again, advancing_step(0.03f));
    EXPECT_EQ(again.rng, s.rng);
}

TEST(Starfield, SilenceStillFlies) {
    struct Case {
        bool calm;
        float per_second;
    };
    for (const Case& c : {Case{false, 0.12f}, Case{true, 0.03f}}) {
        VizState s = rebuilt_state(3, 200, 120);
        const VizState before = s;
        scenes::starfield(s, advancing_step(0.1f, c.calm));
        for (size_t i = 0; i < s.particles.size(); ++i) {
            const float moved = before.particles[i].z - s.particles[i].z;
            if (moved < 0.0f) continue;  // put back into the distance
            // At dt 0.1 a silent star moves 0.012 and a calm one 0.003.
            EXPECT_NEAR(moved, c.per_second * 0.1f, 1e-5f) << c.calm;
        }
    }
}

TEST(Starfield, StarsBelowTheNearestDepthArePutBack) {
    struct Case {
        float z, expected;
    };
    for (const Case& c : {Case{0.05f, 0.05f}, Case{0.0499f, 0.0499f + 2.0f}}) {
        VizState s = rebuilt_state(3, 200, 120);
        s.particles[0].z = c.z;
        // Advancing without time passing: only the wrap can change the depth.
        scenes::starfield(s, advancing_step(0.0f));
        EXPECT_EQ(s.particles[0].z, c.expected) << c.z;
    }
}

TEST(Starfield, BurstsFadeOutAndTheListStaysBounded) {
    VizRenderer r;
    r.set_scene(3);
    // 200 strong beats 0.4 s apart, with the cap checked after each update and each picture.
    for (int64_t i = 0; i < 200; ++i) {
        AnalysisFrame beat;
        beat.time_us = i * 400'000;
        beat.beat = 1;
        beat.beat_strength = 5.0f;
        r.update(beat, false);
        ASSERT_LE(r.state().particles.size(), max_particles);
        r.render(400, 300, {{}, beat.time_us, true, false});
        ASSERT_LE(r.state().particles.size(), max_particles);
    }
    // Without beats the bursts run out of life within 1.5 s.
    for (int64_t t = 0; t < 60; ++t) r.render(400, 300, {{}, 80'000'000 + t * 30'000, true, false});
    // After 60 pictures 30 ms apart, 1.8 s in all, only the 230 stars remain.
    EXPECT_EQ(r.state().particles.size(), 230u);
}

}  // namespace
}  // namespace slx::viz

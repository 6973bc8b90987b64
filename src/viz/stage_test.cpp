/*
 * Tests VizState::step_stage on a bare state with only its size set. It covers act and variant
 * timing over 100 s and the spark and pulse caps under full bass and frequent beats. It also
 * checks that non-advancing steps change nothing, that calm beats pulse without sparks or a count,
 * and, through VizRenderer, that a latched beat reaches exactly one picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "viz/renderer.hpp"
#include "viz/state_impl.hpp"

namespace slx::viz {
namespace {

VizState stage(uint64_t width = 320, uint64_t height = 180) {
    VizState s;
    s.width = width;
    s.height = height;
    return s;
}

// Builds an advancing step; a speed below 1 also makes it calm, which the calm-beat test relies
// on.
FrameStep advancing(float dt, bool beat = false, float speed = 1.0f) { return {true, dt, speed, speed < 1.0f, beat}; }

TEST(Stage, ActsLast23Point4SecondsAndVariants33) {
    VizState s = stage();
    std::vector<float> act_changes, variant_changes;
    float t = 0.0f;
    // 4000 steps of 25 ms cover 100 s, which gives four act changes 23.4 s apart and three variant
    // changes at 33, 66 and 99 s.
    for (int i = 0; i < 4000; ++i) {
        const uint8_t act = s.act, variant = s.variant;
        s.step_stage(advancing(0.025f));
        t += 0.025f;
        if (s.act != act) act_changes.push_back(t);
        if (s.variant != variant) variant_changes.push_back(t);
    }
    ASSERT_EQ(act_changes.size(), 4u);
    // The 23.4 s spacing is the 22 s act plus the 1.4 s fade-out.
    for (size_t i = 1; i < act_changes.size(); ++i) EXPECT_NEAR(act_changes[i] - act_changes[i - 1], 23.4f, 0.06f);
    EXPECT_EQ(s.act, 1);
    ASSERT_EQ(variant_changes.size(), 3u);
    EXPECT_NEAR(variant_changes[0], 33.0f, 0.06f);
    EXPECT_NEAR(variant_changes[1] - variant_changes[0], 33.0f, 0.06f);
}

TEST(Stage, PulsesAndSparksStayWithinTheirCaps) {
    VizState s = stage();
    s.bass = 1.0f;
    size_t most_sparks = 0, most_pulses = 0;
    // Full bass and a beat every third frame over 32 s must reach both caps without passing them.
    for (int i = 0; i < 2000; ++i) {
        s.step_stage(advancing(0.016f, i % 3 == 0));
        most_sparks = std::max(most_sparks, s.sparks.size());
        most_pulses = std::max(most_pulses, s.pulses.size());
    }
    EXPECT_EQ(most_sparks, max_sparks);
    EXPECT_EQ(most_pulses, max_pulses);
}

TEST(Stage, PausedFramesChangeNothing) {
    VizState s = stage();
    for (int i = 0; i < 50; ++i) s.step_stage(advancing(0.03f, i % 10 == 0));
    const VizState before = s;
    // The step is not advancing but flags a beat; step_stage must return before any clock, pulse
    // or spark moves.
    s.step_stage({false, 0.03f, 1.0f, false, true});
    EXPECT_EQ(s.act_clock, before.act_clock);
    EXPECT_EQ(s.spin_phase, before.spin_phase);
    EXPECT_EQ(s.beat_count, before.beat_count);
    EXPECT_EQ(s.sparks.size(), before.sparks.size());
    EXPECT_EQ(s.pulses.size(), before.pulses.size());
}

TEST(Stage, CalmBeatsPulseWithoutSparksOrCount) {
    VizState s = stage();
    s.spark_timer = 10.0f;  // no timed spark due
    s.beat_ramp = 1.0f;
    s.step_stage(advancing(0.03f, true, 0.25f));
    EXPECT_EQ(s.pulses.size(), 1u);
    EXPECT_EQ(s.beat_ramp, 0.0f);
    EXPECT_FLOAT_EQ(s.hue_step, 0.07f);
    // A calm beat skips beat_pulse and the count.
    EXPECT_EQ(s.beat_pulse, 0.0f);
    EXPECT_EQ(s.beat_count, 0u);
    EXPECT_TRUE(s.sparks.empty());
    // A full-speed beat adds six sparks, and with about 9.97 s still on the timer no timed spark
    // joins them.
    s.step_stage(advancing(0.03f, true));
    EXPECT_EQ(s.beat_count, 1u);
    EXPECT_EQ(s.sparks.size(), 6u);
}

// At the App's 30 ms pacing a beat has faded below the old flash test by the
// next picture; the latch makes exactly that picture see it.
TEST(Stage, ALatchedBeatReachesTheNextPictureOnce) {
    VizRenderer r;
    r.render(320, 180, {{}, 0, true, false});
    AnalysisFrame beat;
    beat.time_us = 1'000'000;
    beat.beat = 1;
    beat.beat_strength = 1.0f;
    r.update(beat, false);
    // update latches the beat until the next picture.
    EXPECT_TRUE(r.state().beat_latched);
    r.render(320, 180, {{}, 30'000, true, false});
    EXPECT_FALSE(r.state().beat_latched);
    EXPECT_LT(r.state().flash, 0.95f * r.state().beat_flash);

    VizState s = stage();
    // One beat step followed by ten plain steps counts one beat, because only fresh-beat steps add
    // to the count.
    s.step_stage(advancing(0.03f, true));
    for (int i = 0; i < 10; ++i) s.step_stage(advancing(0.03f));
    EXPECT_EQ(s.beat_count, 1u);
}

}  // namespace
}  // namespace slx::viz

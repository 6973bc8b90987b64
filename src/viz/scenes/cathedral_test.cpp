/*
 * Tests the cathedral scene: the cached geometry map and tone curve, the exposure hold, calm mode
 * and the pulse rules. Each test builds a state with rebuilt_state and draws it directly,
 * comparing canvases or state fields against values worked out from the scene's constants.
 * mean_channel repeats the measurement that the exposure step makes.
 */
#include <gtest/gtest.h>

#include "viz/scenes/scene_fixture.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

constexpr FrameStep cathedral_still{};

// The same mean as the scene's exposure step, without its guard against an empty canvas.
float mean_channel(const VizState& s) {
    uint64_t sum = 0;
    for (size_t i = 0; i < s.canvas.size(); i += 4) sum += s.canvas[i] + s.canvas[i + 1] + s.canvas[i + 2];
    return static_cast<float>(sum) / static_cast<float>(s.width * s.height) / 3.0f;
}

TEST(Cathedral, ToneCurveAndMapFollowTheirInputs) {
    VizState s = rebuilt_state(8, 192, 96);
    ASSERT_EQ(s.cathedral.map.size(), 32u * 16);
    ASSERT_EQ(s.cathedral.tone.size(), 1024u);
    // Values of the tone curve: 256 gives 141, and the last entry 210.
    for (const auto& [i, v] : {std::pair{0, 0}, {1, 2}, {256, 141}, {1023, 210}})
        EXPECT_EQ(s.cathedral.tone[static_cast<size_t>(i)], v) << i;

    // A new size rebuilds the map but keeps the curve.
    s.cathedral.tone[5] = 77;
    // A new size with a canvas to match; the map no longer fits, so the draw must rebuild it.
    s.width = 16;
    s.height = 8;
    s.canvas.assign(16 * 8 * 4, 0);
    scenes::cathedral(s, cathedral_still);
    EXPECT_EQ(s.cathedral.map.size(), 128u);
    EXPECT_EQ(s.cathedral.tone[5], 77);
}

TEST(Cathedral, ExposureHoldsTheMeanWithinTwelvePercent) {
    VizState reference = rebuilt_state(8, 192, 96);
    // An exposure of 0 takes the first-picture path, so the reference is uncorrected and its
    // exposure is its own mean.
    reference.cathedral.exposure = 0.0f;
    scenes::cathedral(reference, cathedral_still);
    const float m = mean_channel(reference);
    ASSERT_GT(m, 10.0f);
    ASSERT_EQ(reference.cathedral.exposure, m);

    struct Case {
        float previous;
        bool corrected;
    };
    // Below 1 the previous mean does not count; near the mean nothing needs doing.
    for (const Case& c : {Case{0.9f, false}, Case{m * 1.05f, false}, Case{m / 2.0f, true}, Case{m * 1.5f, true}}) {
        VizState s = reference;
        s.cathedral.exposure = c.previous;
        scenes::cathedral(s, cathedral_still);
        EXPECT_EQ(s.canvas != reference.canvas, c.corrected) << c.previous;
        if (!c.corrected) continue;
        const float target = std::clamp(m, 0.88f * c.previous, 1.12f * c.previous);
        EXPECT_FLOAT_EQ(s.cathedral.exposure, target);
        // Scaling with integer gain and clipping leaves the mean slightly off the target.
        EXPECT_NEAR(mean_channel(s), target, 1.5f) << c.previous;
    }
}

TEST(Cathedral, CalmModeNeitherShakesNorSplits) {
    struct Case {
        bool calm;
        bool kicked_differs;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        VizState rest = rebuilt_state(8, 384, 216);
        rest.cathedral.clock = 0.37f;
        VizState kicked = rest;
        // Only the pulse differs, and calm mode zeroes the kick, so calm pictures must match.
        kicked.cathedral.pulse = 1.0f;
        const FrameStep step{false, 0.0f, c.calm ? 0.25f : 1.0f, c.calm};
        scenes::cathedral(rest, step);
        scenes::cathedral(kicked, step);
        EXPECT_EQ(rest.canvas != kicked.canvas, c.kicked_differs) << c.calm;
    }
}

TEST(Cathedral, TheBeatRaisesThePulseOnlyWhenAdvancingAndNotCalm) {
    struct Case {
        FrameStep step;
        float pulse;
    };
    for (const Case& c :
         {Case{{true, 0.03f, 1.0f, false, true}, 1.0f}, Case{{true, 0.03f, 0.25f, true, true}, 0.0f},
          Case{{true, 0.03f, 1.0f, false, false}, 0.0f}, Case{{false, 0.0f, 1.0f, false, true}, 0.0f}}) {
        VizState s = rebuilt_state(8, 96, 96);
        // Starting from 0, decay leaves the pulse at 0; only an advancing, non-calm fresh beat
        // sets it to 1.
        s.cathedral.pulse = 0.0f;
        scenes::cathedral(s, c.step);
        EXPECT_EQ(s.cathedral.pulse, c.pulse) << c.step.advancing << c.step.calm << c.step.fresh_beat;
    }
}

}  // namespace
}  // namespace slx::viz

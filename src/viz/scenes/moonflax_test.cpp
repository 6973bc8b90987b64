/*
 * Checks the moonflax scene on a 64×32 state rebuilt by the fixture. It tests that motes depend on
 * their index alone and survive later calls, and that silence rains at about the rate rain's
 * formula predicts. It also tests that a full list or a still step draws no random numbers, and
 * that a fresh beat adds three drops except when calm.
 */
#include <gtest/gtest.h>

#include "viz/scenes/scene_fixture.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

TEST(Moonflax, MotesComeFromTheirNumbersOnly) {
    const VizState s = rebuilt_state(6, 64, 32);
    ASSERT_EQ(s.motes.size(), 220u);
    struct Case {
        size_t i;
        float x, y;
        uint8_t kind;
    };
    for (const Case& c : {Case{0, 0.117250323f, 0.140138865f, 2}, Case{1, 0.968490124f, 0.0606851317f, 0},
                          Case{219, 0.0211184863f, 0.565270483f, 2}}) {
        EXPECT_FLOAT_EQ(s.motes[c.i].x, c.x) << c.i;
        EXPECT_FLOAT_EQ(s.motes[c.i].y, c.y) << c.i;
        EXPECT_EQ(s.motes[c.i].kind, c.kind) << c.i;
    }
    // A rebuild for another size keeps them.
    VizState again = s;
    again.motes[0].x = 0.5f;
    // The mote list is not empty, so moonflax does not call make_motes again and the changed x
    // stays.
    scenes::moonflax(again, advancing_step(0.03f));
    EXPECT_EQ(again.motes[0].x, 0.5f);
}

TEST(Moonflax, SilenceRainsAboutOneDropASecond) {
    struct Case {
        bool calm;
        size_t low, high;  // drops in 100 s, 0.9 a second (0.225 calm)
    };
    for (const Case& c : {Case{false, 60, 120}, Case{true, 8, 40}}) {
        VizState s = rebuilt_state(6, 64, 32);
        size_t born = 0;
        // 1000 steps of 0.1 s make 100 s. At level 0 the expected 0.09 drops a step give 90 in
        // all, or 22.5 at the calm speed 0.25. Clearing after each step counts each drop once.
        for (int frame = 0; frame < 1000; ++frame) {
            scenes::moonflax(s, advancing_step(0.1f, c.calm));
            born += s.drops.size();
            s.drops.clear();
        }
        EXPECT_GE(born, c.low) << c.calm;
        EXPECT_LE(born, c.high) << c.calm;
    }
}

TEST(Moonflax, AFullListOrAStillFrameDrawsNoNumbers) {
    struct Case {
        size_t drops;
        FrameStep step;
    };
    const FrameStep beat_step{true, 0.1f, 1.0f, false, true};
    // The first case expects 90 drops to fill the list. The third advances with dt 0, so due is 0
    // and no drop moves.
    for (const Case& c : {Case{90, beat_step}, Case{5, FrameStep{}}, Case{5, FrameStep{true, 0.0f, 1.0f, false}}}) {
        VizState s = rebuilt_state(6, 64, 32);
        s.level = 2.0f;
        Particle resting;
        resting.y = 0.5f;
        s.drops.assign(c.drops, resting);
        const uint32_t rng = s.rng;
        scenes::moonflax(s, c.step);
        EXPECT_EQ(s.rng, rng) << c.drops;
        ASSERT_EQ(s.drops.size(), c.drops);
        if (c.step.dt == 0.0f) {
            EXPECT_EQ(s.drops[0].y, 0.5f);
        }
    }
}

TEST(Moonflax, ABeatAddsThreeDropsOnceAndNotWhenCalm) {
    struct Case {
        bool fresh_beat, calm;
        size_t at_least;
    };
    for (const Case& c : {Case{true, false, 3}, Case{false, false, 0}, Case{true, true, 0}}) {
        VizState s = rebuilt_state(6, 64, 32);
        // 1 ms of silence spawns a drop one time in a thousand.
        scenes::moonflax(s, {true, 0.001f, c.calm ? 0.25f : 1.0f, c.calm, c.fresh_beat});
        // A beat at speed 1 makes due about 3.001, so three passes spawn for certain and a fourth
        // only rarely, hence at most one more. The calm step runs at speed 0.25, so it gets no +3.
        EXPECT_GE(s.drops.size(), c.at_least);
        EXPECT_LE(s.drops.size(), c.at_least + 1);
    }
}

}  // namespace
}  // namespace slx::viz

/*
 * Tests the bass machine scene through its draw call and its speaker_sizes helper. Each test
 * builds a state with rebuilt_state, sets the act, the act fade and the audio fields, and draws
 * one still picture. It then checks canvas bytes: the fade scales the colour channels, every act
 * leaves a mark on the smallest canvas, and the speaker radii keep their floors. The console test
 * works out the meter layout itself and rebuilds the expected pixel from a plain backdrop plus the
 * segment colours.
 */
#include <gtest/gtest.h>

#include "viz/effects.hpp"
#include "viz/scenes/bass_machine.hpp"
#include "viz/scenes/scene_fixture.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

// A value-initialised step shared by every draw, so two pictures differ only by the state set up
// before them.
constexpr FrameStep still{};

// fade defaults to 1, the act fully shown; callers pass 0 or 0.5 to probe the fade.
VizState machine_in_act(uint8_t act, float fade = 1.0f) {
    VizState s = rebuilt_state(5, 960, 540);
    s.act = act;
    s.act_fade = fade;
    return s;
}

TEST(BassMachine, TheActFadeGoesThroughBlack) {
    for (uint8_t act : {0, 1, 2}) {
        VizState full = machine_in_act(act), black = machine_in_act(act, 0.0f), half = machine_in_act(act, 0.5f);
        scenes::bass_machine(full, still);
        scenes::bass_machine(black, still);
        scenes::bass_machine(half, still);
        for (size_t i = 0; i < full.canvas.size(); ++i) {
            // Every fourth byte is alpha, which stays 255 even when the fade is fully black.
            if (i % 4 == 3) {
                ASSERT_EQ(black.canvas[i], 255);
                continue;
            }
            ASSERT_EQ(black.canvas[i], 0) << int{act} << " " << i;
            // Half fade is an exact integer halving of the full picture, so a channel of 201 must
            // read 100.
            ASSERT_EQ(half.canvas[i], full.canvas[i] >> 1) << int{act} << " " << i;
        }
    }
}

TEST(BassMachine, EveryActDrawsOnTheSmallestCanvas) {
    for (uint8_t act : {0, 1, 2}) {
        // A 1 by 1 request; the size check below expects the canvas to come out as 8 by 8 pixels.
        VizState s = rebuilt_state(5, 1, 1);
        s.act = act;
        s.act_fade = 1.0f;
        // Every band and level at 1, plus pulses and sparks, so each act has something to draw.
        s.bands.fill(1.0f);
        s.bass = s.mid = s.treble = s.level = 1.0f;
        s.pulses = {{0.05f, 1.0f}, {3.0f, 0.5f}};
        s.sparks = {{4.0f, 4.0f, 30.0f, -20.0f, 3.0f, 7, SparkKind::Splash}, {-9.0f, 90.0f, 0, 0, 40.0f, 9}};
        // A copy of the state before drawing; the drawn canvas must differ from it.
        const VizState empty = s;
        scenes::bass_machine(s, still);
        EXPECT_NE(s.canvas, empty.canvas) << int{act};
        EXPECT_EQ(s.canvas.size(), 8u * 8 * 4);
    }
}

TEST(BassMachine, SpeakerSizesKeepTheirSmallestRadii) {
    struct Case {
        float width, height;
        scenes::SpeakerSizes sizes;
    };
    // The expected woofers are the smaller of 0.2 times the width and 0.36 times the height (480
    // gives 96, 270 gives 97.2); the tweeters are 0.045 times the height but never below 3 (270
    // gives 12.15).
    const Case cases[] = {
        {8, 8, {1.6f, 6.0f, 3.0f}},            // the smallest canvas
        {8, 70'000, {1.6f, 6.0f, 3150.0f}},    // a very tall window
        {480, 270, {96.0f, 25.84f, 12.15f}},   // mid speakers held by the woofers
        {1000, 270, {97.2f, 31.05f, 12.15f}},  // mid speakers held by the height
    };
    for (const Case& c : cases) {
        const scenes::SpeakerSizes s = scenes::speaker_sizes(c.width, c.height);
        EXPECT_NEAR(s.woofer, c.sizes.woofer, 1e-3f) << c.width << "x" << c.height;
        EXPECT_NEAR(s.mid, c.sizes.mid, 1e-3f) << c.width << "x" << c.height;
        EXPECT_NEAR(s.tweeter, c.sizes.tweeter, 1e-3f) << c.width << "x" << c.height;
    }
}

// One run of the console test: the value all bands are set to, the weight the segment colour is
// expected at, and which side the needle should lean.
struct Probe {
    float bands;
    float weight;  // of the lit or unlit segment colour
    bool leans_right;
};

// The LED meter and the needles of the console for silence and full bands.
TEST(BassConsole, MetersFollowTheBands) {
    // Segment colours from the bottom segment up: six of the first colour, then two each of the
    // next two.
    constexpr uint32_t colours[] = {0x8cff4du, 0x8cff4du, 0x8cff4du, 0x8cff4du, 0x8cff4du,
                                    0x8cff4du, 0x5ad6ffu, 0x5ad6ffu, 0x6e5affu, 0x6e5affu};
    // Silence expects every segment at the unlit weight 0.08, full bands every segment at the lit
    // weight 0.9 and the needle leaning right.
    for (const Probe& p : {Probe{0.0f, 0.08f, false}, Probe{1.0f, 0.9f, true}}) {
        VizState s = machine_in_act(1);
        s.bands.fill(p.bands);
        s.mid = p.bands;
        // The backdrop follows the bass; the probes compare against a
        // backdrop of the same strength.
        s.bass = 0.0f;
        scenes::bass_machine(s, still);
        VizState plain = machine_in_act(1);
        effects::backdrop(plain, 0.25f);

        const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
        // The console body is 82 % of the width and 62 % of the height, centred; the meter has 16
        // columns across 40 % of the body, each segment 3.5 % of its height.
        const float bw = 0.82f * w, bh = 0.62f * h, x0 = 0.5f * w - 0.5f * bw;
        const float cw = 0.4f * bw / 16.0f, sh = 0.035f * bh, yb = 0.52f * h + 0.3f * bh;
        for (int k = 0; k < 16; ++k) {
            for (int seg = 0; seg < 10; ++seg) {
                // The middle of column k, with the meter starting 30 % into the body.
                const auto x = static_cast<uint64_t>(x0 + 0.3f * bw + (static_cast<float>(k) + 0.5f) * cw);
                // One pixel below the top edge of segment seg, so the probe is inside it.
                const auto y = static_cast<uint64_t>(yb - static_cast<float>(seg + 1) * sh + 1.0f);
                uint8_t expected[4];
                std::copy_n(&plain.canvas[(y * s.width + x) * 4], 4, expected);
                // The expected pixel is the backdrop, plus the dark segment base at full weight,
                // plus the segment colour at the probe's weight; only the colour channels are
                // compared.
                effects::add_weighted(expected, 1.0f, 0x1a0e10u);
                effects::add_weighted(expected, p.weight, colours[seg]);
                const uint8_t* got = &s.canvas[(y * s.width + x) * 4];
                for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], expected[c]) << p.bands << " " << k << " " << seg;
            }
        }

        // Needle light either side of the meter's pivot, on the mid meter.
        const float mx = x0 + 0.6f * bw, yv = 0.52f * h - 0.12f * bh;
        int left = 0, right = 0;
        // Sums the red channel over the 20 rows above the pivot, 3 to 17 pixels each side, so the
        // brighter side shows where the needle points.
        for (auto y = static_cast<uint64_t>(yv - 20.0f); y < static_cast<uint64_t>(yv); ++y) {
            for (int dx = 3; dx < 18; ++dx) {
                left += s.canvas[(y * s.width + static_cast<uint64_t>(mx) - static_cast<uint64_t>(dx)) * 4];
                right += s.canvas[(y * s.width + static_cast<uint64_t>(mx) + static_cast<uint64_t>(dx)) * 4];
            }
        }
        EXPECT_EQ(right > left, p.leans_right) << p.bands;
    }
}

}  // namespace
}  // namespace slx::viz

/*
 * Exercises VizRenderer through its public calls: picture sizes per scene and window, the palette
 * and sine tables, pausing, beat spacing and clock jumps, bursts, hostile analysis values and
 * samples, and extreme sizes in every scene. It also checks that a beat reaches a scene on exactly
 * one picture.
 */
#include "viz/renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace slx {
namespace {

using viz::FrameInput;

// Playing and not calm, with no samples unless some are given.
FrameInput playing_at(int64_t now_us, std::span<const float> samples = {}) { return {samples, now_us, true, false}; }

AnalysisFrame beat_at(int64_t time_us, float strength = 1.0f) {
    AnalysisFrame f;
    f.time_us = time_us;
    f.beat = 1;
    f.beat_strength = strength;
    return f;
}

TEST(VizRenderer, RenderSizes) {
    struct Case {
        uint8_t scene;
        uint32_t window_width, window_height;
        uint64_t width, height;
    };
    // A 0 x 0 window still gets the 8 x 8 floor; a 65535 square in scene 1 is divided until 744 x
    // 744 = 553,536 pixels fits under 560,000.
    for (const Case& c :
         {Case{0, 1, 1, 8, 8}, Case{0, 3840, 2160, 960, 540}, Case{0, 0, 0, 8, 8}, Case{1, 65535, 65535, 744, 744},
          Case{0, 1920, 1080, 960, 540}, Case{1, 1920, 1080, 960, 540}, Case{2, 1920, 1080, 480, 270},
          Case{3, 1920, 1080, 960, 540}, Case{4, 1920, 1080, 480, 270}, Case{5, 1920, 1080, 640, 360},
          Case{6, 1920, 1080, 960, 540}, Case{7, 1920, 1080, 960, 540}, Case{8, 1920, 1080, 320, 180},
          Case{9, 1920, 1080, 640, 360}, Case{13, 1920, 1080, 960, 540}}) {
        VizRenderer r;
        r.set_scene(c.scene);
        r.render(c.window_width, c.window_height, playing_at(0));
        EXPECT_EQ(r.width(), c.width) << int{c.scene} << " " << c.window_width;
        EXPECT_EQ(r.height(), c.height) << int{c.scene} << " " << c.window_width;
        EXPECT_EQ(r.canvas().size(), c.width * c.height * 4);
    }
}

TEST(VizRenderer, PaletteTablesAndTheSineTable) {
    VizRenderer r;
    // A reference into the state, so it shows the rebuilds that the renders below make.
    const auto& lut = r.state().palette_lut;
    const std::pair<size_t, viz::Rgb> moonflax[] = {
        {0, {255, 43, 214}}, {32, {206, 60, 234}}, {64, {157, 78, 255}}, {128, {25, 227, 255}}, {255, {253, 43, 214}}};
    for (const auto& [i, c] : moonflax) {
        EXPECT_EQ(lut[i].r, c.r) << i;
        EXPECT_EQ(lut[i].g, c.g) << i;
        EXPECT_EQ(lut[i].b, c.b) << i;
    }
    r.set_palette(3);
    // Not playing, yet this first render draws, and the table is rebuilt before the pause test
    // either way.
    r.render(100, 100, {{}, 0, false, false});
    EXPECT_EQ(lut[32].r, 255);
    EXPECT_EQ(lut[32].g, 142);
    EXPECT_EQ(lut[32].b, 36);
    EXPECT_EQ(lut[255].r, 254);
    EXPECT_EQ(lut[255].g, 59);
    EXPECT_EQ(lut[255].b, 77);
    // A quarter and three quarters of a turn.
    EXPECT_EQ(r.state().sine[64], 1024);
    EXPECT_EQ(r.state().sine[192], -1024);
    // Past the table, the palette wraps onto it.
    r.set_palette(7);
    r.render(100, 100, {{}, 0, false, false});
    EXPECT_EQ(lut[32].r, 255);
    EXPECT_EQ(viz::palette_name(7), "Rainbow");
    EXPECT_EQ(viz::scene_name(19), "Sun Ship 3000");
}

TEST(VizRenderer, PausedRendersDrawOnceThenNothing) {
    VizRenderer r;
    // The first render draws even when not playing.
    r.render(200, 100, {{}, 1000, false, false});
    EXPECT_EQ(r.frame_count(), 1u);
    const std::vector<uint8_t> first(r.canvas().begin(), r.canvas().end());
    AnalysisFrame loud;
    loud.bands.fill(1.0f);
    loud.bass = 1.0f;
    r.update(loud, false);
    // A palette change while paused rebuilds the table but not the picture.
    r.set_palette(2);
    // Still paused: neither the loud update nor the new clock reaches the picture or the count.
    r.render(200, 100, {{}, 50'000, false, false});
    EXPECT_EQ(r.frame_count(), 1u);
    EXPECT_EQ(r.state().built_palette, 2);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), r.canvas().begin()));
}

TEST(VizRenderer, BeatsCloserThan340MsAndCalmBeatsDoNotFlash) {
    VizRenderer r;
    // Strength 1 gives flash 0.4 + 0.4 = 0.8.
    r.update(beat_at(1'000'000), false);
    EXPECT_FLOAT_EQ(r.state().flash, 0.8f);
    // The render clock is separate from analysis time: these steps are 0 and 0.1 s, fading the
    // flash by 0.32.
    r.render(100, 100, playing_at(0));
    r.render(100, 100, playing_at(100'000));
    const float faded = r.state().flash;
    // 300 ms after the accepted beat, so dropped.
    r.update(beat_at(1'300'000), false);
    EXPECT_EQ(r.state().flash, faded);
    // Exactly 340 ms after: accepted, with strength 2 capped at 1.5 for the full flash of 1.
    r.update(beat_at(1'340'000, 2.0f), false);
    EXPECT_FLOAT_EQ(r.state().flash, 1.0f);

    VizRenderer calm;
    calm.set_scene(3);
    // Calm returns before the flash and the burst.
    calm.update(beat_at(1'000'000), true);
    EXPECT_EQ(calm.state().flash, 0.0f);
    EXPECT_TRUE(calm.state().particles.empty());
}

TEST(VizRenderer, BeatsCountAfreshWhenTheAnalysisTimeGoesBack) {
    VizRenderer r;
    // Accepted at 9.8 s; the quiet frame at 10 s then sets the clock that 1 s runs back from.
    r.update(beat_at(9'800'000), false);
    AnalysisFrame quiet;
    quiet.time_us = 10'000'000;
    r.update(quiet, false);
    // A seek back to 1 s: the next beat, 100 ms later, flashes.
    quiet.time_us = 1'000'000;
    r.update(quiet, false);
    // Strength 0.5 gives 0.6.
    r.update(beat_at(1'100'000, 0.5f), false);
    EXPECT_FLOAT_EQ(r.state().flash, 0.6f);
    EXPECT_EQ(r.state().last_beat, 1'100'000);
    // Moving on, the spacing holds again.
    r.update(beat_at(1'200'000, 2.0f), false);
    EXPECT_FLOAT_EQ(r.state().flash, 0.6f);
}

TEST(VizRenderer, OnlyTheStarfieldGetsBursts) {
    for (uint8_t scene = 0; scene < 10; ++scene) {
        VizRenderer r;
        r.set_scene(scene);
        r.update(beat_at(0, 1.0f), false);
        // Strength 1 gives 18 + 10 = 28.
        EXPECT_EQ(r.state().particles.size(), scene == 3 ? 28u : 0u) << int{scene};
    }
}

TEST(VizRenderer, TimingClampsStepsAndTakesBackwardClocksAsNoStep) {
    VizRenderer r;
    // There is no earlier time, so this render steps by 0 and phase keeps its value.
    r.render(100, 100, playing_at(5'000'000));
    const float phase = r.state().phase;
    r.render(100, 100, playing_at(1'000'000));  // backwards: no step
    EXPECT_EQ(r.state().phase, phase);
    r.render(100, 100, playing_at(INT64_MAX));  // one clamped step of 0.1 s
    // With level and bass at 0, phase gains 0.1 x 0.25.
    EXPECT_NEAR(r.state().phase, phase + 0.1f * 0.25f, 1e-6);
    // Backwards again, so no step, but the picture is still drawn: four in all.
    r.render(100, 100, playing_at(INT64_MIN));
    EXPECT_EQ(r.frame_count(), 4u);
}

TEST(VizRenderer, BadFramesAndSamplesLeaveEverythingFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples(2048);
    // Samples cycle through NaN, infinity and -1e30.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -1e30f);
    // 200 lies past the scene table and palette 255 past the palette table; both wrap.
    for (uint8_t scene : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200}) {
        VizRenderer r;
        r.set_scene(scene);
        r.set_palette(255);
        // Beat strength is NaN, and the analysis time leaps from INT64_MIN to INT64_MAX below.
        AnalysisFrame bad = beat_at(INT64_MIN, nan);
        bad.bands.fill(nan);
        bad.rms = inf;
        bad.bass = -inf;
        bad.mid = nan;
        bad.treble = 1e30f;
        r.update(bad, false);
        bad.time_us = INT64_MAX;
        r.update(bad, false);
        // The third render's clock runs back 20 ms and so steps by 0.
        for (int64_t t : {0, 30'000, 10'000, 60'000}) r.render(640, 360, playing_at(t, samples));
        const viz::VizState& s = r.state();
        for (float v : s.bands) EXPECT_TRUE(std::isfinite(v));
        for (float v : {s.level, s.bass, s.mid, s.treble, s.flash, s.phase, s.drift}) EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(r.frame_count(), 4u);
    }
}

// Extreme sizes and analysis values: every scene finishes, keeps alpha and
// keeps its lists bounded.
TEST(VizRenderer, EveryScenesSurvivesExtremeInputs) {
    struct Size {
        uint32_t width, height;
    };
    for (uint8_t scene = 0; scene < 10; ++scene) {
        for (const Size& size : {Size{8, 8}, Size{8, 70'000}, Size{1000, 560}}) {
            const bool tall = size.height > 1000;
            for (const float value : {0.0f, 1.0f, 1e6f, -1e6f}) {
                // The tall canvas is slow to draw in full; two kinds of
                // input show what it adds.
                if (tall && (value == 0.0f || value == 1e6f)) continue;
                VizRenderer r;
                r.set_scene(scene);
                int64_t now = 0;
                const std::vector<float> samples(2048, value);
                // Thousands of frames without a render, then a few renders
                // with a beat before each.
                for (int i = 0; i < 3000; ++i) {
                    AnalysisFrame f = beat_at(now += 10'700, value);
                    f.bands.fill(value);
                    f.rms = f.bass = f.mid = f.treble = value;
                    r.update(f, false);
                }
                for (int i = 0; i < (tall ? 1 : 4); ++i) {
                    // 400 ms apart, so each beat is accepted and latched for the render after it.
                    r.update(beat_at(now += 400'000), false);
                    r.render(size.width, size.height, playing_at(now, samples));
                }
                const viz::VizState& s = r.state();
                ASSERT_EQ(s.canvas.size(), s.width * s.height * 4);
                // Byte 3 of each RGBA pixel is alpha.
                for (size_t i = 3; i < s.canvas.size(); i += 4)
                    ASSERT_EQ(s.canvas[i], 255) << int{scene} << " " << size.height << " " << value;
                EXPECT_LE(s.particles.size(), viz::max_particles);
                EXPECT_LE(s.drops.size(), viz::max_drops);
                EXPECT_LE(s.pulses.size(), viz::max_pulses);
                EXPECT_LE(s.sparks.size(), viz::max_sparks);
            }
        }
    }
}

// The first picture after an accepted beat is the beat, however long after
// it the picture comes; it counts once.
TEST(VizRenderer, BeatsReachTheScenesOnceAtTheAppsPacing) {
    struct Case {
        uint8_t scene;
        float (*response)(const viz::VizState&);
        float at_beat;
    };
    // Scenes 5 and 7 must read a beat count of 1 on frame 10's picture; for scenes 8 and 9 a pulse
    // of exactly 1 may show on one picture only, whichever it is.
    const Case cases[] = {
        {5, [](const viz::VizState& s) { return static_cast<float>(s.beat_count); }, 1.0f},
        {7, [](const viz::VizState& s) { return static_cast<float>(s.beat_count); }, 1.0f},
        {8, [](const viz::VizState& s) { return s.cathedral.pulse; }, 1.0f},
        {9, [](const viz::VizState& s) { return s.sun_ship.pulse; }, 1.0f},
    };
    for (const Case& c : cases) {
        for (const bool calm : {false, true}) {
            VizRenderer r;
            r.set_scene(c.scene);
            int64_t now = 0;
            int answered = 0;
            for (int frame = 0; frame < 40; ++frame) {
                // Arrives before frame 10's render, which steps 30 ms and so takes the latched
                // beat.
                if (frame == 10) r.update(beat_at(now), calm);
                r.render(320, 180, {{}, now, true, calm});
                now += 30'000;
                answered += c.response(r.state()) == c.at_beat && (c.scene == 8 || c.scene == 9 || frame == 10);
            }
            // Calm updates drop the beat, so nothing answers.
            EXPECT_EQ(answered, calm ? 0 : 1) << int{c.scene} << " " << calm;
        }
    }

    // Moonflax: three extra drops with that one picture only.
    VizRenderer r;
    r.set_scene(6);
    int64_t now = 0;
    for (int frame = 0; frame < 40; ++frame) {
        if (frame == 10) r.update(beat_at(now), false);
        const size_t before = r.state().drops.size();
        r.render(320, 180, playing_at(now));
        now += 30'000;
        const size_t born = r.state().drops.size() - before;
        if (frame == 10) EXPECT_GE(born, 3u);
        else EXPECT_LE(born, 1u) << frame;
    }
}

}  // namespace
}  // namespace slx

/*
 * Checks TimeStretch from outside: the window sizes it derives from the rate, how it holds speed
 * in range, and what it outputs. Most checks compare against stretch_all, a fresh instance fed the
 * whole input in one call. Chunking, reset, a trailing partial frame and non-finite samples must
 * each leave that output unchanged.
 */
#include "core/dsp/stretch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/signals.hpp"

namespace slx {
namespace {

// The reference run: a new instance and a single process call over all of the input.
std::vector<float> stretch_all(uint32_t rate, size_t channels, double speed, std::span<const float> input) {
    TimeStretch s(rate, channels, speed);
    std::vector<float> out;
    s.process(input, out);
    return out;
}

TEST(TimeStretch, WindowSizesFollowTheRate) {
    struct Case {
        uint32_t rate;
        size_t n, h, r;
    };
    // Every row keeps n = 2h = 4r. 48000 Hz gives 1920, 11025 Hz gives 440 rather than 441, and
    // 1599 Hz and rate 0 fall to the 64, 32, 16 floor.
    const Case cases[] = {
        {48000, 1920, 960, 480}, {44100, 1764, 882, 441}, {11025, 440, 220, 110}, {1599, 64, 32, 16}, {0, 64, 32, 16},
    };
    for (const auto& c : cases) {
        const TimeStretch s(c.rate, 2, 1.5);
        EXPECT_EQ(s.window_length(), c.n) << c.rate;
        EXPECT_EQ(s.hop(), c.h) << c.rate;
        EXPECT_EQ(s.search_radius(), c.r) << c.rate;
    }
    EXPECT_EQ(TimeStretch(48000, 0, 1.0).channels(), 1u);
}

TEST(TimeStretch, SpeedIsHeldWithinRange) {
    // Speeds above 8 or below 0.1 are held at those bounds, infinity included. NaN falls back to
    // 1.
    const std::pair<double, double> cases[] = {
        {20.0, 8.0}, {0.05, 0.1},
        {1.5, 1.5},  {std::numeric_limits<double>::infinity(), 8.0},
        {-1.0, 0.1}, {std::numeric_limits<double>::quiet_NaN(), 1.0},
    };
    for (const auto& [asked, used] : cases) EXPECT_EQ(TimeStretch(48000, 2, asked).speed(), used) << asked;
}

TEST(TimeStretch, AtSpeedOneOverlapAddRebuildsTheInput) {
    // Noise has one best match, the natural continuation; the sin² windows
    // then add up to 1, so after the first fade-in hop the input comes back.
    const auto input = test::interleave(test::pink_noise(48000, 11), test::pink_noise(48000, 12));
    const auto out = stretch_all(48000, 2, 1.0, input);
    ASSERT_GT(out.size(), 2u * 40000);
    // The first 2 * 960 samples are skipped: one 960-frame hop of stereo, the fade-in.
    for (size_t n = 2 * 960; n < out.size(); ++n) ASSERT_NEAR(out[n], input[n], 1e-5) << n;
}

TEST(TimeStretch, SpeedChangesDurationButNotPitch) {
    const size_t frames = 48000 * 4;
    const auto input = test::sine(frames, 2, 997.0, 48000, 0.5);
    for (double speed : {1.5, 0.75, 2.0}) {
        const auto out = stretch_all(48000, 2, speed, input);
        const double out_frames = static_cast<double>(out.size() / 2);
        // Only the last window and search radius stay buffered.
        EXPECT_LE(out_frames, frames / speed) << speed;
        // At speed 2 with 192000 frames, the output must hold between (192000 - 1920 - 480) / 2 =
        // 94800 and 96000 frames.
        EXPECT_GE(out_frames, (frames - 1920 - 480) / speed) << speed;
        const auto left = test::channel(out, 2, 0);
        // 4800 frames are cut from each end so that edge effects don't sway the frequency
        // estimate.
        const auto middle = std::span(left).subspan(4800, left.size() - 9600);
        EXPECT_NEAR(test::zero_crossing_frequency(middle, 48000), 997.0, 0.5) << speed;
    }
}

TEST(TimeStretch, ChunkedInputMatchesOneCall) {
    // Long enough for the buffers to be compacted several times.
    const auto input = test::interleave(test::pink_noise(48000 * 3, 5), test::sine(48000 * 3, 1, 300.0, 48000));
    for (double speed : {0.1, 1.3, 8.0}) {
        const auto whole = stretch_all(48000, 2, speed, input);
        TimeStretch s(48000, 2, speed);
        std::vector<float> chunked;
        // One instance fed chunks of 1001 stereo frames, the last one shorter, must append exactly
        // what the single call produces.
        for (size_t at = 0; at < input.size(); at += 2 * 1001)
            s.process(std::span(input).subspan(at, std::min<size_t>(2 * 1001, input.size() - at)), chunked);
        EXPECT_EQ(chunked, whole) << speed;
    }
}

TEST(TimeStretch, ResetStartsAfresh) {
    const auto input = test::pink_noise(20'000, 8);
    TimeStretch s(48000, 1, 1.5);
    std::vector<float> out;
    s.process(test::pink_noise(12'345, 9), out);
    s.reset();
    out.clear();
    s.process(input, out);
    EXPECT_EQ(out, stretch_all(48000, 1, 1.5, input));
}

TEST(TimeStretch, TrailingPartialFrameIsDropped) {
    const auto input = test::interleave(test::pink_noise(6000, 1), test::pink_noise(6000, 2));
    std::vector<float> with_extra(input);
    with_extra.push_back(0.9f);
    EXPECT_EQ(stretch_all(48000, 2, 1.25, with_extra), stretch_all(48000, 2, 1.25, input));
}

TEST(TimeStretch, NonFiniteInputIsSilence) {
    auto clean = test::sine(9000, 2, 440.0, 48000, 0.5);
    auto dirty = clean;
    // Odd index 3001 gets infinity, and 10 and 7000 get NaN. The clean copy gets 0 at the same
    // places.
    for (size_t n : {size_t{10}, size_t{3001}, size_t{7000}}) {
        clean[n] = 0.0f;
        dirty[n] = n % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    }
    EXPECT_EQ(stretch_all(48000, 2, 1.5, dirty), stretch_all(48000, 2, 1.5, clean));
}

}  // namespace
}  // namespace slx

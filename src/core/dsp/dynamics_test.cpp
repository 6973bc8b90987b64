/*
 * These tests pin down the gain ramp's exact sample values and its edge cases: partial frames, NaN
 * targets and negative rates. For the limiter, they check its settings, that quiet audio passes
 * untouched, the gain's shape around a peak, the 0.1 floor followed by the clip, that streaming
 * equals one call, that output stays under the ceiling, and reset. limit_streamed hands the
 * limiter overlapping spans, re-sending the unfinished frames on each call as process requires.
 */
#include "core/dsp/dynamics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/dsp/loudness.hpp"
#include "testing/signals.hpp"

namespace slx {
namespace {

TEST(GainRamp, MovesAtTheLimitedRateWithALinearRamp) {
    // 0.1 s at 48 kHz toward -6 dB at 6 dB per second: -0.6 dB this block.
    std::vector<float> samples(2 * 4800, 1.0f);
    float gain = 0.0f;
    dynamics::apply_gain_ramp(gain, samples, 2, 48000, -6.0f, 6.0f);
    EXPECT_NEAR(gain, -0.6f, 1e-6);
    // The end gain is 10^(-0.6/20) = 10^(-0.03), about 0.9333.
    const float last = std::pow(10.0f, -0.03f);
    const float d = (last - 1.0f) / 4800.0f;
    for (size_t k : {size_t{0}, size_t{1}, size_t{2399}, size_t{4799}}) {
        // Exact equality holds because the test repeats the ramp's own float formula, a + (k+1)·d,
        // with a = 1.
        EXPECT_EQ(samples[2 * k], 1.0f + static_cast<float>(k + 1) * d) << k;
        EXPECT_EQ(samples[2 * k + 1], samples[2 * k]) << k;
    }
    EXPECT_NEAR(samples.back(), last, 1e-6);
    // Sorted when read backwards means the samples never rise from one frame to the next.
    EXPECT_TRUE(std::is_sorted(samples.rbegin(), samples.rend()));
}

TEST(GainRamp, ReachesATargetWithinTheLimit) {
    std::vector<float> samples(480, 0.5f);
    float gain = -1.0f;
    // 480 frames at 48 kHz last 0.01 s, so 100 dB per second allows 1 dB, and the 0.5 dB asked for
    // is reached exactly.
    dynamics::apply_gain_ramp(gain, samples, 1, 48000, -0.5f, 100.0f);
    EXPECT_EQ(gain, -0.5f);
}

TEST(GainRamp, UnityLeavesSamplesUntouchedBitForBit) {
    auto samples = test::pink_noise(1001, 9);
    const auto before = samples;
    float gain = 0.0f;
    // With unity gain at both ends, the ramp returns before touching any sample.
    dynamics::apply_gain_ramp(gain, samples, 2, 48000, 0.0f, 6.0f);
    EXPECT_EQ(samples, before);
    EXPECT_EQ(gain, 0.0f);
}

TEST(GainRamp, SteadyGainScalesEverySampleIncludingAPartialFrame) {
    std::vector<float> samples(7, 1.0f);
    float gain = -6.0f;
    // 7 samples in 2 channels make 3 frames plus one spare sample, and a steady gain scales all 7.
    dynamics::apply_gain_ramp(gain, samples, 2, 48000, -6.0f, 6.0f);
    for (float s : samples) EXPECT_EQ(s, std::pow(10.0f, -6.0f / 20.0f));
}

TEST(GainRamp, ARampLeavesAPartialFrameAlone) {
    std::vector<float> samples(7, 1.0f);
    float gain = 0.0f;
    // At 100 Hz, 3 frames last 0.03 s, so 10 dB per second gives 0.3 dB. That makes a real ramp,
    // which stops at the last whole frame.
    dynamics::apply_gain_ramp(gain, samples, 2, 100, -20.0f, 10.0f);
    EXPECT_EQ(samples[6], 1.0f);
    EXPECT_LT(samples[5], 1.0f);
}

TEST(GainRamp, NothingMovesWithoutAWholeFrameOrWithANanTarget) {
    std::vector<float> samples(3, 1.0f);
    float gain = -3.0f;
    // One sample with 2 channels is less than a frame, so nothing moves.
    dynamics::apply_gain_ramp(gain, std::span(samples).first(1), 2, 48000, 0.0f, 6.0f);
    EXPECT_EQ(gain, -3.0f);
    EXPECT_EQ(samples[0], 1.0f);
    // A NaN target keeps the gain at -3 dB, which then scales each sample as a steady gain.
    dynamics::apply_gain_ramp(gain, samples, 1, 48000, std::numeric_limits<float>::quiet_NaN(), 6.0f);
    EXPECT_EQ(gain, -3.0f);
    EXPECT_EQ(samples[0], std::pow(10.0f, -3.0f / 20.0f));
}

TEST(GainRampDeathTest, NegativeRateIsACallerError) {
    std::vector<float> samples(4, 1.0f);
    float gain = 0.0f;
    // A rate of -1 dB per second gives a negative limit, which aborts with this message.
    EXPECT_DEATH(dynamics::apply_gain_ramp(gain, samples, 1, 48000, -6.0f, -1.0f), "min > max, or either was NaN");
}

// Feeds `input` in blocks the way the session does: each call finishes
// `block` frames and passes `lookahead` more frames after them.
std::vector<float> limit_streamed(Dynamics& limiter, std::span<const float> input, size_t channels, size_t block,
                                  size_t lookahead) {
    std::vector<float> out;
    const size_t frames = input.size() / channels;
    for (size_t at = 0; at < frames; at += block) {
        // The last calls get fewer frames, down to only the ones still to be finished.
        const size_t present = std::min(block + lookahead, frames - at);
        std::vector<float> pending(input.begin() + static_cast<ptrdiff_t>(at * channels),
                                   input.begin() + static_cast<ptrdiff_t>((at + present) * channels));
        const size_t finish = std::min(block, frames - at);
        limiter.process(pending, finish);
        // Only the finished frames are kept. The look-ahead frames are sent again from the next
        // block's start.
        out.insert(out.end(), pending.begin(), pending.begin() + static_cast<ptrdiff_t>(finish * channels));
    }
    return out;
}

TEST(Dynamics, CeilingAndLookAheadFollowTheirSettings) {
    // 48000 · 0.002 gives 96 frames. 3000 Hz gives 6, which is raised to the minimum of 8, and a
    // rate of 0 also gives 8.
    EXPECT_EQ(Dynamics(2, 48000, -1.0f).lookahead(), 96u);
    EXPECT_EQ(Dynamics(2, 3000, -1.0f).lookahead(), 8u);
    EXPECT_EQ(Dynamics(2, 0, -1.0f).lookahead(), 8u);
    // +3 dB is capped at 0 dB, a ceiling of 1.0. -1 dB is 10^(-0.05), about 0.891251.
    EXPECT_EQ(Dynamics(2, 48000, 3.0f).ceiling(), 1.0f);
    EXPECT_NEAR(Dynamics(2, 48000, -1.0f).ceiling(), 0.891251, 1e-6);
}

// A ceiling that is no number keeps the default -1 dB: NaN would otherwise
// turn every sample into NaN, -inf dB into silence.
TEST(Dynamics, NonFiniteCeilingKeepsTheDefault) {
    for (const float ceiling_db : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity()}) {
        Dynamics limiter(1, 48000, ceiling_db);
        EXPECT_EQ(limiter.ceiling(), Dynamics(1, 48000, -1.0f).ceiling()) << ceiling_db;
        std::vector<float> samples(200, 0.5f);
        samples[100] = 1.0f;
        limiter.process(samples, samples.size());
        for (const float s : samples) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= limiter.ceiling()) << ceiling_db;
        // Frame 0 lies more than the 96-frame look-ahead before the peak at 100, and 0.5 is under
        // the ceiling, so it passes unchanged.
        EXPECT_EQ(samples[0], 0.5f) << ceiling_db;
    }
}

TEST(Dynamics, QuietAudioPassesUnchanged) {
    const auto input = test::sine(4800, 2, 440.0, 48000, 0.35);  // below 0.4 x 0.891
    Dynamics limiter(2, 48000, -1.0f);
    // At 0.35, every frame skips the peak estimate and every gain stays 1, so the output must
    // match the input bit for bit.
    EXPECT_EQ(limit_streamed(limiter, input, 2, 480, 104), input);
}

TEST(Dynamics, PeakIsAnticipatedOverTheLookAhead) {
    std::vector<float> input(400, 0.3f);
    input[200] = 1.0f;
    Dynamics limiter(1, 48000, -1.0f);
    const float c = limiter.ceiling();
    auto out = input;
    limiter.process(out, out.size());
    // Frames more than 96 before the peak keep a gain of 1.
    for (size_t n = 0; n < 200 - 96; ++n) ASSERT_EQ(out[n], 0.3f) << n;
    for (size_t n = 200 - 96; n < 200; ++n) ASSERT_LE(out[n], out[n - 1]) << n;
    // One attack step (0.9 / 96) above the peak's gain of C.
    EXPECT_NEAR(out[199], 0.3f * (c + 0.9f / 96.0f), 1e-5);
    EXPECT_LE(out[200], c);
    EXPECT_GE(out[200], c * 0.99f);
    // Then the gain recovers toward 1.
    EXPECT_GT(out[399], out[201]);
    EXPECT_LT(out[399], 0.3f);
}

TEST(Dynamics, HugePeaksAreReducedTenfoldAtMostThenClipped) {
    std::vector<float> input(300, 0.0f);
    input[150] = -20.0f;
    input[151] = 0.05f;
    Dynamics limiter(1, 48000, -1.0f);
    // At -20, the wanted gain of about 0.045 is floored at 0.1, giving -2.0, which the clip brings
    // to -ceiling. The next sample, 0.05, keeps a gain near 0.1.
    limiter.process(input, input.size());
    EXPECT_EQ(input[150], -limiter.ceiling());
    EXPECT_NEAR(input[151], 0.005f, 1e-4);
}

TEST(Dynamics, NothingToFinishChangesNothing) {
    const auto input = test::sine(2000, 2, 3000.0, 48000, 1.5);
    Dynamics a(2, 48000, -1.0f);
    Dynamics b(2, 48000, -1.0f);
    auto first = std::vector<float>(input.begin(), input.begin() + 800);
    const auto untouched = first;
    // Finishing no frames returns at once, so b's history and gain stay those of a new limiter,
    // and both limiters stream identically afterwards.
    b.process(first, 0);
    EXPECT_EQ(first, untouched);
    EXPECT_EQ(limit_streamed(a, input, 2, 256, 110), limit_streamed(b, input, 2, 256, 110));
}

TEST(Dynamics, StreamedLookAheadMatchesOneCall) {
    // With more than the look-ahead plus the interpolation reach after the
    // finished frames, every peak that matters is seen in time.
    const auto input = test::interleave(test::pink_noise(20'000, 21), test::pink_noise(20'000, 22));
    std::vector<float> loud(input.size());
    std::transform(input.begin(), input.end(), loud.begin(), [](float x) { return 2.5f * x; });
    Dynamics whole(2, 48000, -1.0f);
    auto expected = loud;
    whole.process(expected, expected.size() / 2);
    Dynamics streamed(2, 48000, -1.0f);
    // The equality is bit for bit, over 40 calls of 500 frames each.
    EXPECT_EQ(limit_streamed(streamed, loud, 2, 500, 96 + 8), expected);
}

TEST(Dynamics, LoudMaterialStaysUnderTheCeilingInSamplesAndTruePeak) {
    // Pink noise and a 12 kHz tone whose peaks fall between samples, both
    // peaking 6 dB above full scale.
    auto noise = test::interleave(test::pink_noise(96'000, 31), test::pink_noise(96'000, 32));
    const float noise_peak = std::abs(
        *std::max_element(noise.begin(), noise.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    // The noise is scaled so its largest magnitude is 2.0, which is 6 dB above full scale.
    for (float& x : noise) x *= 2.0f / noise_peak;
    auto tone = test::sine(48'000, 2, 12000.0, 48000, 2.0, std::numbers::pi / 4.0);
    std::vector<float> input = noise;
    input.insert(input.end(), tone.begin(), tone.end());

    Dynamics limiter(2, 48000, -1.0f);
    const auto out = limit_streamed(limiter, input, 2, 480, 96 + 8);
    ASSERT_EQ(out.size(), input.size());
    const float c = limiter.ceiling();
    // The final clip bounds every output sample by the ceiling.
    for (size_t n = 0; n < out.size(); ++n) ASSERT_LE(std::abs(out[n]), c) << n;
    // The gain is chosen from the unscaled signal, but the 12 samples that
    // an interpolated point is made of carry gains up to a few attack steps
    // apart, so the true peak may pass the ceiling by a few thousandths of
    // a dB (about 0.008 dB here, where a tone starts right after noise).
    TruePeak meter(2);
    meter.process(out);
    // The true peak may pass the ceiling by at most 0.02 dB.
    EXPECT_LE(20.0 * std::log10(meter.peak() / c), 0.02);
}

TEST(Dynamics, ResetStartsAfresh) {
    auto loud = test::sine(1000, 2, 5000.0, 48000, 3.0);
    Dynamics used(2, 48000, -1.0f);
    used.process(loud, 900);
    // The used limiter ends with a reduced gain and loud history. Reset must clear both for its
    // output to match a fresh limiter exactly.
    used.reset();
    auto input = test::sine(1000, 2, 700.0, 48000, 1.2);
    auto expected = input;
    Dynamics fresh(2, 48000, -1.0f);
    fresh.process(expected, 1000);
    used.process(input, 1000);
    EXPECT_EQ(input, expected);
}

TEST(Dynamics, NonFiniteSamplesBecomeSilence) {
    std::vector<float> input(200, 0.2f);
    input[50] = std::numeric_limits<float>::quiet_NaN();
    input[120] = std::numeric_limits<float>::infinity();
    Dynamics limiter(1, 48000, -1.0f);
    limiter.process(input, input.size());
    // NaN and infinity both become 0. The 0.2 level stays under 0.4 of the ceiling, so the last
    // sample is unchanged.
    EXPECT_EQ(input[50], 0.0f);
    EXPECT_EQ(input[120], 0.0f);
    EXPECT_EQ(input[199], 0.2f);
}

}  // namespace
}  // namespace slx

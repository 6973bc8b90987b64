/*
 * Checks LoudnessMeter and its true-peak detector, either against reference readings kept in a
 * test data file or against the meter's own result for an equivalent input. The integrated helper
 * runs one fresh meter over a whole buffer, and ffmpeg_reference looks up a named reading. The
 * tests cover channel weights, block timing, the absolute and relative gates, chunked input, peaks
 * between samples, trailing partial frames, non-finite samples and very low sample rates.
 */
#include "core/dsp/loudness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>

#include "testing/core_support.hpp"
#include "testing/signals.hpp"

namespace slx {
namespace {

// The result is absent when no 400 ms block passes the absolute gate, so callers dereference it
// only where a reading is expected.
std::optional<float> integrated(uint32_t rate, size_t channels, std::span<const float> samples) {
    LoudnessMeter meter(rate, channels);
    meter.process(samples);
    return meter.integrated();
}

// Linear amplitude to decibels: 0.5 gives about -6.02 dB, and 1.0 gives 0.
double db(double linear) { return 20.0 * std::log10(linear); }

// Integrated loudness that ffmpeg's ebur128 filter measured (make.sh).
double ffmpeg_reference(const std::string& name) {
    std::ifstream in(test::testdata("dsp/loudness.txt"));
    std::map<std::string, double> values;
    // Each kept line is read as a key followed by a number. A line that does not parse is skipped,
    // and a repeated key keeps its last value.
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string key;
        double value = 0.0;
        if (fields >> key >> value) values[key] = value;
    }
    // A missing name records a failure but the test goes on, because operator[] then inserts and
    // returns 0.
    EXPECT_TRUE(values.contains(name)) << name;
    return values[name];
}

TEST(LoudnessMeter, FullScaleSineMatchesFfmpeg) {
    // The first argument counts frames, so 480,000 stereo frames at 48 kHz is 10 seconds, or 97
    // blocks of 400 ms stepped every 100 ms.
    const auto sine = test::sine(480'000, 2, 997.0, 48000);
    const auto lufs = integrated(48000, 2, sine);
    ASSERT_TRUE(lufs);
    EXPECT_NEAR(*lufs, ffmpeg_reference("sine997"), 0.05);
}

TEST(LoudnessMeter, PinkNoiseMatchesFfmpeg) {
    // Two differently seeded noise streams become the left and right channels; the tolerance is
    // wider than for the sine.
    const auto noise = test::interleave(test::pink_noise(480'000, 12345), test::pink_noise(480'000, 54321));
    const auto lufs = integrated(48000, 2, noise);
    ASSERT_TRUE(lufs);
    EXPECT_NEAR(*lufs, ffmpeg_reference("pink"), 0.1);
}

TEST(LoudnessMeter, ChannelCountsAndWeights) {
    // A full-scale 997 Hz sine reads about 0 LUFS on two channels.
    const auto mono = test::sine(48'000, 1, 997.0, 48000);
    const auto both = *integrated(48000, 2, test::sine(48'000, 2, 997.0, 48000));
    EXPECT_NEAR(both, 0.0, 0.05);

    // Puts the mono sine on channel `which` of a `channels`-wide stream and leaves the other
    // channels at zero.
    const auto on = [&](size_t channels, size_t which) {
        std::vector<float> samples(mono.size() * channels, 0.0f);
        for (size_t n = 0; n < mono.size(); ++n) samples[n * channels + which] = mono[n];
        return integrated(48000, channels, samples);
    };
    EXPECT_NEAR(*on(1, 0), both, 0.001);  // mono counts as if on two channels
    // One of two channels carries half the energy: 10 * log10(0.5) = -3.0103 LU.
    EXPECT_NEAR(*on(2, 1), both - 3.0103, 0.001);
    EXPECT_NEAR(*on(6, 0), both - 3.0103, 0.001);
    // Channel 3 of six is weighted 0, so no block passes the gate and the result is absent.
    EXPECT_FALSE(on(6, 3));  // the LFE channel is left out
    // Channel 4 of six and channel 2 of four carry weight 1.41, which adds 10 * log10(1.41), about
    // 1.49 LU.
    EXPECT_NEAR(*on(6, 4), both - 3.0103 + 10.0 * std::log10(1.41), 0.001);
    EXPECT_NEAR(*on(4, 2), both - 3.0103 + 10.0 * std::log10(1.41), 0.001);
    EXPECT_NEAR(*on(10, 9), both - 3.0103, 0.001);
    EXPECT_EQ(LoudnessMeter(48000, 0).channels(), 1u);
}

TEST(LoudnessMeter, NeedsFourHundredMillisecondsAndSound) {
    // 19,200 frames is exactly 400 ms at 48 kHz. Holding back the last two samples, one stereo
    // frame, leaves the first block one frame short.
    const auto sine = test::sine(19'200, 2, 997.0, 48000);
    LoudnessMeter meter(48000, 2);
    meter.process(std::span(sine).first(sine.size() - 2));
    EXPECT_FALSE(meter.integrated());
    EXPECT_EQ(meter.blocks(), 0u);
    meter.process(std::span(sine).last(2));
    EXPECT_TRUE(meter.integrated());
    EXPECT_EQ(meter.blocks(), 1u);
    // 9,600 samples is 4,800 frames, which is 100 ms, one step, and completes a second block.
    meter.process(std::span(sine).first(2 * 4800));
    EXPECT_EQ(meter.blocks(), 2u);

    // With true peak attached, the result is present even for silence and reads 0.
    LoudnessMeter silent = LoudnessMeter(48000, 2).with_true_peak();
    silent.process(std::vector<float>(96'000, 0.0f));
    EXPECT_FALSE(silent.integrated());
    EXPECT_EQ(silent.sample_peak(), 0.0f);
    EXPECT_EQ(silent.true_peak(), 0.0f);
}

TEST(LoudnessMeter, AbsoluteGateAtMinusSeventy) {
    const auto full = *integrated(48000, 2, test::sine(48'000, 2, 997.0, 48000));
    // Scales the sine so that it reads `lufs`, with gain 10^((lufs - full) / 20). With full near
    // 0, -69.99 gives a gain of about 3.16e-4.
    const auto at = [&](double lufs) {
        return integrated(48000, 2, test::sine(48'000, 2, 997.0, 48000, std::pow(10.0, (lufs - full) / 20.0)));
    };
    const auto above = at(-69.99);
    ASSERT_TRUE(above);
    EXPECT_NEAR(*above, -69.99, 0.01);
    // Just 0.01 LU below the gate, no block counts, so the result is absent.
    EXPECT_FALSE(at(-70.01));
}

TEST(LoudnessMeter, RelativeGateLeavesOutQuietPassages) {
    // Five seconds at full scale followed by five seconds 30 dB quieter. The relative gate sits
    // about 10 LU below the ungated mean of roughly -3, so the quiet blocks near -30 are excluded.
    auto loud = test::sine(240'000, 2, 997.0, 48000);
    const auto quiet = test::sine(240'000, 2, 997.0, 48000, std::pow(10.0, -30.0 / 20.0));
    const auto alone = *integrated(48000, 2, loud);
    loud.insert(loud.end(), quiet.begin(), quiet.end());
    // Ungated, the quiet half would pull the mean down by about 3 LU; only
    // the three blocks that straddle the change still count.
    EXPECT_NEAR(*integrated(48000, 2, loud), alone, 0.15);
}

TEST(LoudnessMeter, ChunkedInputMatchesOneCall) {
    // 100,000 frames at 44.1 kHz, fed 777 frames at a time with a shorter last chunk. Exact
    // equality requires the state carried between calls to reproduce the arithmetic of one call.
    const auto noise = test::interleave(test::pink_noise(100'000, 1), test::pink_noise(100'000, 2));
    LoudnessMeter whole = LoudnessMeter(44100, 2).with_true_peak();
    whole.process(noise);
    LoudnessMeter chunked = LoudnessMeter(44100, 2).with_true_peak();
    for (size_t at = 0; at < noise.size(); at += 2 * 777)
        chunked.process(std::span(noise).subspan(at, std::min<size_t>(2 * 777, noise.size() - at)));
    EXPECT_EQ(chunked.integrated(), whole.integrated());
    EXPECT_EQ(chunked.true_peak(), whole.true_peak());
    EXPECT_EQ(chunked.sample_peak(), whole.sample_peak());
}

TEST(TruePeak, FindsPeaksBetweenSamples) {
    // A quarter-rate sine at 45 degrees: every sample sits at -3.01 dBFS,
    // the waveform's peaks fall halfway between them.
    LoudnessMeter meter = LoudnessMeter(48000, 2).with_true_peak();
    // 12 kHz at a 48 kHz rate is a quarter of the rate. The pi/4 phase places every sample at
    // sin(45 degrees) = 0.7071.
    meter.process(test::sine(48'000, 2, 12000.0, 48000, 1.0, std::numbers::pi / 4.0));
    EXPECT_NEAR(db(meter.sample_peak()), -3.0103, 0.001);
    ASSERT_TRUE(meter.true_peak());
    // The 12-tap interpolation reads this tone about 0.13 dB high.
    EXPECT_NEAR(db(*meter.true_peak()), 0.0, 0.2);
    // A meter built without with_true_peak reports no true peak.
    EXPECT_FALSE(LoudnessMeter(48000, 2).true_peak());
}

TEST(LoudnessMeter, TrailingPartialFrameChangesNothing) {
    auto samples = test::sine(48'000, 2, 997.0, 48000, 0.5);
    const auto expected = integrated(48000, 2, samples);
    // One extra sample leaves an incomplete frame. Its value of 4.0 must reach neither the peaks
    // nor the energy.
    samples.push_back(4.0f);
    LoudnessMeter meter = LoudnessMeter(48000, 2).with_true_peak();
    meter.process(samples);
    EXPECT_EQ(meter.integrated(), expected);
    EXPECT_LE(meter.sample_peak(), 0.5f);
    EXPECT_LE(*meter.true_peak(), 0.51f);
}

TEST(LoudnessMeter, NonFiniteSamplesCountAsSilence) {
    auto clean = test::sine(48'000, 2, 997.0, 48000, 0.5);
    auto dirty = clean;
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    // NaN, +inf and -inf land at samples 1000, 21000 and 41000 of the dirty copy, while the clean
    // copy has zeros at the same places.
    for (size_t i = 0; i < 3; ++i) {
        const size_t n = 1000 + 20'000 * i;
        clean[n] = 0.0f;
        dirty[n] = specials[i];
    }
    LoudnessMeter meter = LoudnessMeter(48000, 2).with_true_peak();
    meter.process(dirty);
    LoudnessMeter expected = LoudnessMeter(48000, 2).with_true_peak();
    expected.process(clean);
    ASSERT_TRUE(meter.integrated());
    EXPECT_EQ(meter.integrated(), expected.integrated());
    EXPECT_EQ(meter.sample_peak(), expected.sample_peak());
    EXPECT_EQ(meter.true_peak(), expected.true_peak());
}

TEST(LoudnessMeter, LowRatesStayStable) {
    // Below about 3.4 kHz the shelf's corner lies beyond Nyquist, where its
    // design would be unstable; the meter must still read a 100 Hz
    // full-scale sine near its plain level (the high-pass's gain varies a
    // little with the rate).
    for (uint32_t rate : {0u, 1000u, 2000u, 3000u}) {
        // Rates of 0 and 1000 both become 1000. Each rate is fed 10 seconds of a 100 Hz sine.
        const uint32_t used = std::max(rate, 1000u);
        LoudnessMeter meter(rate, 2);
        EXPECT_EQ(meter.sample_rate(), used);
        meter.process(test::sine(used * 10, 2, 100.0, used));
        const auto lufs = meter.integrated();
        ASSERT_TRUE(lufs) << rate;
        // -0.691 is the BS.1770 reading for two full-scale channels at unit filter gain: mean
        // square 0.5 each, summing to 1, whose log is 0, plus the -0.691 offset.
        EXPECT_NEAR(*lufs, -0.691, 1.0) << rate;
    }
}

}  // namespace
}  // namespace slx

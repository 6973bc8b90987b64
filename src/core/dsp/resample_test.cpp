/*
 * Tests Resampler through its public calls. Most tests compare one call made by resample_all with
 * chunked calls, with a length predicted by expected_frames, or with known signals: DC, sines,
 * noise, and a logarithmic sweep checked against a stored reference rendering. The lengths follow
 * one rule: an output at position 16 + n × step appears only once the 16 frames after it have
 * arrived. Flush then gives what is still owed and leaves the object as new.
 */
#include "core/dsp/resample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>

#include "testing/core_support.hpp"
#include "testing/signals.hpp"

namespace slx {
namespace {

// One process call on a fresh object and no flush, so trailing positions without their 16 later
// frames give nothing.
std::vector<float> resample_all(uint32_t in_rate, uint32_t out_rate, size_t channels, std::span<const float> input) {
    Resampler r(in_rate, out_rate, channels);
    std::vector<float> out;
    r.process(input, out);
    return out;
}

// Output frames the first call gives for `frames` input frames: one per
// position 16 + n x step whose 16 following frames have arrived. Where
// (frames - 16) / step is a whole number the accumulated position decides
// the last frame, so the cases avoid that.
size_t expected_frames(size_t frames, double step) {
    // Counts n with 16 + n × step below frames: 44,100 frames at step 0.91875 give 44,084 /
    // 0.91875 ≈ 47,982.6, so 47,983.
    return static_cast<size_t>(std::ceil((static_cast<double>(frames) - 16.0) / step));
}

// At step 1 each output sits on a whole frame: 16 frames give nothing, the 17th gives one, and
// output n equals input n.
TEST(Resampler, EqualRatesReproduceTheInputOnceSixteenLaterFramesArrive) {
    const auto input = test::pink_noise(1000, 7);
    Resampler r(48000, 48000, 1);
    std::vector<float> out;
    r.process(std::span(input).first(16), out);
    EXPECT_TRUE(out.empty());
    r.process(std::span(input).subspan(16, 1), out);
    ASSERT_EQ(out.size(), 1u);
    r.process(std::span(input).subspan(17), out);
    ASSERT_EQ(out.size(), input.size() - 16);
    for (size_t n = 0; n < out.size(); ++n) ASSERT_NEAR(out[n], input[n], 1e-6) << n;
}

// Three constant channels; past the first 20 frames each must keep its own value, and the silent
// one must be exactly zero.
TEST(Resampler, KeepsChannelOrderAndPassesDcWithUnitGain) {
    // 44.1 kHz to 48 kHz visits many phases: every one must have gain 1.
    std::vector<float> input;
    for (int n = 0; n < 2000; ++n) input.insert(input.end(), {0.5f, -0.25f, 0.0f});
    const auto out = resample_all(44100, 48000, 3, input);
    ASSERT_EQ(out.size() % 3, 0u);
    for (size_t f = 20; f < out.size() / 3; ++f) {
        ASSERT_NEAR(out[f * 3], 0.5f, 1e-6) << f;
        ASSERT_NEAR(out[f * 3 + 1], -0.25f, 1e-6) << f;
        ASSERT_EQ(out[f * 3 + 2], 0.0f) << f;
    }
}

TEST(Resampler, OutputLengthFollowsTheStep) {
    struct Case {
        uint32_t in, out;
        size_t frames;
        double step;
    };
    // Frame counts keep (frames − 16) / step off whole numbers, e.g. (9,601 − 16) / 2 = 4,792.5,
    // giving 4,793 frames.
    const Case cases[] = {
        {44100, 48000, 44100, 0.91875},
        {96000, 48000, 9601, 2.0},
        {48000, 44100, 4410, 48000.0 / 44100.0},
        {11025, 48000, 1000, 11025.0 / 48000.0},
    };
    for (const auto& c : cases) {
        const auto input = test::sine(c.frames, 2, 440.0, c.in);
        EXPECT_EQ(resample_all(c.in, c.out, 2, input).size(), 2 * expected_frames(c.frames, c.step))
            << c.in << "->" << c.out;
    }
}

TEST(Resampler, ZeroChannelsIsMonoAndZeroOutputRateIsOneHertz) {
    // Zero channels become one, and a zero output rate makes the step 1000 frames: ceil((2,516 −
    // 16) / 1000) = 3.
    Resampler r(1000, 0, 0);
    EXPECT_EQ(r.channels(), 1u);
    std::vector<float> out;
    r.process(std::vector<float>(2516, 0.25f), out);
    EXPECT_EQ(out.size(), 3u);  // positions 16, 1016 and 2016
}

TEST(Resampler, InputRatesAreHeldWithinBounds) {
    // A file that claims 1 Hz (or 0) must not expand a chunk 48,000-fold.
    const std::vector<float> input(117, 0.1f);
    // Rates 0, 1 and 999 must count as 1000, where 117 frames at step 1/48 give about (117 − 16) ×
    // 48 = 4,848, under the 48-fold bound.
    const auto at_lowest = resample_all(1000, 48000, 1, input).size();
    EXPECT_LE(at_lowest, 48 * input.size());
    for (uint32_t rate : {0u, 1u, 999u}) EXPECT_EQ(resample_all(rate, 48000, 1, input).size(), at_lowest) << rate;
    const std::vector<float> long_input(768'000 * 2, 0.1f);
    // A rate of 4,000,000,000 Hz must count as 768,000, where step 16 turns 1,536,000 frames into
    // about 96,000.
    const auto at_highest = resample_all(768'000, 48000, 1, long_input).size();
    EXPECT_EQ(resample_all(4'000'000'000u, 48000, 1, long_input).size(), at_highest);
    EXPECT_NEAR(static_cast<double>(at_highest), static_cast<double>(long_input.size()) / 16.0, 1.0);
}

TEST(Resampler, StepsBeyondTheFilterReachGiveTheSameOutputInChunks) {
    // A step of 1000 frames jumps past everything buffered: the frames
    // removed must be clamped to those present, and the position kept.
    const auto input = test::sine(20'000, 1, 3.0, 48000);
    // Step 1000 from 20,000 frames gives ceil(19,984 / 1000) = 20 outputs, while each 333-frame
    // chunk ends long before the next position.
    const auto whole = resample_all(48000, 48, 1, input);
    Resampler r(48000, 48, 1);
    std::vector<float> chunked;
    for (size_t at = 0; at < input.size(); at += 333)
        r.process(std::span(input).subspan(at, std::min<size_t>(333, input.size() - at)), chunked);
    EXPECT_EQ(chunked, whole);
    EXPECT_EQ(whole.size(), expected_frames(input.size(), 1000.0));
}

TEST(Resampler, ChunkedInputMatchesOneCall) {
    const auto input = test::interleave(test::pink_noise(10'000, 3), test::pink_noise(10'000, 4));
    const auto whole = resample_all(44100, 48000, 2, input);
    Resampler r(44100, 48000, 2);
    std::vector<float> chunked;
    for (size_t at = 0; at < input.size(); at += 2 * 157)
        r.process(std::span(input).subspan(at, std::min<size_t>(2 * 157, input.size() - at)), chunked);
    ASSERT_EQ(chunked.size(), whole.size());
    // Chunking only changes the rounding of the accumulated position.
    for (size_t n = 0; n < whole.size(); ++n) ASSERT_NEAR(chunked[n], whole[n], 1e-5) << n;
}

TEST(Resampler, NonFiniteInputIsSilenceAndLeavesNoTrace) {
    // NaN at samples 100, 101 and 2001 and −infinity at 2500 must give exactly the output of zeros
    // there, so no non-finite value spreads into nearby outputs.
    auto clean = test::sine(3000, 2, 440.0, 44100, 0.5);
    auto dirty = clean;
    for (size_t n : {size_t{100}, size_t{101}, size_t{2001}}) {
        clean[n] = 0.0f;
        dirty[n] = std::numeric_limits<float>::quiet_NaN();
    }
    clean[2500] = 0.0f;
    dirty[2500] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(resample_all(44100, 48000, 2, dirty), resample_all(44100, 48000, 2, clean));
}

TEST(Resampler, ResetStartsAfresh) {
    const auto input = test::pink_noise(3000, 8);
    Resampler r(44100, 48000, 1);
    std::vector<float> out;
    // Other noise first leaves history and a position behind; after reset the output must equal a
    // new object's bit for bit.
    r.process(test::pink_noise(1234, 9), out);
    r.reset();
    out.clear();
    r.process(input, out);
    EXPECT_EQ(out, resample_all(44100, 48000, 1, input));
}

TEST(Resampler, FlushGivesTheOutputsTheLastFramesOwe) {
    struct Case {
        uint32_t in, out;
        size_t frames, want;
    };
    // ceil(frames x out / in): 44,100 frames at 44.1 kHz are one second at 48 kHz.
    const Case cases[] = {{44100, 48000, 44100, 48000},
                          {48000, 48000, 1000, 1000},
                          {96000, 48000, 9601, 4801},
                          {48000, 44100, 4410, 4052}};
    // 9,601 × 0.5 = 4,800.5 gives 4,801, and 4,410 × 0.91875 ≈ 4,051.7 gives 4,052; the flush only
    // appends after what process made.
    for (const auto& c : cases) {
        const auto input = test::sine(c.frames, 2, 440.0, c.in);
        Resampler r(c.in, c.out, 2);
        std::vector<float> out;
        r.process(input, out);
        const std::vector<float> before = out;
        r.flush(out);
        EXPECT_EQ(out.size(), 2 * c.want) << c.in << "->" << c.out;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), out.begin()));
        // Flushed, it starts afresh: nothing more is owed.
        const size_t flushed = out.size();
        r.flush(out);
        EXPECT_EQ(out.size(), flushed);
        std::vector<float> again;
        r.process(input, again);
        EXPECT_EQ(again, resample_all(c.in, c.out, 2, input));
    }
    // At equal rates the flush gives back the last 16 frames as they were.
    const auto input = test::pink_noise(100, 3);
    Resampler r(48000, 48000, 1);
    std::vector<float> out;
    r.process(input, out);
    r.flush(out);
    ASSERT_EQ(out.size(), input.size());
    for (size_t n = 0; n < out.size(); ++n) ASSERT_NEAR(out[n], input[n], 1e-6) << n;
}

TEST(Resampler, TrailingPartialFrameIsIgnored) {
    // 201 samples are 100 stereo frames and half of the next; the second call resends sample 200,
    // so that stray half must have been dropped.
    const auto input = test::interleave(test::sine(500, 1, 440.0, 44100), test::sine(500, 1, 880.0, 44100));
    Resampler r(44100, 48000, 2);
    std::vector<float> out;
    r.process(std::span(input).first(201), out);
    r.process(std::span(input).subspan(200), out);
    EXPECT_EQ(out, resample_all(44100, 48000, 2, input));
}

TEST(Resampler, OneKilohertzStaysOneKilohertz) {
    // The 48 kHz output of a 1 kHz sine must cross zero at 1 kHz within 0.01 Hz.
    const auto out = resample_all(44100, 48000, 1, test::sine(44100, 1, 1000.0, 44100));
    EXPECT_NEAR(test::zero_crossing_frequency(out, 48000), 1000.0, 0.01);
}

TEST(Resampler, DownsamplingRemovesWhatTheOutputCannotCarry) {
    // 96 kHz to 48 kHz: the sinc is widened to half band.
    const auto rms = [](std::span<const float> s) {
        double e = 0.0;
        for (size_t n = 100; n + 100 < s.size(); ++n) e += double{s[n]} * s[n];
        return std::sqrt(e / static_cast<double>(s.size() - 200));
    };
    // 36 kHz lies above the 24 kHz limit of a 48 kHz output and must fall more than 60 dB below a
    // full sine's RMS of √0.5, which the 1 kHz tone keeps within 0.001.
    const auto passed = resample_all(96000, 48000, 1, test::sine(96000, 1, 1000.0, 96000));
    const auto blocked = resample_all(96000, 48000, 1, test::sine(96000, 1, 36000.0, 96000));
    EXPECT_NEAR(rms(passed), std::sqrt(0.5), 0.001);
    EXPECT_LT(20.0 * std::log10(rms(blocked) / std::sqrt(0.5)), -60.0);
}

std::vector<float> read_f32(const std::string& path) {
    // Raw bytes are read as floats in the machine's byte order, and trailing bytes short of a
    // float are dropped; an unopenable file gives an empty vector, which the size check catches.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// The sweep of testdata/dsp/make.sh, evaluated in the same order.
std::vector<float> sweep_44k1() {
    // Half a second at 44.1 kHz rising exponentially from 20 Hz to 18 kHz at amplitude 0.5: t runs
    // from 0 to 1 and the phase is 2π × 20 × 0.5 / ln 900 × (900^t − 1).
    std::vector<float> out(22050);
    const double pi = std::numbers::pi;
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / 44100.0 / 0.5;
        out[n] = static_cast<float>(0.5 * std::sin(2.0 * pi * 20.0 * 0.5 / std::log(18000.0 / 20.0) *
                                                   (std::exp(t * std::log(18000.0 / 20.0)) - 1.0)));
    }
    return out;
}

TEST(Resampler, SweepMatchesSoxBetterThanSixtyDecibels) {
    const auto reference = read_f32(test::testdata("dsp/sweep-48k-sox.f32"));
    ASSERT_EQ(reference.size(), 24000u);
    const auto input = sweep_44k1();
    const auto out = resample_all(44100, 48000, 1, input);
    EXPECT_EQ(out.size(), expected_frames(input.size(), 0.91875));

    double best = -1000.0;
    int best_lag = 0;
    // SNR against the reference shifted up to 8 frames each way, over frames 100 to size − 100 so
    // every shifted index stays inside; the best must be unshifted and above 60 dB.
    for (int lag = -8; lag <= 8; ++lag) {
        double signal = 0.0, noise = 0.0;
        for (size_t n = 100; n + 100 < out.size(); ++n) {
            const double r = reference[static_cast<size_t>(static_cast<ptrdiff_t>(n) + lag)];
            signal += r * r;
            noise += (out[n] - r) * (out[n] - r);
        }
        const double snr = 10.0 * std::log10(signal / noise);
        if (snr > best) {
            best = snr;
            best_lag = lag;
        }
    }
    EXPECT_EQ(best_lag, 0);
    EXPECT_GT(best, 60.0);
}

}  // namespace
}  // namespace slx

/*
 * Drives Analyzer with synthetic signals and checks its tables and outputs: band bins at fixed
 * rates, frame times across block sizes and extreme values, partial frames and a channel count of
 * zero, the bands' response to a sine, silence, the beats and tempo of a click track, the onset
 * cap, reset, and non-finite or huge samples.
 */
#include "core/dsp/analyzer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "testing/signals.hpp"

namespace slx {
namespace {

// Pushes the whole buffer at once and returns only the frames it produced.
std::vector<AnalysisFrame> analyse(Analyzer& analyzer, const std::vector<float>& samples, uint16_t channels,
                                   int64_t time_us = 0) {
    std::vector<AnalysisFrame> frames;
    analyzer.push(samples, channels, time_us, frames);
    return frames;
}

// True when every float the analyser computes is finite; time_us and beat are integers and are not
// checked.
bool all_finite(const AnalysisFrame& f) {
    for (float b : f.bands)
        if (!std::isfinite(b)) return false;
    return std::isfinite(f.rms) && std::isfinite(f.peak) && std::isfinite(f.bass) && std::isfinite(f.mid) &&
           std::isfinite(f.treble) && std::isfinite(f.beat_strength) && std::isfinite(f.tempo_bpm);
}

TEST(AnalyzerBands, TablesAtTheLowestAndACommonRate) {
    struct Case {
        uint32_t rate;
        size_t band;
        uint64_t first, last;
    };
    // Edges 30 x (f_max / 30)^(j / 32) Hz in bins of rate / 2048.
    for (const Case& c : {Case{48000, 0, 1, 1}, Case{48000, 9, 7, 9}, Case{48000, 17, 35, 43},
                          Case{48000, 26, 210, 255}, Case{48000, 31, 561, 682}, Case{8000, 0, 7, 8},
                          Case{8000, 17, 98, 114}, Case{8000, 31, 810, 942}, Case{0, 31, 810, 942}}) {
        // At 48000 Hz f_max is 16000, so band 0 starts at 30 Hz, bin 1; at 8000 Hz f_max is 3680
        // and band 31 ends at bin 942. Rate 0 is taken as 8000.
        const auto bins = Analyzer::bands_for(c.rate);
        EXPECT_EQ(bins[c.band].first, c.first) << c.rate << " band " << c.band;
        EXPECT_EQ(bins[c.band].second, c.last) << c.rate << " band " << c.band;
    }
    // Every rate, 0 and the largest included, must give bands that skip DC, are never empty and
    // stay below bin 1024.
    for (uint32_t rate : {0u, 8000u, 48000u, 4294967295u}) {
        for (const auto& [first, last] : Analyzer::bands_for(rate)) {
            EXPECT_GE(first, 1u);
            EXPECT_GE(last, first);
            EXPECT_LE(last, 1023u);
        }
    }
}

TEST(Analyzer, FramesFollowTheFirstBlockTimeWhateverTheBlockSizes) {
    Analyzer analyzer(48000);
    const std::vector<float> samples = test::sine(48000, 2, 440.0, 48000, 0.5);
    std::vector<AnalysisFrame> frames;
    size_t at = 0;
    // Blocks of 1, 333, 4096 and 7 stereo frames, stopping near 20000 frames; each push passes
    // 123456, but only the first one sets the base.
    for (size_t block : {size_t{1}, size_t{333}, size_t{4096}, size_t{7}}) {
        for (; at + 2 * block <= samples.size() && at < 2 * 20000; at += 2 * block)
            analyzer.push(std::span(samples).subspan(at, 2 * block), 2, 123'456, frames);
    }
    ASSERT_GT(frames.size(), 30u);
    // Times come from counted samples, truncated: frame 1 is 123456 + 10666.
    for (size_t k = 0; k < frames.size(); ++k)
        EXPECT_EQ(frames[k].time_us, 123'456 + static_cast<int64_t>(k * 512 * 1'000'000 / 48000)) << k;
}

TEST(Analyzer, PartialFramesAndChannelCountZero) {
    Analyzer analyzer(48000);
    // Three values of a stereo stream: one frame and a half, the half ignored.
    std::vector<AnalysisFrame> frames;
    // Three values in stereo make one frame; the 5.0 is a half frame and is dropped, as is the
    // lone 0.5 in the next push.
    analyzer.push(std::vector<float>{1.0f, 1.0f, 5.0f}, 2, 0, frames);
    analyzer.push(std::vector<float>{0.5f}, 2, 0, frames);
    EXPECT_TRUE(frames.empty());
    // 511 more stereo frames complete the hop: the first frame's time holds.
    analyzer.push(std::vector<float>(2 * 511, 0.0f), 2, 99, frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].time_us, 0);
    // The peak is the largest channel magnitude, 1.0 from the first frame.
    EXPECT_EQ(frames[0].peak, 1.0f);

    Analyzer mono_zero(48000);
    // A channel count of 0 is read as mono, so 512 values make one hop with RMS 0.25.
    const auto zero = analyse(mono_zero, std::vector<float>(512, 0.25f), 0);
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_FLOAT_EQ(zero[0].rms, 0.25f);
}

TEST(Analyzer, AFullScaleSineLightsItsBandAndNotDistantOnes) {
    Analyzer analyzer(48000);
    const auto& bins = analyzer.band_bins();
    // The centre bin of band 20, as a frequency.
    const double bin = static_cast<double>(bins[20].first + bins[20].second) / 2.0;
    const auto frames = analyse(analyzer, test::sine(8192, 1, bin * 48000.0 / 2048.0, 48000), 1);
    // 8192 samples give 16 hops; by the last one, the 2048-sample window holds only the sine.
    const AnalysisFrame& last = frames.back();
    EXPECT_GT(last.bands[20], 0.95f);
    EXPECT_LT(last.bands[5], 0.05f);
    EXPECT_LT(last.bands[31], 0.05f);
    // A unit-amplitude sine has an RMS of √0.5.
    EXPECT_NEAR(last.rms, std::sqrt(0.5f), 1e-3);
}

TEST(Analyzer, SilenceGivesZerosAndNoBeats) {
    Analyzer analyzer(44100);
    // Two seconds of stereo zeros; every magnitude sits at the 1e-7 floor, −140 dB, which maps to
    // a band level of 0.
    for (const AnalysisFrame& f : analyse(analyzer, std::vector<float>(44100 * 2, 0.0f), 2)) {
        EXPECT_EQ(f.rms, 0.0f);
        EXPECT_EQ(f.beat, 0);
        for (float b : f.bands) EXPECT_EQ(b, 0.0f);
    }
}

// Each burst is rate / 200 samples alternating ±0.8, one every interval seconds, starting half an
// interval in.
std::vector<float> clicks(size_t seconds, uint32_t rate, double interval) {
    std::vector<float> out(seconds * rate, 0.0f);
    const size_t period = static_cast<size_t>(interval * rate);
    for (size_t start = period / 2; start < out.size(); start += period)
        for (size_t i = 0; i < rate / 200 && start + i < out.size(); ++i) out[start + i] = i % 2 ? -0.8f : 0.8f;
    return out;
}

TEST(Analyzer, AClickTrackBeatsOnTheClicksAndReadsItsTempo) {
    Analyzer analyzer(48000);
    // A click every 0.5 s is 120 BPM; 20 s holds 40 clicks, and the bounds let up to four go
    // unreported.
    const auto frames = analyse(analyzer, clicks(20, 48000, 0.5), 1);
    size_t beats = 0;
    for (const AnalysisFrame& f : frames) beats += f.beat;
    EXPECT_GE(beats, 36u);
    EXPECT_LE(beats, 40u);
    EXPECT_NEAR(frames.back().tempo_bpm, 120.0f, 2.0f);
}

TEST(Analyzer, TheOnsetListStopsAt600) {
    Analyzer analyzer(8000);
    // 60 s at 8000 Hz is 937 hops, well past the cap of 600 onsets.
    analyse(analyzer, clicks(60, 8000, 0.37), 1);
    EXPECT_EQ(analyzer.onset_count(), 600u);
}

TEST(Analyzer, ResetForgetsTheSoundAndTheTimeBase) {
    Analyzer analyzer(48000);
    // Eight seconds is 750 hops, enough for the tempo estimate, which waits for 300 onsets.
    analyse(analyzer, clicks(8, 48000, 0.5), 1, 5'000'000);
    ASSERT_GT(analyzer.tempo(), 0.0f);
    analyse(analyzer, std::vector<float>(100, 0.5f), 1);  // leaves a partial hop queued
    // Reset must also drop the queued part of a hop, or the frames below would be offset from the
    // fresh analyser's.
    analyzer.reset();
    EXPECT_EQ(analyzer.tempo(), 0.0f);
    EXPECT_EQ(analyzer.onset_count(), 0u);
    Analyzer fresh(48000);
    const std::vector<float> sound = clicks(2, 48000, 0.5);
    const auto after = analyse(analyzer, sound, 1, 777);
    // For the same sound, a reset analyser and a fresh one must give bit-identical bands and the
    // same beats and times.
    const auto expected = analyse(fresh, sound, 1, 777);
    ASSERT_EQ(after.size(), expected.size());
    for (size_t k = 0; k < after.size(); ++k) {
        EXPECT_EQ(after[k].time_us, expected[k].time_us);
        EXPECT_EQ(std::memcmp(&after[k].bands, &expected[k].bands, sizeof after[k].bands), 0) << k;
        EXPECT_EQ(after[k].beat, expected[k].beat) << k;
    }
}

TEST(Analyzer, ExtremeTimesAndRatesSaturate) {
    for (uint32_t rate : {0u, 4294967295u}) {
        Analyzer analyzer(rate);
        // Rate 0 works at 8000 and the largest rate at its own value; INT64_MAX plus any offset
        // saturates.
        const auto frames = analyse(analyzer, std::vector<float>(4 * 512, 0.1f), 1, INT64_MAX);
        ASSERT_EQ(frames.size(), 4u);
        for (const AnalysisFrame& f : frames) EXPECT_EQ(f.time_us, INT64_MAX);
        EXPECT_TRUE(all_finite(frames.back()));
    }
    Analyzer low(48000);
    // The first hop's offset is 0, so INT64_MIN comes out unchanged.
    EXPECT_EQ(analyse(low, std::vector<float>(512, 0.1f), 1, INT64_MIN)[0].time_us, INT64_MIN);
    Analyzer wide(48000);
    // 65535 values across 65535 channels are a single frame and no hop; 512 such frames make
    // exactly one hop.
    EXPECT_EQ(analyse(wide, std::vector<float>(65535, 0.1f), 65535).size(), 0u);
    EXPECT_EQ(analyse(wide, std::vector<float>(65535 * 512, 0.1f), 65535).size(), 1u);
}

TEST(Analyzer, BadSamplesGiveFiniteFramesAndLeaveNoTrace) {
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    std::vector<float> clean(2 * 512 * 12);
    for (float& v : clean) v = value(random);
    std::vector<float> damaged = clean, zeroed = clean;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f};
    for (size_t i = 0; i < std::size(bad); ++i) {
        // Each bad value fills both channels of one frame in the fourth hop, 97 frames apart; the
        // zeroed copy sets the same frames to 0.
        const size_t at = 2 * (3 * 512 + 97 * i);
        damaged[at] = bad[i];
        damaged[at + 1] = bad[i];
        zeroed[at] = zeroed[at + 1] = 0.0f;
    }
    Analyzer a(48000), b(48000);
    std::vector<AnalysisFrame> with_bad, with_zeros;
    a.push(damaged, 2, 0, with_bad);
    b.push(zeroed, 2, 0, with_zeros);
    ASSERT_EQ(with_bad.size(), 12u);
    // NaN and infinities read as 0 and ±1e30 is clamped to ±1e6, so every frame stays finite.
    for (const AnalysisFrame& f : with_bad) EXPECT_TRUE(all_finite(f));
    // The damaged hop is the fourth; four hops later it has left the window.
    for (size_t k = 8; k < with_bad.size(); ++k)
        EXPECT_EQ(std::memcmp(&with_bad[k].bands, &with_zeros[k].bands, sizeof with_bad[k].bands), 0) << k;
}

}  // namespace
}  // namespace slx

/*
 * Tests for AudioChain that drive push_block with synthetic chunks and then read its public state:
 * marks, frames_queued and the current stream's fields. They cover timestamp continuity,
 * resampling, clamping of rate and speed, trimming after a seek, remixing, level control, position
 * mapping and flushing. Each test builds its own chain, so no state passes between them. The
 * latency test adds a small AudioOutput whose device latency is fixed at 40 ms and whose clock
 * never consumes anything.
 */
#include "player/audio_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "player/audio_ring.hpp"
#include "testing/memory_output.hpp"

namespace slx {
namespace {

// Every sample gets the same value, so a chunk lasts frames / rate seconds: for example, 480
// frames at 48,000 Hz last 10,000 µs.
AudioChunk chunk(uint32_t rate, uint16_t channels, int64_t pts, size_t frames, float value = 0.25f) {
    return AudioChunk{std::vector<float>(frames * channels, value), rate, channels, pts};
}

// A sine of the given amplitude, `frames` long, continuing at `offset`.
AudioChunk sine(uint32_t rate, int64_t pts, size_t frames, size_t offset, float amplitude) {
    // Both channels carry the same 997 Hz tone. Passing the running frame count as `offset` keeps
    // the phase continuous across consecutive blocks.
    AudioChunk c{std::vector<float>(frames * 2), rate, 2, pts};
    for (size_t i = 0; i < frames; ++i) {
        const float s = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 997.0 * (offset + i) / rate));
        c.samples[2 * i] = s;
        c.samples[2 * i + 1] = s;
    }
    return c;
}

// Each chunk is 480 frames, which is 10,000 µs. The second chunk is 10,000 µs later than expected
// and is still joined without a mark. The third is expected at 20,000 but arrives 10,001 µs off,
// so a new mark opens at frame 960 with its own time. That gives next_pts = 30,001 + 10,000 =
// 40,001.
TEST(AudioChain, TimestampsWithinTenMillisecondsStaySeamless) {
    AudioChain chain(48'000, 2, 1.0);
    chain.push_block(chunk(48'000, 2, 0, 480));
    chain.push_block(chunk(48'000, 2, 20'000, 480));  // expected 10,000: 10,000 off
    chain.push_block(chunk(48'000, 2, 30'001, 480));  // expected 20,000: 10,001 off
    const std::vector<Mark> expected = {{0, 0, 0}, {960, 30'001, 0}};
    EXPECT_EQ(chain.marks, expected);
    EXPECT_EQ(chain.frames_queued, 1'440u);
    EXPECT_EQ(chain.current.next_pts, 40'001);
}

TEST(AudioChain, AnotherInputRateBuildsAResamplerAndTheOutputRateDropsIt) {
    AudioChain chain(48'000, 2, 1.0);
    // 4,410 frames at 44,100 Hz last 100 ms, so about 4,800 frames at 48 kHz are expected; the
    // test allows 20 frames either way.
    chain.push_block(chunk(44'100, 2, 0, 4'410));
    EXPECT_TRUE(chain.current.resampler.has_value());
    const uint64_t queued = chain.frames_queued;
    EXPECT_NEAR(static_cast<double>(queued), 4'800.0, 20.0);
    // This chunk follows on exactly in time, yet the test expects a new mark at the first frame
    // after the resampled audio, because the rate changed.
    chain.push_block(chunk(48'000, 2, 100'000, 480));
    EXPECT_FALSE(chain.current.resampler.has_value());
    ASSERT_EQ(chain.marks.size(), 2u);
    EXPECT_EQ(chain.marks[1], (Mark{queued, 100'000, 0}));
}

TEST(AudioChain, ChunkRatesAreHeldToTheResamplersRange) {
    AudioChain chain(48'000, 1, 1.0);
    // A rate of 0 is held to 1,000 Hz, so 4,096 mono frames span 4.096 s, which is 4,096,000 µs.
    chain.push_block(chunk(0, 1, 0, 4'096));
    EXPECT_EQ(chain.current.in_rate, 1'000u);
    EXPECT_EQ(chain.current.next_pts, 4'096'000);
    // The next chunk follows on and stays seamless.
    chain.push_block(chunk(0, 1, 4'096'000, 4'096));
    EXPECT_EQ(chain.marks.size(), 1u);
}

// The three chunks are: zero frames; a single sample, which is less than one stereo frame; and
// zero channels. None of them may queue audio, set a mark or start next_pts.
TEST(AudioChain, ShortAndEmptyChunksYieldNothing) {
    AudioChain chain(48'000, 2, 1.0);
    chain.push_block(chunk(48'000, 2, 0, 0));
    chain.push_block(AudioChunk{{0.5f}, 48'000, 2, 0});
    chain.push_block(AudioChunk{{}, 48'000, 0, 0});
    EXPECT_TRUE(chain.marks.empty());
    EXPECT_EQ(chain.frames_queued, 0u);
    EXPECT_FALSE(chain.current.next_pts.has_value());
}

TEST(AudioChain, AfterASeekAudioBeforeTheTargetIsCut) {
    AudioChain chain(48'000, 2, 1.0);
    // The seek target is 1,000,000 µs. The first chunk ends 90 ms before it and is dropped whole.
    // The second chunk spans 990,000 to 1,010,000, so its first 10 ms (480 frames) are cut, and
    // the mark starts exactly at the target.
    chain.flush(ChainFlush::seek(1'000'000));
    chain.push_block(chunk(48'000, 2, 900'000, 480));  // ends at 910,000
    EXPECT_EQ(chain.frames_queued, 0u);
    chain.push_block(chunk(48'000, 2, 990'000, 960));
    EXPECT_EQ(chain.frames_queued, 480u);
    ASSERT_EQ(chain.marks.size(), 1u);
    EXPECT_EQ(chain.marks[0].time, 1'000'000);
}

TEST(AudioChain, RemixTable) {
    struct Case {
        std::vector<float> in;
        uint16_t in_ch;
        uint16_t out_ch;
        std::vector<float> expected;
    };
    // These are the coefficients for the 5.1 case: centre and the matching surround channel are
    // mixed at c into each side, LFE (the value 100) is left out, and the sum is divided by 1 +
    // 2c. The other cases show that stereo to mono averages, mono to stereo copies, three channels
    // to stereo divide by 1 + c, and equal counts pass through unchanged.
    const float c = 0.707f;
    const float sum = 1.0f + c + c;
    const Case cases[] = {
        // L R C LFE SL SR
        {{1, 2, 3, 100, 5, 6}, 6, 2, {(1 + c * 3 + c * 5) / sum, (2 + c * 3 + c * 6) / sum}},
        {{1, 3}, 2, 1, {2}},
        {{0.5f}, 1, 2, {0.5f, 0.5f}},
        {{1, 2, 4}, 3, 2, {(1 + c * 4) / (1 + c), (2 + c * 4) / (1 + c)}},
        {{1, 2, 3}, 3, 3, {1, 2, 3}},
    };
    for (const Case& k : cases) {
        const std::vector<float> out = audio::remix(k.in, k.in_ch, k.out_ch);
        ASSERT_EQ(out.size(), k.expected.size()) << k.in_ch;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], k.expected[i]) << k.in_ch << " " << i;
    }
}

// At 120 dB/s, 50 ms of audio lets the gain move at most 6 dB, and 200 ms at most 24 dB. The test
// expects the gain to stop at 12 dB after the second chunk. With auto_level off, 25 ms moves it 3
// dB back toward 0, from 12 to 9.
TEST(AudioChain, KnownLoudnessMovesTheGainAtOneHundredTwentyDecibelsPerSecond) {
    AudioChain chain(48'000, 2, 1.0);
    chain.auto_level = true;
    chain.set_known_loudness(-20.0f);
    chain.push_block(chunk(48'000, 2, 0, 2'400));  // 50 ms
    EXPECT_NEAR(chain.current.gain_db, 6.0f, 1e-4);
    chain.set_known_loudness(-40.0f);
    chain.push_block(chunk(48'000, 2, 50'000, 9'600));
    EXPECT_NEAR(chain.current.gain_db, 12.0f, 1e-4);
    chain.auto_level = false;
    chain.push_block(chunk(48'000, 2, 250'000, 1'200));  // 25 ms
    EXPECT_NEAR(chain.current.gain_db, 9.0f, 1e-4);
}

TEST(AudioChain, MeasuredGainMovesSlowlyAndIgnoresSmallChanges) {
    struct Case {
        float amplitude;
        bool rising;
    };
    // The quiet sine makes the gain rise by no more than 0.15 dB per 100 ms block. The full-scale
    // sine makes it fall by no more than 0.4 dB per block.
    for (const Case k : {Case{0.02f, true}, Case{1.0f, false}}) {
        AudioChain chain(48'000, 2, 1.0);
        chain.auto_level = true;
        size_t offset = 0;
        float previous = 0.0f;
        for (int block = 0; block < 30; ++block) {  // 3 s in 100 ms blocks
            chain.push_block(
                sine(48'000, static_cast<int64_t>(offset) * 1'000'000 / 48'000, 4'800, offset, k.amplitude));
            offset += 4'800;
            const float step = chain.current.gain_db - previous;
            if (k.rising) {
                EXPECT_LE(step, 0.15f + 1e-4f);
                EXPECT_GE(step, 0.0f);
            } else {
                EXPECT_GE(step, -0.4f - 1e-4f);
                EXPECT_LE(step, 0.0f);
            }
            previous = chain.current.gain_db;
        }
        ASSERT_TRUE(chain.current.measured_gain.has_value());
        EXPECT_NE(chain.current.gain_db, 0.0f);
        // A measurement within 0.5 dB of the held one leaves it alone; one further off replaces it.
        const float measured = *chain.current.measured_gain;
        // A held measurement nudged by 0.4 dB must survive the next block. One nudged by 1.0 dB
        // must be replaced by a fresh measurement close to the original.
        for (const float shift : {0.4f, 1.0f}) {
            chain.current.measured_gain = measured + shift;
            chain.push_block(
                sine(48'000, static_cast<int64_t>(offset) * 1'000'000 / 48'000, 4'800, offset, k.amplitude));
            offset += 4'800;
            if (shift < 0.5f) EXPECT_EQ(chain.current.measured_gain, measured + shift);
            else EXPECT_NEAR(*chain.current.measured_gain, measured, 0.1f);
        }
    }
}

TEST(AudioChain, SpeedIsHeldToItsRange) {
    struct Case {
        double in;
        double speed;
        bool stretching;
    };
    // Speed is held to 0.1..8.0. NaN leaves the previous value of 1.5 in place. A stretcher exists
    // exactly when the speed differs from 1.0.
    const Case cases[] = {{0.05, 0.1, true}, {10.0, 8.0, true}, {1.0, 1.0, false}, {1.5, 1.5, true}, {NAN, 1.5, true}};
    AudioChain chain(48'000, 2, 1.0);
    EXPECT_FALSE(chain.stretch.has_value());
    for (const Case& c : cases) {
        chain.set_speed(c.in);
        EXPECT_EQ(chain.speed, c.speed) << c.in;
        EXPECT_EQ(chain.stretch.has_value(), c.stretching) << c.in;
    }
}

TEST(AudioChain, PositionsMapThroughMarks) {
    AudioChain chain(48'000, 2, 1.0);
    test::MemoryOutput out;
    EXPECT_EQ(chain.output_position(out), std::nullopt);
    EXPECT_EQ(chain.time_at_position(100), 0);
    // Before the first mark, the position 52 lies 48 frames back, which is 1,000 µs earlier. The
    // position 580 lies 480 frames after the mark at 100, adding 10,000 µs. The position 1,048
    // lies 48 frames after the mark at 1,000. At speed 2.0 the same 480 frames stand for 20,000 µs
    // of media.
    chain.marks = {{100, 1'000'000, 0}, {1'000, 9'000'000, 0}};
    EXPECT_EQ(chain.time_at_position(52), 999'000);  // before the first mark
    EXPECT_EQ(chain.time_at_position(580), 1'010'000);
    EXPECT_EQ(chain.time_at_position(1'048), 9'001'000);
    chain.set_speed(2.0);
    EXPECT_EQ(chain.time_at_position(580), 1'020'000);
}

// An output with a device latency of 40 ms.
class LatencyOutput final : public AudioOutput {
public:
    // begin_format resets the ring and records the format, so AudioRing::push accepts samples
    // afterwards.
    OutputFormat open(uint32_t rate, uint16_t channels) override {
        begin_format({rate, channels});
        return {rate, channels};
    }
    void set_paused(bool paused) override { ring()->paused.store(paused); }
    std::string backend_label() const override { return "latency"; }
    void tick() override {}
    std::optional<int64_t> device_latency_us() const override { return 40'000; }
    // With no frames due, buffered counts only what sits in the ring.
    uint64_t frames_due() const override { return 0; }
};

TEST(AudioChain, HeardPositionBeforeTheLatencyHasBeenSent) {
    LatencyOutput out;
    out.open(48'000, 2);
    AudioChain chain(48'000, 2, 1.0);
    chain.push_block(chunk(48'000, 2, 5'000'000, 4'800));
    chain.frames_sent = 960;  // 20 ms sent, none in the ring
    // 960 frames are 20 ms of audio. Subtracting 40 ms of latency places the heard position 20 ms
    // before the chunk's start: 5,000,000 + 20,000 − 40,000.
    EXPECT_EQ(chain.output_position(out), 4'980'000);
    chain.frames_sent = 4'800;
    AudioRing::push(out, std::vector<float>(960 * 2));
    // 100 ms of audio has been sent, 960 frames (20 ms) are still in the ring, and the device lags
    // 40 ms behind.
    EXPECT_EQ(chain.output_position(out), 5'000'000 + 100'000 - 20'000 - 40'000);
}

// Both kinds of flush clear marks, the queue and next_pts while keeping gain_db. A seek keeps the
// meter and the measured gain and sets skip_until to the target. A new item drops both and takes
// its tag (7) as mark_tag.
TEST(AudioChain, FlushForASeekKeepsTheLevelAndOneForANewItemClearsIt) {
    for (const bool seek : {true, false}) {
        AudioChain chain(48'000, 2, 1.0);
        chain.auto_level = true;
        chain.mark_tag = 3;
        for (int i = 0; i < 20; ++i) chain.push_block(sine(48'000, i * 100'000, 4'800, i * 4'800u, 0.3f));
        ASSERT_TRUE(chain.current.meter.has_value());
        const float gain = chain.current.gain_db;
        chain.flush(seek ? ChainFlush::seek(2'000'000) : ChainFlush::new_item(7));
        EXPECT_TRUE(chain.marks.empty());
        EXPECT_TRUE(chain.mark_pending);
        EXPECT_TRUE(chain.queue.empty());
        EXPECT_EQ(chain.frames_queued, 0u);
        EXPECT_FALSE(chain.current.next_pts.has_value());
        EXPECT_EQ(chain.current.gain_db, gain);
        EXPECT_EQ(chain.current.meter.has_value(), seek);
        EXPECT_EQ(chain.current.measured_gain.has_value(), seek);
        EXPECT_EQ(chain.mark_tag, seek ? 3u : 7u);
        EXPECT_EQ(chain.current.skip_until, seek ? 2'000'000 : 0);
    }
}

}  // namespace
}  // namespace slx

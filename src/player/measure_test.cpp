#include "player/measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "codec_audio/chain.hpp"
#include "player/audio_chain.hpp"
#include "testing/mkv_builder.hpp"
#include "testing/session_support.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

// Polls the job through a JobList until nothing is pending, counting the last round as a poll too.
// It expects exactly one result, tagged with track 42.
std::optional<float> measure(std::vector<uint8_t> bytes, std::shared_ptr<DecoderFactory> factory,
                             int* polls = nullptr) {
    auto results = std::make_shared<std::vector<LoudnessResult>>();
    JobList jobs;
    jobs.push(
        std::make_unique<LoudnessMeasureJob>(test::memory_source(std::move(bytes)), std::move(factory), results, 42));
    int n = 0;
    while (jobs::poll_all(jobs) > 0) ++n;
    if (polls) *polls = n + 1;
    EXPECT_EQ(results->size(), 1u);
    if (results->empty()) return std::nullopt;
    EXPECT_EQ(results->front().track_id, 42u);
    return results->front().lufs;
}

std::shared_ptr<DecoderFactory> real() { return std::make_shared<test::TestDecoders>(); }

// Interleaved 16-bit samples of a 1 kHz sine at half scale on every channel,
// the channels at falling levels.
std::vector<int16_t> sine(uint32_t rate, uint16_t channels, double secs) {
    std::vector<int16_t> out;
    const size_t frames = static_cast<size_t>(rate * secs);
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(16'000.0 / (c + 1) * std::sin(2 * std::numbers::pi * 1000 * i / rate)));
    return out;
}

// The loudness a meter at `rate` gives for the samples remixed to stereo.
std::optional<float> direct(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    std::vector<float> f;
    // Scales by 32768 so the samples fall in [-1, 1), matching the float chunks the job meters.
    for (int16_t s : samples) f.push_back(static_cast<float>(s) / 32768.0f);
    LoudnessMeter meter(rate, 2);
    meter.process(audio::remix(f, channels, 2));
    return meter.integrated();
}

TEST(LoudnessJob, MeasuresAtTheTracksOwnRateAfterAStereoRemix) {
    struct Case {
        uint32_t rate;
        uint16_t channels;
    };
    for (const Case c : {Case{44'100, 2}, Case{48'000, 6}, Case{22'050, 1}}) {
        const auto samples = sine(c.rate, c.channels, 3.0);
        const auto got = measure(test::pcm16_wav(c.rate, c.channels, samples), real());
        ASSERT_TRUE(got) << c.rate;
        EXPECT_NEAR(*got, *direct(c.rate, c.channels, samples), 1e-4) << c.rate;
    }
}

TEST(LoudnessJob, NothingMeasurableGivesAnAbsentLoudness) {
    using namespace mkv::build;
    const Bytes video_only =
        file(cat({info(), tracks({track(1, 1, "V_VP9")}), cluster(0, simple_block(1, 0, true, filled(8, 1)))}));
    const std::string text = "not media at all";
    auto refusing = std::make_shared<test::TestDecoders>();
    refusing->refused_audio = {"pcm_s16le"};
    // The 6 kHz chunks never match the 8 kHz meter. The video-only file has no audio track, the
    // text does not open, and the refusing factory gives no decoder. The empty WAV yields no
    // chunk, so no meter is ever created.
    EXPECT_FALSE(measure(test::pcm16_wav(6'000, 2, sine(6'000, 2, 3.0)), real()));  // a meter at 8 kHz gets nothing
    EXPECT_FALSE(measure(video_only, real()));
    EXPECT_FALSE(measure(std::vector<uint8_t>(text.begin(), text.end()), real()));
    EXPECT_FALSE(measure(test::pcm16_wav(48'000, 2, sine(48'000, 2, 3.0)), refusing));
    EXPECT_FALSE(measure(test::pcm16_wav(48'000, 2, {}), real()));
}

TEST(LoudnessJob, YieldsAsItGoes) {
    int polls = 0;
    EXPECT_TRUE(measure(test::pcm16_wav(48'000, 2, sine(48'000, 2, 4.0)), real(), &polls));
    // 4 s at 48 kHz is 192,000 frames, and 192,000 / 16,384 rounds down to 11 frame yields, a
    // lower bound on the polls.
    EXPECT_GE(polls, 4 * 48'000 / 16'384);
}

// Chunks of a 1 kHz sine, 100 ms a packet at the packet's time; loud before
// time 0, quiet after. A packet whose first byte is 0xEE does not decode.
class SineDecoder final : public AudioDecoder {
public:
    MediaResult<void> decode(const Packet& packet) override {
        if (!packet.data.empty() && packet.data[0] == 0xEE) return fail_invalid("damaged packet");
        // Each packet becomes one 4800-frame chunk, 100 ms at 48 kHz, whose phase restarts at
        // zero.
        const float level = packet.pts < 0 ? 0.9f : 0.1f;
        AudioChunk chunk{{}, 48'000, 2, packet.pts};
        for (int i = 0; i < 4'800; ++i) {
            const float v = level * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * i / 48'000));
            chunk.samples.insert(chunk.samples.end(), {v, v});
        }
        chunk_ = std::move(chunk);
        return {};
    }
    // Handing the chunk out once and emptying it ends the job's chunk loop after one chunk.
    MediaResult<std::optional<AudioChunk>> next_chunk() override { return std::exchange(chunk_, std::nullopt); }
    void reset() override { chunk_.reset(); }

private:
    std::optional<AudioChunk> chunk_;
};

class SineDecoders final : public DecoderFactory {
public:
    MediaResult<std::unique_ptr<AudioDecoder>> audio_decoder(const TrackInfo&) override {
        return std::make_unique<SineDecoder>();
    }
    MediaResult<std::unique_ptr<VideoDecoder>> video_decoder(const TrackInfo&) override {
        return fail_unsupported("no video");
    }
    MediaResult<std::unique_ptr<VideoDecoder>> video_decoder_inline(const TrackInfo&) override {
        return fail_unsupported("no video");
    }
};

// What the meter reads from 3 s of the quiet sine on both channels.
float quiet_sine_loudness() {
    LoudnessMeter meter(48'000, 2);
    std::vector<float> quiet;
    // Thirty chunks of 4800 frames make 3 s, with the sine restarting every 4800 samples just as
    // each decoded chunk does.
    for (int i = 0; i < 30 * 4'800; ++i) {
        const float v = 0.1f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * (i % 4'800) / 48'000));
        quiet.insert(quiet.end(), {v, v});
    }
    meter.process(quiet);
    return *meter.integrated();
}

TEST(LoudnessJob, ChunksEndingAtOrBeforeTheStartAreLeftOut) {
    using namespace mkv::build;
    Bytes blocks;
    // The chunks at -200 and -100 end at -100 and 0, both at or before the start, which leaves 30
    // quiet chunks from 0 to 2900.
    for (int16_t t = -200; t < 3'000; t += 100) blocks = cat({blocks, simple_block(1, t, true, filled(8, 1))});
    const Bytes mkv = file(cat({info(), tracks({track(1, 2, "A_OPUS")}), cluster(0, blocks)}));
    const auto got = measure(mkv, std::make_shared<SineDecoders>());
    ASSERT_TRUE(got);
    EXPECT_NEAR(*got, quiet_sine_loudness(), 0.05);  // only the quiet chunks count
}

TEST(LoudnessJob, DamagedPacketsAreSkipped) {
    using namespace mkv::build;
    Bytes blocks;
    for (int16_t t = 0; t < 3'000; t += 100)
        blocks = cat({blocks, simple_block(1, t, true, filled(8, t % 200 == 0 ? 0xEE : 1))});
    const Bytes mkv = file(cat({info(), tracks({track(1, 2, "A_OPUS")}), cluster(0, blocks)}));
    const auto got = measure(mkv, std::make_shared<SineDecoders>());
    ASSERT_TRUE(got);
    EXPECT_NEAR(*got, quiet_sine_loudness(), 0.05);
}

TEST(LoudnessJob, AgreesWithTheProbeOnTheToneFixture) {
    // slx-probe loudness: the file's decode through one meter at its own
    // format (a mono tone, which the meter counts as on both channels).
    const auto bytes = test::read_file(test::testdata("dsp/tone.wav"));
    auto demuxer = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(bytes), false);
    ASSERT_TRUE(demuxer);
    auto decoder = chain::new_audio_decoder(demuxer->tracks().front());
    ASSERT_TRUE(decoder);
    // The reference meter takes each chunk's own channel count with no stereo remix, unlike the
    // job.
    std::optional<LoudnessMeter> meter;
    while (auto packet = demuxer->read_packet()) {
        if (!*packet) break;
        ASSERT_TRUE((*decoder)->decode(**packet));
        while (auto chunk = (*decoder)->next_chunk()) {
            if (!*chunk) break;
            if (!meter) meter.emplace((*chunk)->sample_rate, (*chunk)->channels);
            meter->process((*chunk)->samples);
        }
    }
    const auto got = measure(bytes, real());
    ASSERT_TRUE(got && meter && meter->integrated());
    EXPECT_NEAR(*got, *meter->integrated(), 0.01);
}

}  // namespace
}  // namespace slx

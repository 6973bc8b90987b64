// The libopus-backed decoder: both header forms, the output gain, lost and
// damaged packets.

#include <gtest/gtest.h>

#include <cmath>

#include "codec_audio/chain.hpp"
#include "testing/audio_fixtures.hpp"

namespace slx {
namespace {

// The OpusHead of a stream with another output gain.
std::vector<uint8_t> with_gain(std::vector<uint8_t> head, int16_t gain) {
    head[16] = uint8_t(gain & 0xFF);
    head[17] = uint8_t((gain >> 8) & 0xFF);
    return head;
}

// The same header as the payload of an MP4 dOps box: big-endian fields.
std::vector<uint8_t> as_dops(const std::vector<uint8_t>& head, uint8_t channels) {
    return {0, channels, head[11], head[10], head[15], head[14], head[13], head[12], head[17], head[16], head[18]};
}

test::Decoded decode(std::span<const uint8_t> extradata, const test::PacketList& packets) {
    auto decoder = chain::new_opus_decoder(extradata);
    EXPECT_TRUE(decoder) << decoder.error().to_string();
    return test::decode_all(**decoder, packets);
}

TEST(OpusDecoder, AppliesTheHeaderGainInEitherForm) {
    const auto s = test::stream("opus-stereo.opus");
    const auto plain = decode(s.track.extradata, s.packets).samples;
    const struct {
        const char* name;
        std::vector<uint8_t> extradata;
        double factor;
    } cases[] = {
        {"OpusHead, no gain", s.track.extradata, 1.0},
        {"dOps, no gain", as_dops(s.track.extradata, 2), 1.0},
        {"OpusHead, -6.02 dB", with_gain(s.track.extradata, -1541), 0.5},
        {"dOps, -6.02 dB", as_dops(with_gain(s.track.extradata, -1541), 2), 0.5},
        {"OpusHead, +3.01 dB", with_gain(s.track.extradata, 771), std::sqrt(2.0)},
    };
    for (const auto& c : cases) {
        const auto out = decode(c.extradata, s.packets);
        ASSERT_TRUE(out.errors.empty()) << c.name;
        ASSERT_EQ(out.samples.size(), plain.size()) << c.name;
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_NEAR(out.samples[i], plain[i] * c.factor, 1e-3 * std::fabs(plain[i]) + 1e-6) << c.name << " " << i;
    }
}

TEST(OpusDecoder, MonoDecoderMixesStereoPackets) {
    const auto s = test::stream("opus-stereo.opus");
    const auto stereo = decode(s.track.extradata, s.packets);
    const auto mono = decode(as_dops(s.track.extradata, 1), s.packets);
    ASSERT_EQ(mono.chunks.size(), stereo.chunks.size());
    for (size_t i = 0; i < mono.chunks.size(); ++i) {
        EXPECT_EQ(mono.chunks[i].channels, 1);
        EXPECT_EQ(mono.chunks[i].sample_rate, 48000u);
        EXPECT_EQ(mono.chunks[i].frames(), stereo.chunks[i].frames());
    }
}

// An empty packet is a lost one: libopus fills the gap from what came before,
// for as long as the lost packet lasted, so that the stream keeps its timing.
TEST(OpusDecoder, ConcealsLostPacketsForTheirOwnLength) {
    const auto s = test::stream("opus-stereo.opus");
    const struct {
        const char* name;
        int64_t duration;  // microseconds, 0: not given
        size_t frames;
    } cases[] = {
        {"20 ms given", 20'000, 960},
        {"10 ms given", 10'000, 480},
        {"rounded to 2.5 ms steps", 19'999, 960},
        {"longer than any packet", 1'000'000, 5760},
        {"not given: as long as the one before", 0, 960},
    };
    for (const auto& c : cases) {
        auto decoder = chain::new_opus_decoder(s.track.extradata);
        ASSERT_TRUE(decoder);
        test::PacketList packets(s.packets.begin(), s.packets.begin() + 3);
        auto out = test::decode_all(**decoder, packets);
        ASSERT_EQ(out.chunks.back().frames(), 960u) << "the fixture is made of 20 ms packets";
        Packet lost;
        lost.duration = c.duration;
        ASSERT_TRUE((*decoder)->decode(lost)) << c.name;
        auto concealed = (*decoder)->next_chunk();
        ASSERT_TRUE(concealed && *concealed) << c.name;
        EXPECT_EQ((*concealed)->frames(), c.frames) << c.name;
        EXPECT_EQ((*concealed)->channels, 2) << c.name;
        EXPECT_TRUE(std::any_of((*concealed)->samples.begin(), (*concealed)->samples.end(), [](float v) {
            return v != 0.0f;
        })) << c.name;
    }
}

TEST(OpusDecoder, DamagedPacketsAreInvalidData) {
    const auto s = test::stream("opus-stereo.opus");
    // Code 3 (a frame count follows) with no count; a count of 0 frames.
    const auto out = decode(s.track.extradata, {{0x03}, {0x03, 0x00}});
    ASSERT_EQ(out.errors.size(), 2u);
    for (const auto& error : out.errors) EXPECT_EQ(error.to_string(), "invalid data: opus: corrupted stream");
    EXPECT_TRUE(out.chunks.empty());
}

}  // namespace
}  // namespace slx

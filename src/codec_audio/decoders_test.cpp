// Every fixture, through the decoder the factory picks for it: exact output,
// reset, damaged packets.

#include <gtest/gtest.h>

#include <random>

#include "codec_audio/chain.hpp"
#include "testing/audio_fixtures.hpp"

namespace slx {
namespace {

const struct Fixture {
    const char* name;
    uint32_t rate;
    uint16_t channels;
} fixtures[] = {
    {"aac-stereo.aac", 44100, 2},
    {"aac-5.1.aac", 48000, 6},
    {"mp3-stereo.mp3", 44100, 2},
    {"mp2-stereo.mp2", 44100, 2},
    {"flac-stereo.oga", 44100, 2},
    {"flac-24bit-5.1.oga", 48000, 6},
    {"vorbis-stereo.ogg", 44100, 2},
    // libopus, as ffmpeg runs it when asked for float output (libavcodec's own
    // Opus decoder rounds differently).
    {"opus-stereo.opus", 48000, 2},
    {"pcm-6ch.u8", 48000, 6},
    {"pcm-6ch.s16le", 48000, 6},
    {"pcm-6ch.s24le", 48000, 6},
    {"pcm-6ch.s32le", 48000, 6},
    {"pcm-6ch.f32le", 48000, 6},
    {"pcm-6ch.f64le", 48000, 6},
};

std::unique_ptr<AudioDecoder> decoder_for(const test::AudioStream& s) {
    auto decoder = chain::new_audio_decoder(s.track);
    EXPECT_TRUE(decoder) << decoder.error().to_string();
    return decoder ? std::move(*decoder) : nullptr;
}

TEST(Decoders, BitExactWithFfmpeg) {
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const test::AudioStream s = test::stream(f.name);
        ASSERT_GT(s.packets.size(), 4u);
        auto decoder = decoder_for(s);
        ASSERT_TRUE(decoder);
        const auto out = test::decode_all(*decoder, s.packets);
        EXPECT_TRUE(out.errors.empty()) << out.errors.front().to_string();
        ASSERT_FALSE(out.chunks.empty());
        for (const auto& chunk : out.chunks) {
            EXPECT_EQ(chunk.sample_rate, f.rate);
            EXPECT_EQ(chunk.channels, f.channels);
        }
        EXPECT_EQ(test::sha256_hex(out.samples), test::reference_sha256(f.name));
    }
}

TEST(Decoders, ChunksCarryThePacketTime) {
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const test::AudioStream s = test::stream(f.name);
        auto decoder = decoder_for(s);
        ASSERT_TRUE(decoder);
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(decoder->decode(Packet{.data = s.packets[i], .pts = -7000 + int64_t(i) * 1000}));
            while (auto chunk = decoder->next_chunk().value()) EXPECT_EQ(chunk->pts, -7000 + int64_t(i) * 1000);
        }
    }
}

// After a seek the decoder must not leak state from before it: decoding from
// the middle after reset() gives what a fresh decoder gives from there. The
// AAC decoder keeps the previous window shape across a flush, so its first
// frame after a reset may differ from a fresh decoder's; from the second on
// they agree.
TEST(Decoders, ResetDecodesLikeFresh) {
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const test::AudioStream s = test::stream(f.name);
        const size_t middle = s.packets.size() / 2;
        const test::PacketList first(s.packets.begin(), s.packets.begin() + ptrdiff_t(middle));
        const test::PacketList second(s.packets.begin() + ptrdiff_t(middle), s.packets.end());

        auto used = decoder_for(s);
        auto fresh = decoder_for(s);
        ASSERT_TRUE(used && fresh);
        test::decode_all(*used, first);
        ASSERT_TRUE(used->decode(Packet{.data = second.front()}));  // queued, never taken
        used->reset();
        EXPECT_EQ(used->next_chunk().value(), std::nullopt);
        const auto after_reset = test::decode_all(*used, second);
        const auto from_fresh = test::decode_all(*fresh, second);
        ASSERT_EQ(after_reset.samples.size(), from_fresh.samples.size());
        const size_t skip = std::string_view(f.name).starts_with("aac") ? after_reset.chunks[0].samples.size() : 0;
        EXPECT_TRUE(std::equal(after_reset.samples.begin() + ptrdiff_t(skip), after_reset.samples.end(),
                               from_fresh.samples.begin() + ptrdiff_t(skip)));
    }
}

// Flipped bytes, cut packets and garbage: errors are InvalidData, nothing
// crashes, and the decoder keeps decoding the packets that follow. Now and
// then libavcodec reads damage as a request for a feature it lacks, which is
// reported as Unsupported like any other such request.
TEST(Decoders, DamagedPacketsAreInvalidData) {
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const test::AudioStream s = test::stream(f.name);
        std::mt19937 rng(99);
        for (int round = 0; round < 40; ++round) {
            test::PacketList damaged = s.packets;
            for (auto& packet : damaged) {
                switch (rng() % 6) {
                    case 0: packet[rng() % packet.size()] ^= uint8_t(1u << (rng() % 8)); break;
                    case 1: packet.resize(rng() % packet.size()); break;
                    case 2:
                        for (auto& byte : packet) byte = uint8_t(rng());
                        break;
                    case 3: packet.resize(packet.size() + rng() % 64, uint8_t(rng())); break;
                    default: break;
                }
            }
            const test::PacketList intact(s.packets.end() - 3, s.packets.end());
            damaged.insert(damaged.end(), intact.begin(), intact.end());
            auto decoder = decoder_for(s);
            ASSERT_TRUE(decoder);
            const auto out = test::decode_all(*decoder, damaged);
            for (const auto& error : out.errors) {
                EXPECT_TRUE(error.kind() == MediaError::Kind::InvalidData ||
                            error.to_string() == "unsupported: decoder: Not yet implemented in FFmpeg, patches welcome")
                    << error.to_string();
            }
            const auto tail = test::decode_all(*decoder, intact);
            EXPECT_FALSE(tail.samples.empty());
        }
    }
}

}  // namespace
}  // namespace slx

// The libavcodec-backed decoder: MPEG layer changes and packets that must not
// upset the library.

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "codec_audio/chain.hpp"
#include "testing/audio_fixtures.hpp"

namespace slx {
namespace {

std::vector<float> decode_fresh(const TrackInfo& track, const test::PacketList& packets) {
    auto decoder = chain::new_audio_decoder(track);
    EXPECT_TRUE(decoder);
    return test::decode_all(**decoder, packets).samples;
}

test::PacketList joined(std::initializer_list<test::PacketList> lists) {
    test::PacketList out;
    for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
    return out;
}

TEST(GeneralDecoder, FollowsMpegLayerChanges) {
    const auto mp2 = test::stream("mp2-stereo.mp2");
    const auto mp3 = test::stream("mp3-stereo.mp3");
    auto expected = decode_fresh(mp2.track, mp2.packets);
    const auto layer3 = decode_fresh(mp3.track, mp3.packets);
    expected.insert(expected.end(), layer3.begin(), layer3.end());

    auto decoder = chain::new_audio_decoder(mp3.track);
    ASSERT_TRUE(decoder);
    const auto out = test::decode_all(**decoder, joined({mp2.packets, mp3.packets}));
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(out.samples, expected);
}

// A packet of two MPEG audio frames gives two chunks; the second starts one
// frame (1152 samples at 44.1 kHz) after the packet's pts.
TEST(GeneralDecoder, SecondFrameOfAPacketIsTimedAfterTheFirst) {
    const auto mp3 = test::stream("mp3-stereo.mp3");
    std::vector<uint8_t> two = mp3.packets[1];
    two.insert(two.end(), mp3.packets[2].begin(), mp3.packets[2].end());
    auto decoder = chain::new_audio_decoder(mp3.track);
    ASSERT_TRUE(decoder);
    const auto out = test::decode_all(**decoder, {mp3.packets[0], two}, {0, 1'000'000});
    ASSERT_TRUE(out.errors.empty());
    ASSERT_GE(out.chunks.size(), 2u);
    const auto& first = out.chunks[out.chunks.size() - 2];
    const auto& second = out.chunks.back();
    EXPECT_EQ(first.pts, 1'000'000);
    EXPECT_EQ(first.frames(), 1152u);
    EXPECT_EQ(second.pts, 1'000'000 + 1152 * 1'000'000 / 44100);
}

// A Vorbis identification header may declare any 32-bit rate; the library
// turns 2^31 Hz and more into a negative rate. Such a stream is damaged.
TEST(GeneralDecoder, RateOutsideTheAudibleRangeIsInvalidData) {
    auto s = test::stream("vorbis-stereo.ogg");
    auto& x = s.track.extradata;
    const auto id = std::ranges::search(x, std::string_view("\x01vorbis")).begin();
    ASSERT_NE(id, x.end());
    id[15] = 0x80;
    auto decoder = chain::new_audio_decoder(s.track);
    ASSERT_TRUE(decoder) << decoder.error().to_string();
    const auto out = test::decode_all(**decoder, s.packets);
    EXPECT_TRUE(out.chunks.empty());
    ASSERT_FALSE(out.errors.empty());
    EXPECT_EQ(out.errors[0].kind(), MediaError::Kind::InvalidData);
}

// Layer bits 00 are reserved, and a packet of one byte has none: neither
// replaces the decoder, so layer 3's state carries on across them.
TEST(GeneralDecoder, KeepsTheLayerForReservedBitsAndTinyPackets) {
    const auto mp3 = test::stream("mp3-stereo.mp3");
    const auto expected = decode_fresh(mp3.track, mp3.packets);
    const test::PacketList first(mp3.packets.begin(), mp3.packets.begin() + 4);
    const test::PacketList rest(mp3.packets.begin() + 4, mp3.packets.end());
    auto decoder = chain::new_audio_decoder(mp3.track);
    ASSERT_TRUE(decoder);
    const auto out = test::decode_all(**decoder, joined({first, {{0xFF, 0xF9, 0x90, 0x00}, {0xFF}}, rest}));
    EXPECT_EQ(out.errors.size(), 2u);
    EXPECT_EQ(out.samples, expected);
}

// An empty packet would tell libavcodec the stream has ended; a stray Vorbis
// header byte would make it drop its setup. Both are passed over and the
// packets after them decode as if they had not been there.
TEST(GeneralDecoder, PacketsThatWouldStopTheLibrary) {
    const struct {
        const char* fixture;
        std::vector<uint8_t> packet;
        size_t errors;
    } cases[] = {
        {"aac-stereo.aac", {}, 0},
        {"mp3-stereo.mp3", {}, 0},
        {"flac-stereo.oga", {}, 0},
        {"vorbis-stereo.ogg", {}, 0},
        {"vorbis-stereo.ogg", {1, 'x', 'x', 'x', 'x', 'x', 'x', 0, 0, 0, 0, 0}, 1},
        {"vorbis-stereo.ogg", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto s = test::stream(c.fixture);
        const test::PacketList first(s.packets.begin(), s.packets.begin() + 3);
        const test::PacketList rest(s.packets.begin() + 3, s.packets.end());
        auto decoder = chain::new_audio_decoder(s.track);
        ASSERT_TRUE(decoder);
        const auto out = test::decode_all(**decoder, joined({first, {c.packet}, rest}));
        EXPECT_EQ(out.errors.size(), c.errors);
        EXPECT_EQ(out.samples, decode_fresh(s.track, s.packets));
    }
}

}  // namespace
}  // namespace slx

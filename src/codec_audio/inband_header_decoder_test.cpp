/*
 * Tests the in-band header handling of decoders made by chain::new_audio_decoder for Opus, FLAC
 * and Vorbis tracks. Each test sends a header packet, or a set of them, between or after a
 * fixture's packets and compares the output with a fresh decoder's. The cases cover Opus pre-skip
 * trimming and its reset, the refusal of headers that cannot make a decoder, switching to another
 * link's parameters, and the lacing in vorbis_extradata.
 */
#include "codec_audio/inband_header_decoder.hpp"

#include <gtest/gtest.h>

#include "codec_audio/chain.hpp"
#include "testing/audio_fixtures.hpp"

namespace slx {
namespace {

std::unique_ptr<AudioDecoder> wrapper_for(const TrackInfo& track) {
    auto decoder = chain::new_audio_decoder(track);
    EXPECT_TRUE(decoder) << decoder.error().to_string();
    // On failure the expectation records the error text and nullptr is returned.
    return decoder ? std::move(*decoder) : nullptr;
}

// Every chunk that the packets give, the header packet's errors aside.
std::vector<AudioChunk> chunks_after(AudioDecoder& decoder, const Packet& header, const test::PacketList& packets) {
    // Only chunks are returned; errors from the packets after the header are not checked here.
    EXPECT_TRUE(decoder.decode(header));
    return test::decode_all(decoder, packets).chunks;
}

// The stream's OpusHead again, as the reader sends it for a new link, with
// the link's pre-skip in `duration`.
TEST(InbandHeaderDecoder, OpusHeaderDropsThePreSkip) {
    const auto s = test::stream("opus-stereo.opus");
    const auto plain = test::decode_all(*wrapper_for(s.track), s.packets).chunks;
    // Every case below relies on plain chunks of 960 frames, which is 20 ms at 48 kHz.
    ASSERT_EQ(plain[0].frames(), 960u);
    // Each duration becomes duration·48/1000 frames. 6500 gives 312 frames and a 6500 µs shift.
    // 25000 gives 1200 frames, the whole first chunk plus 240 frames of the second, shifted
    // 240·1e6/48000 = 5000 µs. 20000 is exactly one chunk. 0 and negative values drop nothing.
    const struct {
        int64_t duration;
        size_t whole_chunks_dropped;
        size_t frames_dropped;
        int64_t pts_shift;
    } cases[] = {
        {6500, 0, 312, 6500},   // 312 frames
        {25000, 1, 240, 5000},  // 1200 frames: one whole chunk and 240 of the next
        {20000, 1, 0, 0},       // exactly one chunk
        {0, 0, 0, 0},           // none
        {-5000, 0, 0, 0},       // none either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        auto decoder = wrapper_for(s.track);
        const auto chunks =
            chunks_after(*decoder, Packet{.data = s.track.extradata, .duration = c.duration}, s.packets);
        ASSERT_EQ(chunks.size(), plain.size() - c.whole_chunks_dropped);
        const AudioChunk& first = chunks[0];
        const AudioChunk& original = plain[c.whole_chunks_dropped];
        EXPECT_EQ(first.frames(), original.frames() - c.frames_dropped);
        EXPECT_EQ(first.pts, original.pts + c.pts_shift);
        EXPECT_TRUE(std::equal(first.samples.begin(), first.samples.end(),
                               original.samples.begin() + ptrdiff_t(c.frames_dropped * 2)));
        // Trimming ends inside the first returned chunk, so the next one is untouched.
        EXPECT_EQ(chunks[1].samples, plain[c.whole_chunks_dropped + 1].samples);
    }
}

TEST(InbandHeaderDecoder, ResetForgetsThePreSkip) {
    const auto s = test::stream("opus-stereo.opus");
    auto decoder = wrapper_for(s.track);
    // Sets a 312-frame pre-skip that reset must clear.
    ASSERT_TRUE(decoder->decode(Packet{.data = s.track.extradata, .duration = 6500}));
    decoder->reset();
    EXPECT_EQ(test::decode_all(*decoder, s.packets).chunks[0].frames(), 960u);
}

// A header set that cannot make a decoder is refused; the previous decoder
// carries on with the old parameters.
TEST(InbandHeaderDecoder, KeepsTheOldDecoderWhenHeadersFail) {
    const auto opus = test::stream("opus-stereo.opus");
    auto three_channels = opus.track.extradata;
    // Byte 9 is the OpusHead channel count; with 3 channels the rebuild fails as Unsupported.
    three_channels[9] = 3;
    const auto vorbis = test::stream("vorbis-stereo.ogg");
    auto short_identification = vorbis.headers;
    // At 29 bytes the header is one short of the identification minimum.
    short_identification[0].resize(29);
    const struct {
        const char* name;
        test::AudioStream stream;
        test::PacketList headers;
        std::string error;
    } cases[] = {
        {"opus, 3 channels", opus, {three_channels}, "unsupported: Opus multistream / more than 2 channels"},
        {"vorbis, short identification", vorbis, short_identification,
         "invalid data: short Vorbis identification header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& packets = c.stream.packets;
        const test::PacketList first(packets.begin(), packets.begin() + 3);
        const test::PacketList rest(packets.begin() + 3, packets.end());
        auto decoder = wrapper_for(c.stream.track);
        auto out = test::decode_all(*decoder, first);
        // Vorbis headers are checked only when the setup header arrives, so every header but the
        // last is accepted and the last one returns the error.
        for (size_t i = 0; i < c.headers.size(); ++i) {
            const auto answer = decoder->decode(Packet{.data = c.headers[i]});
            if (i + 1 < c.headers.size()) {
                EXPECT_TRUE(answer);
            } else {
                ASSERT_FALSE(answer);
                EXPECT_EQ(answer.error().to_string(), c.error);
            }
        }
        const auto later = test::decode_all(*decoder, rest);
        out.samples.insert(out.samples.end(), later.samples.begin(), later.samples.end());
        // The output from before and after the refused headers, joined, must equal one
        // uninterrupted decode, which shows the old decoder's state survived.
        EXPECT_EQ(out.samples, test::decode_all(*wrapper_for(c.stream.track), packets).samples);
    }
}

// The next link of a chained stream, announced by its headers: from there on
// the output is what a decoder made for that link gives, at its rate and
// channel count.
TEST(InbandHeaderDecoder, SwitchesToTheNextLink) {
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"flac-stereo.oga", "flac-24bit-5.1.oga"},
        {"flac-24bit-5.1.oga", "flac-stereo.oga"},
        {"vorbis-stereo.ogg", "vorbis-stereo.ogg"},
        {"opus-stereo.opus", "opus-stereo.opus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        const auto first = test::stream(c.first);
        const auto second = test::stream(c.second);
        auto decoder = wrapper_for(first.track);
        test::decode_all(*decoder, first.packets);
        // Vorbis sends every header, Opus and FLAC the first one only.
        const size_t sent = second.track.codec == "vorbis" ? second.headers.size() : 1;
        for (size_t i = 0; i < sent; ++i) ASSERT_TRUE(decoder->decode(Packet{.data = second.headers[i]}));
        const auto out = test::decode_all(*decoder, second.packets);
        const auto expected = test::decode_all(*wrapper_for(second.track), second.packets);
        EXPECT_EQ(out.samples, expected.samples);
        ASSERT_FALSE(out.chunks.empty());
        // The first chunk after the switch carries the new link's rate and channels, which differ
        // from the old link's in the FLAC cases.
        EXPECT_EQ(out.chunks[0].sample_rate, second.track.audio->sample_rate);
        EXPECT_EQ(out.chunks[0].channels, second.track.audio->channels);
    }
}

// The third header is never laced. A length of 255 needs a trailing 0 to end it, 510 needs two
// 255s and a 0, and 300 becomes 255, 45.
TEST(VorbisExtradata, LacesTheFirstTwoLengths) {
    const struct {
        size_t first;
        size_t second;
        std::vector<uint8_t> lacing;
    } cases[] = {
        {30, 300, {30, 255, 45}},
        {255, 0, {255, 0, 0}},
        {510, 1, {255, 255, 0, 1}},
    };
    for (const auto& c : cases) {
        const std::vector<std::vector<uint8_t>> headers = {
            std::vector<uint8_t>(c.first, 1), std::vector<uint8_t>(c.second, 3), {5, 5}};
        const auto out = chain::vorbis_extradata(headers);
        // Expected output is byte 2, then the lacing, then every header's bytes in order.
        std::vector<uint8_t> expected = {2};
        expected.insert(expected.end(), c.lacing.begin(), c.lacing.end());
        for (const auto& h : headers) expected.insert(expected.end(), h.begin(), h.end());
        EXPECT_EQ(out, expected) << c.first << " " << c.second;
    }
}

}  // namespace
}  // namespace slx

/*
 * Checks the PcmDecoder's conversion bit for bit for every format, the dropping of partial frames,
 * the queue order and reset, and pcm_format's name lookup.
 */
#include "codec_audio/pcm_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace slx {
namespace {

// Copies the value's bytes in host order, which is also the order sample::load reads them back in.
std::vector<uint8_t> le_bytes(const auto& value) {
    std::vector<uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// Decodes one packet at 8000 Hz and returns the first queued chunk's samples, or an empty vector
// when no chunk was queued.
std::vector<float> decode_one(PcmFormat format, uint16_t channels, std::vector<uint8_t> data) {
    PcmDecoder decoder(8000, channels, format);
    EXPECT_TRUE(decoder.decode(Packet{.data = std::move(data)}));
    auto chunk = decoder.next_chunk().value();
    return chunk ? chunk->samples : std::vector<float>{};
}

TEST(PcmDecoder, ConvertsEachFormat) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Each expected value is worked from the loader's scale: U8 0xFF gives (255 - 128) * 2^-7 =
    // 0.9921875, and S16 0x7FFF gives 1 - 2^-15.
    const struct {
        PcmFormat format;
        std::vector<uint8_t> bytes;
        float expected;
    } cases[] = {
        {PcmFormat::U8, {0x80}, 0.0f},
        {PcmFormat::U8, {0x00}, -1.0f},
        {PcmFormat::U8, {0xFF}, 0.9921875f},
        {PcmFormat::S16, {0x00, 0x80}, -1.0f},
        {PcmFormat::S16, {0xFF, 0x7F}, 1.0f - 0x1p-15f},
        {PcmFormat::S16, {0x01, 0x00}, 0x1p-15f},
        {PcmFormat::S24, {0x00, 0x00, 0x80}, -1.0f},
        {PcmFormat::S24, {0xFF, 0xFF, 0x7F}, 1.0f - 0x1p-23f},
        {PcmFormat::S24, {0xFF, 0xFF, 0xFF}, -0x1p-23f},
        {PcmFormat::S32, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {PcmFormat::S32, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f},  // 1 - 2^-31 rounds to 1 in single precision
        {PcmFormat::S32, {0x01, 0x00, 0x00, 0x00}, 0x1p-31f},
        {PcmFormat::F32, le_bytes(0.25f), 0.25f},
        {PcmFormat::F32, le_bytes(-3.5f), -3.5f},  // not clamped
        {PcmFormat::F64, le_bytes(0.1), 0.1f},
        {PcmFormat::F64, le_bytes(-2.0), -2.0f},
        // One NaN or infinity would poison the loudness meter and the limiter
        // for the rest of the item: they become silence.
        {PcmFormat::F32, le_bytes(std::numeric_limits<float>::quiet_NaN()), 0.0f},
        {PcmFormat::F32, le_bytes(std::numeric_limits<float>::infinity()), 0.0f},
        {PcmFormat::F32, le_bytes(-std::numeric_limits<float>::infinity()), 0.0f},
        {PcmFormat::F64, le_bytes(nan), 0.0f},
        {PcmFormat::F64, le_bytes(-inf), 0.0f},
        {PcmFormat::F64, le_bytes(1e300), 0.0f},  // beyond the float range: infinite once rounded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " value " << c.expected);
        const auto samples = decode_one(c.format, 1, c.bytes);
        ASSERT_EQ(samples.size(), 1u);
        // Compares bit patterns, so an expected 0.0f also rules out -0.0f and leaves no NaN.
        EXPECT_EQ(std::bit_cast<uint32_t>(samples[0]), std::bit_cast<uint32_t>(c.expected));
    }
}

TEST(PcmDecoder, DecodesWholeFramesOnly) {
    const struct {
        size_t bytes;
        size_t samples;
    } cases[] = {{7, 2}, {8, 4}, {3, 0}, {0, 0}};
    for (const auto& c : cases) {
        PcmDecoder decoder(44100, 2, PcmFormat::S16);
        ASSERT_TRUE(decoder.decode(Packet{.data = std::vector<uint8_t>(c.bytes, 0x11), .pts = 1234}));
        auto chunk = decoder.next_chunk().value();
        if (c.samples == 0) {
            // A packet shorter than a frame leaves no chunk, not an empty one.
            EXPECT_EQ(chunk, std::nullopt) << c.bytes;
            continue;
        }
        ASSERT_TRUE(chunk) << c.bytes;
        EXPECT_EQ(chunk->samples.size(), c.samples);
        EXPECT_EQ(chunk->sample_rate, 44100u);
        EXPECT_EQ(chunk->channels, 2);
        EXPECT_EQ(chunk->pts, 1234);
    }
}

TEST(PcmDecoder, QueuesInOrderUntilReset) {
    PcmDecoder decoder(8000, 1, PcmFormat::U8);
    EXPECT_EQ(decoder.next_chunk().value(), std::nullopt);
    ASSERT_TRUE(decoder.decode(Packet{.data = {0x80}, .pts = 1}));
    ASSERT_TRUE(decoder.decode(Packet{.data = {0x00}, .pts = 2}));
    // Chunks come out first in, first out: pts 1 before pts 2.
    EXPECT_EQ(decoder.next_chunk().value()->pts, 1);
    // The chunk with pts 2 is still queued here, and reset drops it.
    decoder.reset();
    EXPECT_EQ(decoder.next_chunk().value(), std::nullopt);
    ASSERT_TRUE(decoder.decode(Packet{.data = {0x00}, .pts = 3}));
    // Decoding goes on after reset, and 0x00 in U8 is -1.
    EXPECT_EQ(decoder.next_chunk().value()->samples, std::vector<float>{-1.0f});
}

TEST(PcmFormat, KnowsTheSixNames) {
    EXPECT_EQ(pcm_format("pcm_u8"), PcmFormat::U8);
    EXPECT_EQ(pcm_format("pcm_s16le"), PcmFormat::S16);
    EXPECT_EQ(pcm_format("pcm_s24le"), PcmFormat::S24);
    EXPECT_EQ(pcm_format("pcm_s32le"), PcmFormat::S32);
    EXPECT_EQ(pcm_format("pcm_f32le"), PcmFormat::F32);
    EXPECT_EQ(pcm_format("pcm_f64le"), PcmFormat::F64);
    // Big-endian layouts are not known, and a bare prefix does not match either.
    EXPECT_EQ(pcm_format("pcm_s16be"), std::nullopt);
    EXPECT_EQ(pcm_format("pcm_"), std::nullopt);
}

}  // namespace
}  // namespace slx

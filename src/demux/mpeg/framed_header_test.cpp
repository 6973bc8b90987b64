/*
 * Checks the MPEG and ADTS header decoders on hand-built headers. It covers the frame lengths,
 * sample counts, rates and bitrates they accept, their refusal of reserved or short input, and
 * which fields the stream key keeps.
 */
#include "demux/mpeg/framed_header.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace slx {
namespace {

// The MPEG-2.5 case traces as version bits 00 and layer bits 01 (layer III), with bitrate index 1
// (8 kbit/s) and rate index 2 (32000 / 4 = 8000). That gives 72 * 8000 / 8000 = 72 bytes and 576
// samples.
TEST(MpegHeader, LengthsSamplesAndRates) {
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        uint64_t len;
        uint32_t samples;
        uint32_t rate;
        uint32_t bitrate;
    } cases[] = {
        {"MPEG-1 layer III 128k 44.1k", {0xFF, 0xFB, 0x90, 0x64}, 417, 1152, 44100, 128000},
        {"same with padding", {0xFF, 0xFB, 0x92, 0x64}, 418, 1152, 44100, 128000},
        {"MPEG-2 layer III 64k 22.05k", {0xFF, 0xF3, 0x80, 0x64}, 208, 576, 22050, 64000},
        {"MPEG-1 layer I 448k 32k", {0xFF, 0xFF, 0xE8, 0x00}, 672, 384, 32000, 448000},
        {"MPEG-1 layer II 192k 48k", {0xFF, 0xFD, 0xA4, 0x00}, 576, 1152, 48000, 192000},
        {"MPEG-2 layer II 32k 24k", {0xFF, 0xF5, 0x44, 0xC0}, 192, 1152, 24000, 32000},
        {"MPEG-2.5 layer III 8k 8k", {0xFF, 0xE3, 0x18, 0xC4}, 72, 576, 8000, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = framed::parse_mpeg_header(c.header);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->len, c.len);
        EXPECT_EQ(info->samples, c.samples);
        EXPECT_EQ(info->strip, 0u);
        EXPECT_EQ(framed::mpeg_sample_rate(c.header), c.rate);
        EXPECT_EQ(framed::mpeg_bitrate(c.header), c.bitrate);
    }
}

TEST(MpegHeader, RefusesReservedAndFreeFormat) {
    const struct {
        const char* name;
        std::vector<uint8_t> header;
    } cases[] = {
        {"free format", {0xFF, 0xFB, 0x00, 0x64}},   {"bitrate index 15", {0xFF, 0xFB, 0xF0, 0x64}},
        {"rate index 3", {0xFF, 0xFB, 0x9C, 0x64}},  {"version bits 01", {0xFF, 0xEB, 0x90, 0x64}},
        {"layer bits 00", {0xFF, 0xF9, 0x90, 0x64}}, {"10 sync bits", {0xFF, 0xDB, 0x90, 0x64}},
        {"three bytes", {0xFF, 0xFB, 0x90}},
    };
    // Each case fails the sync, a reserved value or the length check, so none may yield a
    // FrameInfo.
    for (const auto& c : cases) EXPECT_FALSE(framed::parse_mpeg_header(c.header)) << c.name;
}

TEST(MpegHeader, KeyHoldsWhatMustNotChange) {
    const auto key = [](std::vector<uint8_t> h) { return framed::parse_mpeg_header(h)->key; };
    // The reference key is MPEG-1 layer III at 44.1 kHz, not single channel.
    const uint32_t stereo = key({0xFF, 0xFB, 0x90, 0x64});
    // Bitrate, padding and the CRC bit may change from frame to frame.
    EXPECT_EQ(key({0xFF, 0xFA, 0xB2, 0x44}), stereo);
    EXPECT_NE(key({0xFF, 0xFB, 0x94, 0x64}), stereo);  // 48 kHz
    EXPECT_NE(key({0xFF, 0xFB, 0x90, 0xC4}), stereo);  // single channel
    EXPECT_NE(key({0xFF, 0xF3, 0x90, 0x64}), stereo);  // MPEG-2
    EXPECT_NE(key({0xFF, 0xFD, 0x90, 0x64}), stereo);  // layer II
}

// lc traces to profile 1, rate index 4, channel config 2 and length 300. Protection is absent, so
// the header is 7 bytes, and the low bits of 0xFC are 0, meaning one block. The MPEG-4 id bit is
// 0, so the key has no bit 12.
TEST(AdtsHeader, Fields) {
    // AAC LC, 44.1 kHz, 2 channels, 300 bytes, no CRC, one raw block.
    const std::vector<uint8_t> lc{0xFF, 0xF1, 0x50, 0x80, 0x25, 0x9F, 0xFC};
    const auto info = framed::parse_adts_header(lc);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->len, 300u);
    EXPECT_EQ(info->strip, 7u);
    EXPECT_EQ(info->samples, 1024u);
    EXPECT_EQ(info->key, 1u | (4u << 2) | (2u << 8));

    auto crc = lc;
    crc[1] = 0xF8;  // MPEG-4 bit clear, protection present
    crc[6] = 0xFD;  // two raw blocks
    const auto with_crc = framed::parse_adts_header(crc);
    ASSERT_TRUE(with_crc);
    EXPECT_EQ(with_crc->strip, 9u);
    EXPECT_EQ(with_crc->samples, 2048u);
    // The cleared id bit sets bit 12 of the key, so the two keys differ.
    EXPECT_NE(with_crc->key, info->key);

    const struct {
        const char* name;
        size_t index;
        uint8_t value;
    } broken[] = {
        {"layer bits", 1, 0xF3},
        {"rate index 13", 2, 0x74},
        {"no channel config", 3, 0x00},
        {"length 7", 4, 0x00},
    };
    // Each case changes one byte of lc. The layer bits fail the 0xF0 mask, 0x74 gives rate index
    // 13, and 0x00 clears the channel config. The length case needs byte 5 as well.
    for (const auto& b : broken) {
        auto h = lc;
        h[b.index] = b.value;
        if (b.index == 4) h[5] = 0xE0;  // 13-bit length 7: the header alone
        EXPECT_FALSE(framed::parse_adts_header(h)) << b.name;
    }
    // Six bytes are one short of the 7-byte ADTS header.
    EXPECT_FALSE(framed::parse_adts_header(std::span(lc).first(6)));
}

}  // namespace
}  // namespace slx

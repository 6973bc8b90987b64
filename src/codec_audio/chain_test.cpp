/*
 * Checks that new_audio_decoder refuses each malformed or unknown track with the exact kind and
 * text of its error, and that it accepts the shapes it can decode. Small helpers build the tracks:
 * a TrackInfo from its codec, extradata, parameters and kind, an OpusHead of any length, and a
 * dOps payload. The FLAC cases start from a real fixture's extradata and change single bytes.
 */
#include "codec_audio/chain.hpp"

#include <gtest/gtest.h>

#include "testing/audio_fixtures.hpp"

namespace slx {
namespace {

// The bytes past "OpusHead" start as zero. Byte 8 is set to 1, byte 9 to the channel count and
// byte 18 to the mapping family, each only when the size reaches it, so a short head stays short.
std::vector<uint8_t> opus_head(uint8_t channels, uint8_t family, size_t size = 19) {
    std::vector<uint8_t> head = test::bytes("OpusHead");
    head.resize(size);
    if (size > 9) head[8] = 1, head[9] = channels;
    if (size > 18) head[18] = family;
    return head;
}

// Eleven bytes, with the channel count second and the mapping family last; the row that leaves out
// the last byte makes the 10-byte case.
std::vector<uint8_t> dops(uint8_t channels, uint8_t family) {
    return {0, channels, 1, 56, 0, 0, 0xBB, 0x80, 0, 0, family};
}

TrackInfo track(std::string codec, std::vector<uint8_t> extradata = {}, std::optional<AudioParams> audio = {},
                TrackKind kind = TrackKind::Audio) {
    TrackInfo t;
    t.codec = std::move(codec);
    t.extradata = std::move(extradata);
    t.audio = audio;
    t.kind = kind;
    return t;
}

TEST(NewAudioDecoder, RefusesWithTheReason) {
    const auto flac = test::stream("flac-stereo.oga").track.extradata;
    auto flac_comment_first = flac;
    // Byte 4 is the first block's header; 0x04 & 0x7F is 4, not 0, so the STREAMINFO check refuses
    // it.
    flac_comment_first[4] = 0x04;
    const AudioParams stereo{44100, 2};
    // The 41-byte row is one short of the 8 + 34 bytes the STREAMINFO check needs.
    const struct {
        const char* name;
        TrackInfo track;
        std::string error;
    } cases[] = {
        {"video track", track("aac", {}, stereo, TrackKind::Video), "invalid data: not an audio stream"},
        {"pcm without parameters", track("pcm_s16le"), "invalid data: PCM stream without audio parameters"},
        {"pcm with 9 channels", track("pcm_s16le", {}, AudioParams{48000, 9}), "unsupported: PCM with 9 channels"},
        {"pcm with 0 channels", track("pcm_s16le", {}, AudioParams{48000, 0}), "unsupported: PCM with 0 channels"},
        {"pcm at rate 0", track("pcm_s16le", {}, AudioParams{0, 2}), "unsupported: PCM with 2 channels"},
        {"big-endian pcm", track("pcm_s16be", {}, stereo), "unsupported: audio codec `pcm_s16be`"},
        {"big-endian pcm without parameters", track("pcm_s16be"), "invalid data: PCM stream without audio parameters"},
        {"unknown codec", track("alac", {}, stereo), "unsupported: audio codec `alac`"},
        {"empty codec", track("", {}, stereo), "unsupported: audio codec ``"},
        {"flac extradata of 41 bytes", track("flac", {flac.begin(), flac.begin() + 41}, stereo),
         "invalid data: FLAC stream without STREAMINFO"},
        {"flac comment block first", track("flac", flac_comment_first, stereo),
         "invalid data: FLAC stream without STREAMINFO"},
        {"flac without extradata", track("flac", {}, stereo), "invalid data: FLAC stream without STREAMINFO"},
        {"opus without extradata", track("opus"), "invalid data: bad Opus header"},
        {"OpusHead of 18 bytes", track("opus", opus_head(2, 0, 18)), "invalid data: bad Opus header"},
        {"dOps of 10 bytes", track("opus", {0, 2, 1, 56, 0, 0, 0xBB, 0x80, 0, 0}), "invalid data: bad Opus header"},
        {"dOps mapping family 1", track("opus", dops(2, 1)), "unsupported: Opus multistream / more than 2 channels"},
        {"OpusHead 3 channels", track("opus", opus_head(3, 0)), "unsupported: Opus multistream / more than 2 channels"},
        {"OpusHead 0 channels", track("opus", opus_head(0, 0)), "unsupported: Opus multistream / more than 2 channels"},
        {"vorbis without headers", track("vorbis", {}, stereo),
         "invalid data: decoder: Invalid data found when processing input"},
        {"aac object type the library lacks", track("aac", {0x30, 0x10}, stereo),
         "unsupported: decoder: Function not implemented"},
    };
    for (const auto& c : cases) {
        const auto decoder = chain::new_audio_decoder(c.track);
        // ASSERT ends the test at the first accepted row, so error() is never read from a decoder
        // that holds a value.
        ASSERT_FALSE(decoder) << c.name;
        EXPECT_EQ(decoder.error().to_string(), c.error) << c.name;
    }
}

// The rows without parameters pass for AAC and MPEG audio because new_general_decoder copies a
// track's rate and channels only when the track has them.
TEST(NewAudioDecoder, AcceptsWhatItCanDecode) {
    auto flac_dfla = test::stream("flac-stereo.oga").track.extradata;
    // new_general_decoder skips the first 8 bytes without reading bytes 0 to 3, so zeroing them
    // still leaves STREAMINFO at offset 8.
    std::fill_n(flac_dfla.begin(), 4, 0);  // the version and flags of an MP4 dfLa box
    const struct {
        const char* name;
        TrackInfo track;
    } cases[] = {
        {"pcm with 8 channels", track("pcm_f32le", {}, AudioParams{96000, 8})},
        {"aac without config", track("aac")},
        {"mp3 without parameters", track("mp3")},
        {"mp1 with parameters", track("mp1", {}, AudioParams{48000, 1})},
        {"mp2 with 6 channels", track("mp2", {}, AudioParams{48000, 6})},
        {"flac with the dfLa prefix", track("flac", flac_dfla)},
        {"OpusHead mono", track("opus", opus_head(1, 0))},
        {"dOps stereo", track("opus", dops(2, 0))},
        {"vorbis", test::stream("vorbis-stereo.ogg").track},
    };
    for (const auto& c : cases) {
        const auto decoder = chain::new_audio_decoder(c.track);
        // gtest evaluates the streamed message only on failure, so error() is read only when no
        // decoder came back.
        EXPECT_TRUE(decoder) << c.name << ": " << decoder.error().to_string();
    }
}

}  // namespace
}  // namespace slx

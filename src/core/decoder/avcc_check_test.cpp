/*
 * Checks check_avcc_bit_depth against hand-built avcC records. High-profile records whose
 * extension declares luma deeper than 8 bits are refused with the exact Unsupported message; other
 * profiles, other codecs and records cut too short all pass.
 */
#include "core/decoder/avcc_check.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

// An avcC record with one SPS and one PPS, and the High-profile extension
// when ext is true.
std::vector<uint8_t> avcc(uint8_t profile, uint8_t luma_depth_minus8, bool ext) {
    // The 0xE1 count byte masked with 0x1F gives one SPS, 4 bytes long after its 16-bit length.
    // One 2-byte PPS follows, so the extension starts at byte 17.
    std::vector<uint8_t> r = {1, profile, 0, 40, 0xFF, 0xE1, 0, 4, 0x67, profile, 0, 40, 1, 0, 2, 0x68, 0xCE};
    if (ext) {
        // The checker skips the first extension byte and tests the low 3 bits of the second, so
        // 0xF8 | 2 leaves 2 and is refused.
        r.insert(r.end(), {0xFD, static_cast<uint8_t>(0xF8 | luma_depth_minus8), 0xF8, 0});
    }
    return r;
}

TrackInfo track(std::string codec, std::vector<uint8_t> extradata) {
    TrackInfo t;
    t.codec = std::move(codec);
    t.extradata = std::move(extradata);
    t.kind = TrackKind::Video;
    return t;
}

TEST(CheckAvccBitDepth, RefusesDeepLumaInHighProfiles) {
    struct Case {
        const char* what;
        TrackInfo track;
        bool refused;
    };
    auto cut_in_sps = avcc(100, 2, true);
    // Nine bytes end inside the 4-byte SPS, so the skip fails and the record passes.
    cut_in_sps.resize(9);
    const Case cases[] = {
        {"High, 10-bit luma", track("h264", avcc(100, 2, true)), true},
        {"High 4:4:4, 9-bit luma", track("h264", avcc(244, 1, true)), true},
        {"High, 8-bit", track("h264", avcc(100, 0, true)), false},
        {"High, 10-bit, cut before its extension", track("h264", avcc(100, 2, false)), false},
        {"High, cut inside the SPS", track("h264", cut_in_sps), false},
        {"Main is never examined", track("h264", avcc(77, 2, true)), false},
        {"another codec", track("hevc", avcc(100, 2, true)), false},
        {"shorter than 7 bytes", track("h264", {1, 100, 0, 40, 0xFF, 0xE1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = decoder::check_avcc_bit_depth(c.track);
        EXPECT_EQ(!result, c.refused);
        if (!result) {
            EXPECT_EQ(result.error(), MediaError::unsupported("bit depth above 8 or lossless coding"));
        }
    }
}

}  // namespace
}  // namespace slx

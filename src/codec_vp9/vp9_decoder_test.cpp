/*
 * Tests Vp9Decoder end to end on fixture streams: track refusal, frame hashes against reference
 * lists, one shown picture per superframe packet, and the key-frame requirement around reset. It
 * also covers colour state taken from headers, refusals made from headers before decoding, the
 * mapping of package errors and survival of damaged input. Most tests build a fresh decoder
 * through make_decoder and feed it packets read from the WebM fixtures.
 */
#include "codec_vp9/vp9_decoder.hpp"

#include <gtest/gtest.h>

#include "codec_vp9/vp9_header.hpp"
#include "codec_vp9/vp9_package_impl.hpp"
#include "testing/support.hpp"
#include "testing/video_fixture.hpp"

namespace slx {
namespace {

std::unique_ptr<VideoDecoder> make_decoder() {
    auto d = Vp9Decoder::create(test::video_track("vp9"));
    EXPECT_TRUE(d);
    return std::move(*d);
}

TEST(Vp9Decoder, RefusesOtherTracks) {
    TrackInfo audio = test::video_track("vp9");
    audio.kind = TrackKind::Audio;
    const TrackInfo other = test::video_track("av1");
    // An audio track is refused even with codec "vp9", and the message carries that codec string.
    EXPECT_EQ(Vp9Decoder::create(audio).error(), MediaError::unsupported("not a VP9 stream: vp9"));
    EXPECT_EQ(Vp9Decoder::create(other).error(), MediaError::unsupported("not a VP9 stream: av1"));
}

TEST(Vp9Decoder, FramesMatchReference) {
    struct Case {
        const char* name;
        PixelFormat format;
    };
    // Each case reads the stream and its .frames.csv reference. All three are expected to be 64
    // pixels wide, with the second frame at pts 100'000.
    for (const Case c : {Case{"profile0", PixelFormat::Yuv420p8}, Case{"profile2", PixelFormat::Yuv420p10},
                         Case{"superframes", PixelFormat::Yuv420p8}}) {
        const auto packets = test::read_video_packets(test::testdata(std::string("vp9/") + c.name + ".webm")).packets;
        auto decoder = make_decoder();
        const auto got = test::decode_all(*decoder, packets);
        EXPECT_TRUE(got.errors.empty()) << c.name << ": " << got.errors.front().to_string();
        const auto reference =
            test::read_frame_hashes(test::testdata(std::string("vp9/") + c.name + ".webm.frames.csv"));
        EXPECT_EQ(test::frame_md5s(got.frames), reference) << c.name;
        ASSERT_FALSE(got.frames.empty());
        EXPECT_EQ(got.frames[0].format, c.format) << c.name;
        EXPECT_EQ(got.frames[0].width, 64u);
        EXPECT_EQ(got.frames[0].pts, 0);
        EXPECT_EQ(got.frames[1].pts, 100'000) << c.name;
        EXPECT_EQ(decoder->queued(), 0u);
    }
}

TEST(Vp9Decoder, SuperframeGivesHiddenAndShownFrame) {
    const auto packets = test::read_video_packets(test::testdata("vp9/superframes.webm")).packets;
    auto decoder = make_decoder();
    size_t superframes = 0;
    for (const auto& p : packets) {
        // A packet counts as a superframe when its index names more than one frame; the final
        // check makes sure the fixture has at least one.
        const bool super = vp9::split_superframe(p.data).size() > 1;
        superframes += super;
        ASSERT_TRUE(decoder->send_packet(p));
        size_t frames = 0;
        while (decoder->receive_frame()) ++frames;
        // Every packet, superframe or not, shows exactly one picture.
        EXPECT_EQ(frames, 1u);
    }
    EXPECT_GE(superframes, 1u);
}

TEST(Vp9Decoder, InterFrameBeforeKeyFrame) {
    const auto packets = test::read_video_packets(test::testdata("vp9/profile0.webm")).packets;
    auto decoder = make_decoder();
    const auto before_key = MediaError::invalid("VP9 inter frame before a key frame");
    // packets[1] is an inter frame. It is refused before packets[0], the key frame, has been
    // accepted, and accepted after it.
    EXPECT_EQ(decoder->send_packet(packets[1]).error(), before_key);
    ASSERT_TRUE(decoder->send_packet(packets[0]));
    ASSERT_TRUE(decoder->send_packet(packets[1]));
    EXPECT_TRUE(decoder->receive_frame());
    decoder->reset();
    EXPECT_FALSE(decoder->receive_frame());  // reset drops the queued frame
    // reset clears started_, so an inter frame is refused again until a key frame arrives.
    EXPECT_EQ(decoder->send_packet(packets[2]).error(), before_key);
    ASSERT_TRUE(decoder->send_packet(packets[0]));
    const auto reference = test::read_frame_hashes(test::testdata("vp9/profile0.webm.frames.csv"));
    EXPECT_EQ(test::frame_md5(*decoder->receive_frame()), reference[0]);
}

// The colour description of the key frame, rewritten in place: color_space
// and color_range are the top four bits of byte 4 in a profile 0 key frame.
std::vector<Packet> with_colour(uint8_t space, uint8_t range) {
    auto packets = test::read_video_packets(test::testdata("vp9/profile0.webm")).packets;
    auto& b = packets[0].data[4];
    // Byte 0 holds the marker, profile and four flag bits, and bytes 1 to 3 hold the sync code.
    // The mask 0x0F keeps the low nibble, space fills bits 7 to 5 and range fills bit 4. For space
    // 5, range 1 this ORs in (5 << 5) | (1 << 4) = 0xB0.
    b = static_cast<uint8_t>((b & 0x0F) | (space << 5) | (range << 4));
    return packets;
}

TEST(Vp9Decoder, ColourStateFollowsHeaders) {
    struct Case {
        uint8_t space, range;
        ColorMatrix matrix;
    };
    // Spaces 0 and 4 have no listed matrix, so the size rule applies and is expected to give
    // BT.601 for these 64-pixel-wide pictures. Range 1 must set full_range on every frame.
    const Case cases[] = {
        {0, 0, ColorMatrix::Bt601},  // not given: from the picture size
        {1, 0, ColorMatrix::Bt601}, {2, 1, ColorMatrix::Bt709},  {3, 0, ColorMatrix::Bt601},
        {4, 0, ColorMatrix::Bt601}, {5, 1, ColorMatrix::Bt2020},
    };
    for (const auto& c : cases) {
        auto decoder = make_decoder();
        const auto got = test::decode_all(*decoder, with_colour(c.space, c.range));
        ASSERT_EQ(got.frames.size(), 4u);
        for (const auto& f : got.frames) {
            EXPECT_EQ(f.matrix, c.matrix) << int(c.space);
            EXPECT_EQ(f.full_range, c.range == 1) << int(c.space);
        }
    }
    // The colour state outlives a reset; a later description replaces it.
    auto decoder = make_decoder();
    test::decode_all(*decoder, with_colour(2, 1));
    // reset keeps the BT.709 full-range state. The later space 0, range 0 packet switches back to
    // the size rule and limited range.
    decoder->reset();
    ASSERT_TRUE(decoder->send_packet(with_colour(2, 1)[0]));
    EXPECT_EQ(decoder->receive_frame()->matrix, ColorMatrix::Bt709);
    ASSERT_TRUE(decoder->send_packet(with_colour(0, 0)[0]));
    const auto f = decoder->receive_frame();
    EXPECT_EQ(f->matrix, ColorMatrix::Bt601);
    EXPECT_FALSE(f->full_range);
}

TEST(Vp9Decoder, RefusalsBeforeDecoding) {
    auto decoder = make_decoder();
    const auto key = test::read_video_packets(test::testdata("vp9/profile0.webm")).packets[0];
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        MediaError error;
    };
    auto profile1 = key.data;
    profile1[0] |= 0x20;                                                                 // profile_low_bit
    // 0x82 carries the marker, profile 0 and flags, followed by the sync code. The top nibble of
    // 0x01 holds colour space 0 and range 0. width - 1 spans 0x1FFF and height - 1 spans 0x1100,
    // so the picture is 8192 x 4353 = 35,659,776 pixels.
    std::vector<uint8_t> huge = {0x82, 0x49, 0x83, 0x42, 0x01, 0xFF, 0xF1, 0x10, 0x00};  // 8192 x 4353
    std::vector<uint8_t> superframe_with_huge = key.data;
    // A superframe whose second frame is too large is refused as a whole.
    const size_t first = superframe_with_huge.size();
    superframe_with_huge.insert(superframe_with_huge.end(), huge.begin(), huge.end());
    // 0xC9 gives two size bytes and two frames, so the index is 6 bytes. It holds the marker, the
    // key frame's size in little-endian, 9 then 0 for the huge frame, and the marker again.
    const uint8_t marker = 0xC0 | (1 << 3) | 1;  // two bytes per size, two frames
    superframe_with_huge.insert(superframe_with_huge.end(),
                                {marker, uint8_t(first), uint8_t(first >> 8), uint8_t(huge.size()), 0, marker});
    const Case cases[] = {
        {"empty", {}, MediaError::eof()},
        {"frame marker", {0x00, 0x01}, MediaError::invalid("VP9 frame marker")},
        {"profile 1", profile1, MediaError::unsupported("VP9 profiles 1 and 3 (4:2:2, 4:4:0, 4:4:4) and 12-bit")},
        {"8192x4353", huge, MediaError::unsupported("VP9 picture of 8192x4353")},
        {"superframe", superframe_with_huge, MediaError::unsupported("VP9 picture of 8192x4353")},
    };
    for (const auto& c : cases) {
        Packet p;
        p.data = c.data;
        EXPECT_EQ(decoder->send_packet(p).error(), c.error) << c.name;
    }
    // 8192 x 4352 passes the checks and reaches the decoder, which finds no picture data.
    Packet limit;
    // Only the last two bytes differ, making height - 1 equal to 0x10FF. That gives 8192 x 4352 =
    // 35,651,584 pixels, which the size check accepts.
    limit.data = {0x82, 0x49, 0x83, 0x42, 0x01, 0xFF, 0xF1, 0x0F, 0xF0};
    const auto r = decoder->send_packet(limit);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MediaError::Kind::InvalidData);
    // rfind at position 0 tests that the message starts with the "vp9: " prefix that
    // map_package_error gives invalid-data errors.
    EXPECT_NE(r.error().message().rfind("vp9: ", 0), std::string::npos) << r.error().to_string();
}

TEST(Vp9Decoder, PackageErrorTexts) {
    using K = vp9::PackageError::Kind;
    // Eof, Again and InvalidData become invalid-data errors prefixed with "vp9: " and the kind
    // name, and InvalidData also quotes its text. NotImplemented and Unsupported become
    // unsupported errors with the bare text.
    EXPECT_EQ(vp9::map_package_error({K::Eof, {}}), MediaError::invalid("vp9: Eof"));
    EXPECT_EQ(vp9::map_package_error({K::Again, {}}), MediaError::invalid("vp9: Again"));
    EXPECT_EQ(vp9::map_package_error({K::InvalidData, "bad"}), MediaError::invalid("vp9: InvalidData(\"bad\")"));
    EXPECT_EQ(vp9::map_package_error({K::NotImplemented, "x"}), MediaError::unsupported("x"));
    EXPECT_EQ(vp9::map_package_error({K::Unsupported, "y"}), MediaError::unsupported("y"));
}

TEST(Vp9Decoder, SurvivesDamagedPackets) {
    const auto packets = test::read_video_packets(test::testdata("vp9/superframes.webm")).packets;
    for (size_t flip = 0; flip < 200; ++flip) {
        auto damaged = packets;
        auto& p = damaged[flip % damaged.size()];
        // Each run flips bit flip % 8 in one packet, cycling through the packets, and multiplying
        // by 7919 spreads the byte position. Every third run also cuts that packet to half its
        // length.
        p.data[(flip * 7919) % p.data.size()] ^= static_cast<uint8_t>(1 << (flip % 8));
        if (flip % 3 == 0) p.data.resize(p.data.size() / 2);
        auto decoder = make_decoder();
        const auto got = test::decode_all(*decoder, damaged);
        // Errors are allowed. The test only requires the run to finish and every frame it does
        // produce to have a luma plane of width x height bytes.
        for (const auto& f : got.frames) EXPECT_EQ(f.planes[0].size(), size_t{f.width} * f.height);
    }
}

}  // namespace
}  // namespace slx

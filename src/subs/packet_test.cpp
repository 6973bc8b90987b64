/*
 * Tests for decode_packet and codec_of. They cover plain text with escapes, default durations,
 * markup cleaning, invalid UTF-8 and empty packets. They also cover a packet decoded twice, ends
 * that saturate, length-prefixed timed text, MP4 WebVTT boxes with odd declared sizes, ASS blocks
 * that need the track's script, and the mapping from codec names to SubtitleCodec.
 */
#include <gtest/gtest.h>

#include "subs/subs_test_impl.hpp"
#include "subs/track.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using test::be;
using test::bytes;
using test::cat;

// A duration of 0 makes the decoder substitute its default duration.
Packet packet(std::vector<uint8_t> data, int64_t pts, int64_t duration = 0) {
    Packet p;
    p.data = std::move(data);
    p.pts = pts;
    p.duration = duration;
    return p;
}

std::vector<uint8_t> box(std::string_view type, const std::vector<uint8_t>& payload) {
    // The 4-byte big-endian size counts the 8-byte header as well as the payload.
    return cat({be(payload.size() + 8, 4), bytes(type), payload});
}

TEST(DecodePacket, PlainTextDurationsAndBreaks) {
    SubtitleTrack track;
    // Duration 0, so this cue ends at 1000 plus text_default_duration_us.
    subs::decode_packet(track, packet(bytes("one\\Ntwo\\nthree"), 1000));
    subs::decode_packet(track, packet(bytes("<i>timed</i>"), 5000, 200));
    // "<i></i>" cleans to empty, "\xFF" is not UTF-8, and the last packet has no bytes. None of
    // the three adds a cue, leaving 2.
    subs::decode_packet(track, packet(bytes("<i></i>"), 6000, 200));
    subs::decode_packet(track, packet(bytes("\xFF"), 7000, 200));
    subs::decode_packet(track, packet({}, 8000, 200));
    ASSERT_EQ(track.cues.size(), 2u);
    EXPECT_EQ(track.cues[0].text, "one\ntwo\nthree");
    EXPECT_EQ(track.cues[0].end_us, 1000 + subs::text_default_duration_us);
    EXPECT_EQ(track.cues[1].text, "timed");
    EXPECT_EQ(track.cues[1].end_us, 5200);
}

TEST(DecodePacket, SamePacketTwiceLeavesOneCue) {
    SubtitleTrack track;
    const auto p = packet(bytes("again"), 1000, 500);
    subs::decode_packet(track, p);
    // The second cue matches in start, text and end, so append_cue drops it as a repeat.
    subs::decode_packet(track, p);
    EXPECT_EQ(track.cues.size(), 1u);
}

TEST(DecodePacket, EndSaturates) {
    SubtitleTrack track;
    // INT64_MAX - 10 + 100 would overflow, so the end saturates.
    subs::decode_packet(track, packet(bytes("late"), INT64_MAX - 10, 100));
    EXPECT_EQ(track.cues.at(0).end_us, INT64_MAX);
}

TEST(DecodePacket, TimedTextLengthPrefix) {
    struct Case {
        std::vector<uint8_t> data;
        std::optional<std::string> want;
    };
    // Each case gets a fresh Mp4Text track so that cues cannot carry over as repeats.
    const Case cases[] = {
        {{}, std::nullopt},
        {{0}, std::nullopt},
        {cat({be(0, 2)}), std::nullopt},  // the empty sample that ends a cue
        {cat({be(5, 2), bytes("hello"), bytes("styl")}), "hello"},
        {cat({be(65535, 2), bytes("abc")}), "abc"},          // length past the data
        {cat({be(2, 2), bytes("\xC3\x28")}), std::nullopt},  // not UTF-8
        {cat({be(9, 2), bytes("<b>x</b>\r")}), "x"},
    };
    for (const auto& [data, want] : cases) {
        auto track = test::track_of(SubtitleCodec::Mp4Text);
        subs::decode_packet(track, packet(data, 0, 10));
        if (want) {
            ASSERT_EQ(track.cues.size(), 1u);
            EXPECT_EQ(track.cues[0].text, *want);
        } else {
            EXPECT_TRUE(track.cues.empty());
        }
    }
}

TEST(DecodePacket, Mp4WebVttSamples) {
    const auto vttc = [](std::string_view text) {
        // Builds a vttc holding an iden child and a payl child; only payl contributes text.
        return box("vttc", cat({box("iden", bytes("id")), box("payl", bytes(text))}));
    };
    struct Case {
        std::vector<uint8_t> data;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {box("vtte", {}), std::nullopt},
        {cat({vttc("<v A>one</v>"), vttc("two")}), "one\ntwo"},
        {cat({box("vtte", {}), vttc("after")}), "after"},
        {box("vttc", box("payl", bytes("\xFF"))), std::nullopt},
        {cat({be(3, 4), bytes("vttc"), box("payl", bytes("short size"))}), "short size"},  // size below 8: the rest
        {cat({be(999, 4), bytes("vttc"), box("payl", bytes("long size"))}), "long size"},  // size past the end
        {cat({be(12, 4), bytes("vttc"), be(0, 4)}), std::nullopt},                         // too small to open
    };
    for (const auto& [data, want] : cases) {
        EXPECT_EQ(vtt::decode_mp4_sample(data), want);
        // Both codecs are tried because the box check precedes the codec choice in decode_packet.
        for (const auto codec : {SubtitleCodec::Text, SubtitleCodec::Mp4Text}) {
            auto track = test::track_of(codec);
            subs::decode_packet(track, packet(data, 0, 10));
            EXPECT_EQ(track.cues.size(), want ? 1u : 0u);
        }
    }
    // With only 8 bytes, every declared size from 0 to 7 is clamped to 8, which leaves an empty
    // vttc payload.
    for (size_t size = 0; size < 8; ++size) {
        EXPECT_FALSE(vtt::decode_mp4_sample(cat({be(size, 4), bytes("vttc")})));
    }
}

TEST(DecodePacket, AssBlocksUseTheTrackScript) {
    auto track = test::track_of(SubtitleCodec::Ass, ass::parse_header(""));
    // The {\i1} override sets italic on the first span.
    subs::decode_packet(track, packet(bytes("0,0,Default,,0,0,0,,{\\i1}hi"), 100));
    // This block ends before any text field and adds no cue.
    subs::decode_packet(track, packet(bytes("0,0,Default,,0,0,0"), 200));
    ASSERT_EQ(track.cues.size(), 1u);
    EXPECT_EQ(track.cues[0].end_us, 100 + subs::text_default_duration_us);
    EXPECT_EQ(track.cues[0].ass->lines[0][0].italic, 1);
}

TEST(CodecOf, Names) {
    EXPECT_EQ(subs::codec_of("subrip"), SubtitleCodec::Text);
    EXPECT_EQ(subs::codec_of("webvtt"), SubtitleCodec::Text);
    EXPECT_EQ(subs::codec_of("mov_text"), SubtitleCodec::Mp4Text);
    EXPECT_EQ(subs::codec_of("ass"), SubtitleCodec::Ass);
    EXPECT_EQ(subs::codec_of("hdmv_pgs"), SubtitleCodec::Pgs);
    EXPECT_EQ(subs::codec_of("h264"), std::nullopt);
}

}  // namespace
}  // namespace slx

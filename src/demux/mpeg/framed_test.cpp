/*
 * Builds MPEG audio and ADTS byte streams in memory and checks the framed reader against them.
 * Helpers assemble frames whose bodies carry their number, ID3 tags, and Xing, LAME and VBRI tags.
 * Each test opens the bytes with test::open_bytes, then compares tracks, durations, packet bytes,
 * timestamps, trims and seek results. parse_xing is also called directly on single frames.
 */
#include "demux/mpeg/framed.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "demux/demuxer.hpp"
#include "demux/mpeg/framed_xing.hpp"
#include "testing/ffprobe_tags.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using Bytes = std::vector<uint8_t>;

// MPEG-1 layer III at 128 kbit/s and 44.1 kHz: 417 bytes and 1152 samples.
constexpr size_t frame_len = 417;
// 1152 * 1,000,000 / 44100 is 26122.45, so seek targets of whole frames plus 10 or 100 µs fall
// just inside the intended frame.
constexpr int64_t frame_us = 26122;  // 1152 samples at 44.1 kHz, truncated

// A frame whose body is filled with its number, so packets can be told apart.
Bytes mpeg_frame(uint8_t fill, uint8_t b2 = 0x90, uint8_t b3 = 0x64, size_t len = frame_len) {
    Bytes f(len, fill);
    // 0xFFFB is the sync with MPEG-1 layer III and no CRC. b2 0x90 selects 128 kbit/s at 44.1 kHz,
    // and 0x94 selects 48 kHz, which makes a 384-byte frame. b3 0x64 is joint stereo and 0xC4 is
    // mono.
    f[0] = 0xFF, f[1] = 0xFB, f[2] = b2, f[3] = b3;
    return f;
}

Bytes mpeg_frames(size_t n) {
    Bytes out;
    for (size_t i = 0; i < n; ++i) {
        // Fills stay below 0xFF, so no body byte can look like a sync, and frames up to 249 can be
        // told apart.
        const auto f = mpeg_frame(static_cast<uint8_t>(i % 250));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// An ID3v2.3 tag of `total` bytes with an empty body.
Bytes id3v2_tag(uint32_t total) {
    const uint32_t size = total - 10;
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    // The size leaves out the 10-byte header and is stored 7 bits per byte. For example, a total
    // of 1000 gives a size of 990, written as 00 00 07 5E.
    for (const int shift : {21, 14, 7, 0}) tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
    tag.resize(total, 0);
    return tag;
}

Bytes id3v1_block(std::string_view title) {
    Bytes block(128, 0);
    std::copy_n("TAG", 3, block.begin());
    std::copy(title.begin(), title.end(), block.begin() + 3);
    return block;
}

// The first frame of MPEG-1 layer III with a Xing or Info tag after the side
// information (32 bytes, or 17 for one channel).
Bytes xing_frame(const char* tag, uint32_t flags, uint32_t frames, const char* encoder, uint32_t delay,
                 uint32_t padding, bool mono = false, bool crc = false) {
    Bytes f = mpeg_frame(0, 0x90, mono ? 0xC4 : 0x64);
    f[1] = crc ? 0xFA : 0xFB;
    // The tag offset counts the 4-byte header, the side information and, when crc is set, two CRC
    // bytes that are left as body filler.
    size_t o = 4 + (mono ? 17 : 32) + (crc ? 2 : 0);
    std::copy_n(tag, 4, f.begin() + static_cast<ptrdiff_t>(o));
    auto put32 = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(o + 4, flags);
    size_t q = o + 8;
    if (flags & 1) put32(q, frames);
    // Flag bits 1, 2, 4 and 8 each add a field of 4, 4, 100 and 4 bytes. Only the frame count is
    // written; the other fields stay at the fill value.
    q += (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    std::copy_n(encoder, 4, f.begin() + static_cast<ptrdiff_t>(q));
    f[q + 21] = static_cast<uint8_t>(delay >> 4);
    f[q + 22] = static_cast<uint8_t>(((delay & 0xF) << 4) | (padding >> 8));
    // Delay and padding are packed as two 12-bit values: 576 and 1152 give the bytes 24 04 80.
    f[q + 23] = static_cast<uint8_t>(padding);
    return f;
}

// Delay 2881 is one past the accepted maximum, so neither delay nor padding is kept. GOGO is not
// among the encoders whose delay is read.
TEST(ParseXing, TagsAndLameExtension) {
    const struct {
        const char* name;
        Bytes frame;
        std::optional<XingInfo> want;
    } cases[] = {
        {"Xing with LAME", xing_frame("Xing", 0xF, 100, "LAME", 576, 1152), XingInfo{100, 576, 1152}},
        {"Info with Lavc, frames only flag", xing_frame("Info", 1, 7, "Lavc", 1105, 300), XingInfo{7, 1105, 300}},
        {"mono side information", xing_frame("Info", 1, 9, "LAME", 576, 0, true), XingInfo{9, 576, 0}},
        {"delay above 2880 drops both", xing_frame("Xing", 1, 50, "LAME", 2881, 10), XingInfo{50, {}, {}}},
        {"no frames flag", xing_frame("Xing", 0, 0, "LAME", 576, 10), XingInfo{{}, 576, 10}},
        {"unknown encoder", xing_frame("Xing", 1, 50, "GOGO", 576, 10), XingInfo{50, {}, {}}},
        {"no tag", mpeg_frame(0), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(framed::parse_xing(c.frame), c.want) << c.name;
}

TEST(ParseXing, CrcProtectedFrames) {
    // The tag may sit after the CRC or, as LAME writes it, where it would sit
    // without one.
    const auto after_crc = xing_frame("Xing", 1, 5, "LAME", 576, 1, false, true);
    EXPECT_EQ(framed::parse_xing(after_crc), (XingInfo{5, 576, 1}));
    auto lame_style = after_crc;
    // Removing the two CRC bytes moves the tag from offset 38 back to 36, where it would sit in a
    // frame without a CRC.
    lame_style.erase(lame_style.begin() + 4, lame_style.begin() + 6);
    EXPECT_EQ(framed::parse_xing(lame_style), (XingInfo{5, 576, 1}));
}

TEST(ParseXing, Vbri) {
    Bytes f = mpeg_frame(0);
    std::copy_n("VBRI", 4, f.begin() + 36);
    f[50] = 0, f[51] = 0, f[52] = 0x01, f[53] = 0x2C;  // 300 frames
    EXPECT_EQ(framed::parse_xing(f), (XingInfo{300, {}, {}}));
    // The frame count ends at byte 54, so 53 bytes give no result.
    EXPECT_FALSE(framed::parse_xing(std::span(f).first(53)));
}

TEST(ParseXing, ShortInputs) {
    const auto full = xing_frame("Xing", 0xF, 100, "LAME", 576, 1152);  // LAME fields end at 180
    // The tag sits at 36, so the tag and flags need 44 bytes. With all four flags set, the encoder
    // string starts at 156 and its fields end at 180.
    for (size_t n : {0, 7, 8, 36, 43, 44, 48, 160, 179, 180}) {
        const auto r = framed::parse_xing(std::span(full).first(n));
        EXPECT_EQ(r.has_value(), n >= 44) << n;
        if (r) {
            EXPECT_EQ(r->delay.has_value(), n >= 180) << n;
        }
    }
}

TEST(FramedDemuxer, FirstFrameBehindTagsAndZeros) {
    auto d = test::open_bytes(test::cat({id3v2_tag(1000), Bytes(500, 0), mpeg_frames(20)}));
    ASSERT_TRUE(d) << d.error().to_string();
    EXPECT_EQ(d->kind(), ContainerKind::Mpeg);
    const auto& t = d->tracks().at(0);
    EXPECT_EQ(t.codec, "mp3");
    EXPECT_EQ(t.audio, (AudioParams{44100, 2}));
    EXPECT_EQ(t.id, 1u);
    // 20 * 1152 samples at 44.1 kHz is 522448 µs after truncation; the 1000 tag bytes and 500
    // zeros add no time.
    EXPECT_EQ(d->duration(), 20 * 1152 * 1'000'000LL / 44100);
    const auto packets = test::read_all_packets(*d).value();
    ASSERT_EQ(packets.size(), 20u);
    EXPECT_EQ(packets[0].data, mpeg_frame(0));
    for (size_t k = 0; k < packets.size(); ++k) {
        EXPECT_EQ(packets[k].pts, static_cast<int64_t>(k * 1152 * 1'000'000 / 44100));
        EXPECT_EQ(packets[k].dts, packets[k].pts);
        EXPECT_EQ(packets[k].trim_end, 0);
        EXPECT_EQ(packets[k].track_id, 1u);
        EXPECT_TRUE(packets[k].key_frame);
    }
}

TEST(FramedDemuxer, SyncNeedsAConfirmingHeaderOrTheEnd) {
    Bytes claims_too_much = id3v2_tag(10);
    claims_too_much[7] = 0x7F;  // a tag of about 2 MB in a file of 844 bytes
    // In the failing cases no frame can be confirmed. Two stray bytes after the only frame are
    // neither the end nor a header. Bitrate index 0 and sample-rate index 3 are refused. The
    // frames after the 10-byte tag and 1 MiB of zeros start exactly at the search limit. In the 48
    // kHz case the first frame is followed by another key, so only the second frame, which ends
    // the file, is kept.
    const struct {
        const char* name;
        Bytes file;
        size_t packets;  // SIZE_MAX: the open fails with "no audio frames found"
    } cases[] = {
        {"one frame that ends the file", mpeg_frame(1), 1},
        {"one frame and two stray bytes", test::cat({mpeg_frame(1), {0, 0}}), SIZE_MAX},
        {"a frame before one of another rate", test::cat({mpeg_frame(1), mpeg_frame(2, 0x94, 0x64, 384)}), 1},
        {"free-format frames", test::cat({mpeg_frame(1, 0x00), mpeg_frame(1, 0x00)}), SIZE_MAX},
        {"reserved rate frames", test::cat({mpeg_frame(1, 0x9C), mpeg_frame(1, 0x9C)}), SIZE_MAX},
        {"only a tag", id3v2_tag(200), SIZE_MAX},
        {"a tag longer than the file", test::cat({claims_too_much, mpeg_frames(2)}), SIZE_MAX},
        {"frames 1 MiB after the tag", test::cat({id3v2_tag(10), Bytes(1 << 20, 0), mpeg_frames(2)}), SIZE_MAX},
        {"frames just inside that MiB", test::cat({id3v2_tag(10), Bytes((1 << 20) - 1, 0), mpeg_frames(2)}), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = test::open_bytes(c.file);
        if (c.packets == SIZE_MAX) {
            ASSERT_FALSE(d);
            EXPECT_EQ(d.error(), MediaError::unsupported("no audio frames found"));
        } else {
            ASSERT_TRUE(d) << d.error().to_string();
            EXPECT_EQ(test::read_all_packets(*d).value().size(), c.packets);
        }
    }
}

// A frame counts only when a header of the stream follows it, so junk also
// costs the frame in front of it; time counts the frames that remain.
TEST(FramedDemuxer, JunkBetweenFramesIsSkippedWithoutShiftingTime) {
    // With zeros or 0xFF bytes after frame 1, frame 1 is unconfirmed and dropped. The lone header
    // confirms frame 1, but its own 417-byte span ends inside frame 2's body, so the header itself
    // is rejected. Packet k always gets the pts of k frames.
    const struct {
        const char* name;
        Bytes junk;
        std::vector<uint8_t> frames;
    } cases[] = {
        {"zeros", Bytes(33, 0), {0, 2, 3}},
        {"0xFF bytes", Bytes(33, 0xFF), {0, 2, 3}},
        {"a frame of another rate", mpeg_frame(9, 0x94, 0x64, 384), {0, 2, 3}},
        {"a lone header of the stream", {0xFF, 0xFB, 0x90, 0x64, 0x00}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = test::open_bytes(test::cat({mpeg_frame(0), mpeg_frame(1), c.junk, mpeg_frame(2), mpeg_frame(3)}));
        ASSERT_TRUE(d) << d.error().to_string();
        const auto packets = test::read_all_packets(*d).value();
        ASSERT_EQ(packets.size(), c.frames.size());
        for (size_t k = 0; k < packets.size(); ++k) {
            EXPECT_EQ(packets[k].data, mpeg_frame(c.frames[k])) << k;
            EXPECT_EQ(packets[k].pts, static_cast<int64_t>(k * 1152 * 1'000'000 / 44100)) << k;
        }
    }
}

TEST(FramedDemuxer, Id3v1BlockEndsTheAudio) {
    // The block's title holds a frame header; it must not be taken for audio.
    std::string title = "\xFF\xFB\x90\x64 title";
    auto d = test::open_bytes(test::cat({mpeg_frames(3), id3v1_block(title)}));
    ASSERT_TRUE(d) << d.error().to_string();
    ASSERT_TRUE(d->tags().title);
    EXPECT_TRUE(d->tags().title->ends_with(" title"));
    EXPECT_EQ(test::read_all_packets(*d).value().size(), 3u);

    // A frame that reaches into the block is still delivered whole.
    const Bytes frames = mpeg_frames(3);
    // The cut leaves 1151 frame bytes. With the 128-byte block added, the third frame, which
    // starts at 834, still has its 417 bytes by 1251; 100 of them come from the block.
    const Bytes cut(frames.begin(), frames.end() - 100);
    auto overlapping = test::open_bytes(test::cat({cut, id3v1_block("x")}));
    ASSERT_TRUE(overlapping);
    const auto packets = test::read_all_packets(*overlapping).value();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].data.size(), frame_len);
}

TEST(FramedDemuxer, LameTagGivesGaplessTiming) {
    const Bytes file = test::cat({xing_frame("Info", 1, 100, "LAME", 576, 1152), mpeg_frames(100)});
    auto d = test::open_bytes(file);
    ASSERT_TRUE(d) << d.error().to_string();
    // 2573061 µs: 100 frames of 1152 samples, less 576 samples of delay and 1152 of padding.
    const int64_t end = (100 * 1152 - 576 - 1152) * 1'000'000LL / 44100;
    EXPECT_EQ(d->duration(), end);
    const auto packets = test::read_all_packets(*d).value();
    ASSERT_EQ(packets.size(), 100u);  // the tag frame is no packet
    EXPECT_EQ(packets[0].data, mpeg_frame(0));
    EXPECT_EQ(packets[0].pts, -25056);
    EXPECT_EQ(packets[98].trim_end, 0);
    // Frame 99 starts at 2586122 - 25056 = 2561066 µs and lasts 2612244 - 2586122 = 26122 µs. It
    // therefore ends at 2587188, which is 14127 past 2573061.
    EXPECT_EQ(packets[99].trim_end, packets[99].pts + packets[99].duration - end);
    EXPECT_EQ(packets[99].trim_end, 14127);  // 623 samples: the padding less the decoder delay
    for (size_t k = 0; k < 98; ++k) EXPECT_EQ(packets[k].trim_end, 0) << k;

    // Seeking to 0 is 25056 µs after the negative offset, which is 1104 samples and so frame 0.
    EXPECT_EQ(d->seek(0), -25056);
    EXPECT_EQ(d->read_packet()->value().pts, -25056);
}

TEST(FramedDemuxer, XingWithoutUsableLameFields) {
    // In both cases gapless timing is off: the first pts is 0 and no packet is trimmed. The 2881
    // case takes its 10 frames from the tag, and the other case takes them from the scan.
    const struct {
        const char* name;
        Bytes tag;
        std::optional<int64_t> duration;
    } cases[] = {
        {"delay above 2880", xing_frame("Xing", 1, 10, "LAME", 2881, 1152), 10 * 1152 * 1'000'000LL / 44100},
        {"no frames flag: the scan counts", xing_frame("Xing", 0, 0, "GOGO", 0, 0), 10 * 1152 * 1'000'000LL / 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = test::open_bytes(test::cat({c.tag, mpeg_frames(10)}));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->duration(), c.duration);
        const auto packets = test::read_all_packets(*d).value();
        ASSERT_EQ(packets.size(), 10u);
        EXPECT_EQ(packets[0].pts, 0);
        for (const auto& p : packets) EXPECT_EQ(p.trim_end, 0);
    }
}

TEST(FramedDemuxer, FastOpenEstimatesFromTheBitrate) {
    Bytes file = mpeg_frames(9600);
    // 9600 frames are 4,003,200 bytes. Cut to 4,000,000 bytes, the file plays for exactly 250 s at
    // 128 kbit/s.
    file.resize(4'000'000);
    auto d = test::open_bytes(file, true);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->duration(), 250'000'000);
}

TEST(FramedDemuxer, SeeksResumeOneFrameBeforeTheTarget) {
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast open" : "scanned");
        auto d = test::open_bytes(mpeg_frames(100), fast);
        ASSERT_TRUE(d);
        // Example: 17 frames plus 100 µs is 444174 µs. That is 19588 samples, which is frame 17,
        // so reading resumes at frame 16.
        const struct {
            int64_t target;
            uint64_t frame;
        } cases[] = {
            {0, 0},
            {-5, 0},
            {frame_us + 10, 0},
            {50 * frame_us + 100, 49},
            {17 * frame_us + 100, 16},
            {40 * frame_us + 100, 39},
            {5 * frame_us + 100, 4},
            {99 * frame_us + 100, 98},
        };
        for (const auto& c : cases) {
            const int64_t time = static_cast<int64_t>(c.frame * 1152 * 1'000'000 / 44100);
            EXPECT_EQ(d->seek(c.target), time) << c.target;
            auto p = d->read_packet();
            ASSERT_TRUE(p && *p);
            EXPECT_EQ((*p)->pts, time) << c.target;
            EXPECT_EQ((*p)->data, mpeg_frame(static_cast<uint8_t>(c.frame))) << c.target;
        }
        // Past the end: the last frame when the count is known, else nothing.
        EXPECT_TRUE(d->seek(3'600'000'000));
        const auto rest = test::read_all_packets(*d).value();
        EXPECT_EQ(rest.size(), fast ? 0u : 1u);
        if (!rest.empty()) {
            EXPECT_EQ(rest[0].data, mpeg_frame(99));
        }
    }
}

TEST(FramedDemuxer, CutFrameFailsAndIsTriedAgain) {
    Bytes file = mpeg_frames(3);
    // The third frame loses 10 bytes. Reading it fails with eof twice, which shows the position is
    // not advanced, and a seek still works afterwards.
    file.resize(file.size() - 10);
    auto d = test::open_bytes(file);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->read_packet());
    ASSERT_TRUE(d->read_packet());
    EXPECT_EQ(d->read_packet().error(), MediaError::eof());
    EXPECT_EQ(d->read_packet().error(), MediaError::eof());
    EXPECT_EQ(d->seek(0), 0);
    EXPECT_EQ(d->read_packet()->value().data, mpeg_frame(0));
}

// AAC LC frames of 100 bytes, 44.1 kHz, with the given channel configuration.
Bytes adts_frame(uint8_t cfg, bool crc, uint8_t fill) {
    Bytes f(100, fill);
    f[0] = 0xFF;
    // f[1] 0xF1 is the end of the sync, MPEG-4 and no CRC; 0xF0 adds a CRC, making the header 9
    // bytes. f[2] holds profile LC, rate index 4 (44.1 kHz) and the top channel bit. The 13-bit
    // length of 100 spans f[3] to f[5], followed by an all-ones buffer fullness and one raw block.
    f[1] = crc ? 0xF0 : 0xF1;
    f[2] = static_cast<uint8_t>(0x50 | (cfg >> 2));
    f[3] = static_cast<uint8_t>((cfg & 3) << 6);
    f[4] = 100 >> 3;
    f[5] = static_cast<uint8_t>(((100 & 7) << 5) | 0x1F);
    f[6] = 0xFC;
    return f;
}

TEST(FramedDemuxer, AdtsStreams) {
    const struct {
        uint8_t cfg;
        bool crc;
        uint16_t channels;
        size_t strip;
    } cases[] = {{2, false, 2, 7}, {7, false, 8, 7}, {1, true, 1, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cfg);
        auto d = test::open_bytes(
            test::cat({adts_frame(c.cfg, c.crc, 1), adts_frame(c.cfg, c.crc, 2), adts_frame(c.cfg, c.crc, 3)}));
        ASSERT_TRUE(d) << d.error().to_string();
        EXPECT_EQ(d->kind(), ContainerKind::Adts);
        const auto& t = d->tracks().at(0);
        EXPECT_EQ(t.codec, "aac");
        EXPECT_EQ(t.audio, (AudioParams{44100, c.channels}));
        // The AudioSpecificConfig puts object type 2 in 5 bits, rate index 4 in 4 bits, then the
        // channel configuration, which gives 0x12 followed by cfg << 3.
        EXPECT_EQ(t.extradata, (Bytes{0x12, static_cast<uint8_t>(0x00 | (c.cfg << 3))}));
        const auto packets = test::read_all_packets(*d).value();
        ASSERT_EQ(packets.size(), 3u);
        EXPECT_EQ(packets[1].data, Bytes(100 - c.strip, 2));
        // 1024 samples at 44.1 kHz is 23219 µs.
        EXPECT_EQ(packets[1].pts, 1024 * 1'000'000 / 44100);
    }
}

}  // namespace
}  // namespace slx

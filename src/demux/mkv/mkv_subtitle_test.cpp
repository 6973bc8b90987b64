/*
 * Tests subtitle_window on fifteen one-second clusters with subtitle blocks on tracks 3 and 4
 * between 9.5 and 12.5 s. It checks which cues a window returns and in which order. It also checks
 * that reading state is untouched and that a damaged wanted block fails the call. window joins the
 * returned payloads into a string so cases compare compactly.
 */
#include <gtest/gtest.h>

#include "testing/mkv_builder.hpp"

namespace slx::mkv {
namespace {

using namespace build;

Bytes subtitle_group(int16_t relative, uint8_t text) {
    // A BlockGroup on track 3 with a 500 ms duration.
    return el(id::block_group,
              cat({el(id::block, block_body(3, relative, 0, {text})), uint_el(id::block_duration, 500)}));
}

// One cluster a second from 0 to 14 s with a video block each; subtitles
// (track 3, a second track 4) around 10..12 s.
Bytes subtitle_file() {
    Bytes body = cat({info(), tracks({track(1, 1, "V_VP9"), track(3, 17, "S_TEXT/UTF8"), track(4, 17, "S_TEXT/ASS")})});
    for (int c = 0; c < 15; ++c) {
        Bytes blocks = simple_block(1, 0, true, {0xF});
        // A block's pts is the cluster time plus its relative time: 'a' is at 9999 ms and 'b' at
        // 9500 ms, so 'b' sorts first.
        if (c == 9) blocks = cat({blocks, simple_block(3, 999, true, {'a'}), simple_block(3, 500, true, {'b'})});
        if (c == 10) blocks = cat({blocks, simple_block(3, 0, true, {'c'}), simple_block(4, 0, true, {'x'})});
        if (c == 11) blocks = cat({blocks, subtitle_group(500, 'e'), simple_block(3, 0, true, {'d'})});
        if (c == 12) blocks = cat({blocks, simple_block(3, 0, true, {'f'}), simple_block(3, 1, true, {'g'})});
        if (c == 13) blocks = cat({blocks, simple_block(3, -500, true, {'h'})});
        if (c == 14) blocks = cat({blocks, simple_block(3, -2000, true, {'i'})});
        body = cat({body, cluster(1000 * c, blocks)});
    }
    return file(body);
}

// A failed call yields an empty string after recording the failure.
std::string window(MkvDemuxer& d, std::vector<uint32_t> ids, int64_t start, int64_t end) {
    auto packets = d.subtitle_window(ids, start, end);
    EXPECT_TRUE(packets) << packets.error().to_string();
    std::string texts;
    if (packets)
        for (const auto& p : *packets) texts += std::string(p.data.begin(), p.data.end());
    return texts;
}

TEST(MkvSubtitleWindow, CuesAroundATime) {
    auto d = open(subtitle_file());
    ASSERT_TRUE(d);
    const struct {
        const char* name;
        std::vector<uint32_t> ids;
        int64_t start, end;
        const char* texts;
    } cases[] = {
        // 'a' at 9.999 s sits in a cluster before the start; 'g' at 12.001 s is past the end.
        {"10 s to 12 s", {3}, 10000000, 12000000, "cdef"},
        // 'h' at 12.5 s sits in the cluster of 13 s, 'i' at 12 s in that of 14 s.
        {"clusters up to a second after the end", {3}, 10000000, 13000000, "cdefigh"},
        {"both ends count", {3}, 10000000, 12500000, "cdefgh"},
        {"two tracks in pts order", {4, 3}, 9500000, 11000000, "bacxd"},
        {"ids match track numbers only", {2}, 0, 20000000, ""},
        {"no ids", {}, 0, 20000000, ""},
        {"end before start", {3}, 12000000, 10000000, ""},
        {"negative start", {3}, -5000000, 9600000, "b"},
    };
    // In the second case 'f' and 'i' share 12 s and keep file order, cluster 12 before cluster 14;
    // 'c' and 'x' at 10 s do the same. The negative start reads clusters 0 to 10 and keeps only
    // 'b', at 9.5 s.
    for (const auto& c : cases) EXPECT_EQ(window(**d, c.ids, c.start, c.end), c.texts) << c.name;
    // Ending at 12.9 s, the cluster of 14 s is not read, so 'i' (12 s) is missed.
    EXPECT_EQ(window(**d, {3}, 11500000, 12900000), "efgh");
}

TEST(MkvSubtitleWindow, ReadingStateIsUntouched) {
    auto d = open(subtitle_file());
    ASSERT_TRUE(d);
    ASSERT_TRUE((*d)->read_packet());
    // The window read leaves read_packet alone: after the video block at 0, the next packet is
    // still the one at 1 s.
    EXPECT_EQ(window(**d, {3}, 0, 20000000), "bacdefigh");
    const auto next = (*d)->read_packet();
    ASSERT_TRUE(next && *next);
    EXPECT_EQ((*next)->track_id, 1u);
    EXPECT_EQ((*next)->pts, 1000000);
}

TEST(MkvSubtitleWindow, PacketsCarryDurationAndTrack) {
    auto d = open(subtitle_file());
    ASSERT_TRUE(d);
    const std::vector<uint32_t> ids{3};
    const auto packets = (*d)->subtitle_window(ids, 11500000, 11500000);
    ASSERT_TRUE(packets);
    ASSERT_EQ(packets->size(), 1u);
    // The window from 11.5 s to 11.5 s holds only group 'e'. Its 500 ms duration comes out as
    // 500000 µs.
    EXPECT_EQ((*packets)[0].duration, 500000);
    EXPECT_EQ((*packets)[0].track_id, 3u);
}

TEST(MkvSubtitleWindow, DamagedWantedBlockIsTheError) {
    const Bytes bytes =
        file(cat({tracks({track(3, 17, "S_TEXT/UTF8")}),
                  cluster(0, cat({simple_block(3, 0, true, {'a'}), el(id::simple_block, {0x83, 0x00})}))}));
    auto d = open(bytes);
    ASSERT_TRUE(d);
    const std::vector<uint32_t> ids{3};
    // The short block is taken as wanted, so its parse failure is returned instead of being
    // skipped.
    EXPECT_EQ((*d)->subtitle_window(ids, 0, 1000000).error(), MediaError::eof());
}

}  // namespace
}  // namespace slx::mkv

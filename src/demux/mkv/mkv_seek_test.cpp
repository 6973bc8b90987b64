/*
 * Tests which key frame seek lands on and what read_packet returns next. Cases cover cluster
 * layout, codec delay, BlockGroups and pending packets. seek_and_read seeks, reads one packet and
 * reports both. av_tracks lists the audio track first, so choosing video as the reference is
 * exercised.
 */
#include <gtest/gtest.h>

#include "testing/mkv_builder.hpp"

namespace slx::mkv {
namespace {

using namespace build;

const Bytes av_tracks = tracks({track(2, 2, "A_OPUS"), track(1, 1, "V_VP9")});

// Video key frames at 0, 1 s and 2 s, non-key frames every 250 ms, one
// cluster per second; an audio block at the start of each cluster.
Bytes video_file() {
    Bytes body = cat({info(), av_tracks});
    for (int c = 0; c < 3; ++c) {
        Bytes blocks = simple_block(2, 0, true, {0xA});
        for (int f = 0; f < 4; ++f)
            blocks = cat({blocks, simple_block(1, static_cast<int16_t>(250 * f), f == 0, {0xB})});
        body = cat({body, cluster(1000 * c, blocks)});
    }
    return file(body);
}

// The result of a seek, together with the packet read after it.
struct Landing {
    int64_t reached;
    uint32_t next_track;
    int64_t next_pts;
};

Landing seek_and_read(MkvDemuxer& d, int64_t target) {
    const auto reached = d.seek(target);
    EXPECT_TRUE(reached);
    const auto next = d.read_packet();
    EXPECT_TRUE(next && *next);
    // Any failure is already recorded, and an empty Landing keeps the comparisons failing.
    if (!reached || !next || !*next) return {};
    return {*reached, (*next)->track_id, (*next)->pts};
}

TEST(MkvSeek, LandsOnTheKeyFrameAtOrBeforeTheTarget) {
    auto d = open(video_file());
    ASSERT_TRUE(d);
    const struct {
        int64_t target;
        int64_t key;
    } cases[] = {
        {0, 0},        {999999, 0}, {1000000, 1000000}, {1750000, 1000000}, {2000000, 2000000}, {99000000, 2000000},
        {-5000000, 0},
    };
    // Each landing reads the video key frame first; the audio block ahead of it in the cluster is
    // skipped. A negative target finds no key at or before it and falls back to the first key, at
    // 0.
    for (const auto& c : cases) {
        const auto landing = seek_and_read(**d, c.target);
        EXPECT_EQ(landing.reached, c.key) << c.target;
        EXPECT_EQ(landing.next_track, 1u) << c.target;
        EXPECT_EQ(landing.next_pts, c.key) << c.target;
    }
    // Reading goes on in file order after the key frame.
    ASSERT_EQ((*d)->seek(1500000), 1000000);
    // The key frame and three non-key frames of cluster 1, then all five blocks of cluster 2.
    EXPECT_EQ(read_all(**d).size(), 1u + 3 + 5 * 1);
}

TEST(MkvSeek, BeforeTheFirstKeyFrame) {
    const Bytes bytes =
        file(cat({av_tracks, cluster(0, cat({simple_block(1, 0, false, {1}), simple_block(1, 400, true, {2})})),
                  cluster(1000, simple_block(1, 0, true, {3}))}));
    auto d = open(bytes);
    ASSERT_TRUE(d);
    // Cluster 0 has no key at or before 100 ms, and the key in cluster 1 is past the target. The
    // fallback therefore takes the first key frame, at 400 ms.
    EXPECT_EQ(seek_and_read(**d, 100000).reached, 400000);
}

TEST(MkvSeek, KeyFrameInALaterClusterWithAnEarlierTime) {
    // The index knows clusters by their head timestamps only: a later
    // cluster may hold a key frame before the target.
    const Bytes bytes =
        file(cat({av_tracks, cluster(0, simple_block(1, 0, true, {1})), cluster(1000, simple_block(1, -400, true, {2})),
                  cluster(3000, simple_block(1, -2500, true, {3}))}));
    auto d = open(bytes);
    ASSERT_TRUE(d);
    // Cluster 1000 holds a key at 600 ms, which is within a second of the 700 ms target and later
    // than 0.
    EXPECT_EQ(seek_and_read(**d, 700000).reached, 600000);
    EXPECT_EQ(seek_and_read(**d, 500000).reached, 0);  // 3000 is more than a second after the target
}

TEST(MkvSeek, NoKeyFrameLeavesThePositionAlone) {
    const Bytes bytes =
        file(cat({av_tracks, cluster(0, cat({simple_block(2, 0, true, {1}), simple_block(1, 0, false, {2}),
                                             simple_block(2, 20, true, {3})}))}));
    auto d = open(bytes);
    ASSERT_TRUE(d);
    // The first read returns audio {1}. A seek that finds no video key frame keeps the position,
    // so {2} comes next.
    ASSERT_TRUE((*d)->read_packet());
    EXPECT_EQ((*d)->seek(0), 0);
    EXPECT_EQ((**(*d)->read_packet()).data, Bytes{2});
    // Nothing indexed or no track: 0 at once.
    auto empty = open(file(av_tracks));
    // Tracks but no clusters.
    EXPECT_EQ((*empty)->seek(5000000), 0);
    auto trackless = open(file(cat({tracks({track(1, 3, "X")}), cluster(0, simple_block(1, 0, true, {1}))})));
    EXPECT_EQ((*trackless)->seek(5000000), 0);
}

TEST(MkvSeek, AudioOnlyUsesTheFirstTrack) {
    const Bytes bytes = file(cat({tracks({track(2, 2, "A_OPUS"), track(1, 2, "A_VORBIS")}),
                                  cluster(0, cat({simple_block(2, 0, true, {1}), simple_block(1, 10, true, {2}),
                                                  simple_block(2, 20, true, {3}), simple_block(1, 30, true, {4})}))}));
    auto d = open(bytes);
    ASSERT_TRUE(d);
    const auto landing = seek_and_read(**d, 35000);
    // Both tracks are audio, so the first one, track 2, is the reference. Its keys are at 0 and 20
    // ms, and 20 is the last at or before 35 ms.
    EXPECT_EQ(landing.reached, 20000);
    EXPECT_EQ(landing.next_track, 2u);
}

TEST(MkvSeek, CodecDelayShiftsTheTarget) {
    const Bytes opus = track(1, 2, "A_OPUS", uint_el(id::codec_delay, 6500000));
    Bytes body = tracks({opus});
    for (int c = 0; c < 2; ++c)
        body = cat({body, cluster(100 * c, cat({simple_block(1, 0, true, {1}), simple_block(1, 50, true, {2})}))});
    auto d = open(file(body));
    ASSERT_TRUE(d);
    // The codec delay moves every pts down by 6500 µs. Blocks at 0, 50, 100 and 150 ms report
    // -6500, 43500, 93500 and 143500, so a target 1 µs below 93500 falls back to 43500.
    EXPECT_EQ(seek_and_read(**d, 93500).reached, 93500);
    EXPECT_EQ(seek_and_read(**d, 93499).reached, 43500);
}

TEST(MkvSeek, BlockGroupsAsKeyFrames) {
    const Bytes key_group = el(id::block_group, el(id::block, block_body(1, 100, 0, {1})));
    const Bytes referenced =
        el(id::block_group, cat({el(id::block, block_body(1, 200, 0, {2})), uint_el(id::reference_block, 100)}));
    auto d = open(file(cat({av_tracks, cluster(0, cat({key_group, referenced}))})));
    ASSERT_TRUE(d);
    // The group with a ReferenceBlock is not a key frame, so 100 ms is the only key.
    EXPECT_EQ(seek_and_read(**d, 500000).reached, 100000);
    const auto keys = (*d)->scan_keyframes(0, 1);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 1u);
    EXPECT_EQ((*keys)[0].pts, 100000);
}

TEST(MkvSeek, ClusterTimestampBehindTheHeadIsKeptAfterTheSeek) {
    const Bytes late = el(id::cluster, cat({el(id::void_element, filled(70, 0)), uint_el(id::timestamp, 2000),
                                            simple_block(1, 0, true, {1}), simple_block(1, 40, false, {2})}));
    auto d = open(file(cat({av_tracks, late})));
    ASSERT_TRUE(d);
    // The seek enters with the walked timestamp 2000 rather than the index's, so pts come out at
    // 2000 ms and 2040 ms.
    EXPECT_EQ((*d)->seek(2000000), 2000000);
    EXPECT_EQ((**(*d)->read_packet()).pts, 2000000);
    EXPECT_EQ((**(*d)->read_packet()).pts, 2040000);
}

TEST(MkvSeek, DropsPendingPackets) {
    const Bytes laced = el(id::simple_block, block_body(1, 0, 0x02, {0x02, 1, 1, 1, 2, 3, 4}));
    auto d = open(file(cat({av_tracks, cluster(0, cat({simple_block(1, 0, true, {9}), laced}))})));
    ASSERT_TRUE(d);
    ASSERT_TRUE((*d)->read_packet());
    ASSERT_TRUE((*d)->read_packet());  // the first of three laced frames
    // Two laced frames are still pending. seek drops them, so the next read starts again at the
    // key frame {9}.
    EXPECT_EQ((*d)->seek(0), 0);
    EXPECT_EQ((**(*d)->read_packet()).data, Bytes{9});
}

}  // namespace
}  // namespace slx::mkv

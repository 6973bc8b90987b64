/*
 * Tests the order, timestamps and error behaviour of read_packet on files built in memory. Most
 * cases compare (track, pts, size) triples through brief and read_brief. Others check that errors
 * and end of stream repeat, and that clusters of unknown size, or clusters appended to a growing
 * source, are indexed once and read once.
 */
#include <gtest/gtest.h>

#include "testing/mkv_builder.hpp"
#include "testing/support.hpp"

namespace slx::mkv {
namespace {

using namespace build;

const Bytes head = cat({info(), tracks({track(1, 1, "V_VP9"), track(2, 2, "A_OPUS"), track(3, 3, "B_LOGO")})});

// (track, pts, size) of each packet, for compact comparisons.
using Brief = std::tuple<uint32_t, int64_t, size_t>;
std::vector<Brief> brief(const std::vector<Packet>& packets) {
    std::vector<Brief> out;
    for (const auto& p : packets) out.emplace_back(p.track_id, p.pts, p.data.size());
    return out;
}

// True only for a successful read that returned no packet, which is end of stream.
bool at_end(const MediaResult<std::optional<Packet>>& read) { return read && !*read; }

std::vector<Brief> read_brief(const Bytes& bytes) {
    auto d = open(bytes);
    EXPECT_TRUE(d) << d.error().to_string();
    // If open fails, the expectation records it and an empty list comes back, so the caller's
    // comparison fails as well.
    return d ? brief(read_all(**d)) : std::vector<Brief>{};
}

TEST(MkvRead, FileOrderAcrossClustersAndTracks) {
    const Bytes bytes = file(cat(
        {head,
         cluster(0, cat({simple_block(1, 0, true, filled(3, 0)), simple_block(3, 0, true, filled(9, 0)),  // not kept
                         simple_block(2, 5, true, filled(4, 0))})),
         el(id::void_element, filled(20, 0)),
         cluster(100, cat({el(id::block_group,
                              cat({el(id::block, block_body(2, 0, 0, filled(6, 0))), uint_el(id::block_duration, 20)})),
                           simple_block(1, 40, false, filled(2, 0))}))}));
    // Millisecond ticks become microsecond pts: cluster 0 plus relative 5 gives 5000, and cluster
    // 100 plus relative 40 gives 140000. The void element between the clusters and the block of
    // track 3 yield no packets.
    EXPECT_EQ(read_brief(bytes), (std::vector<Brief>{{1, 0, 3}, {2, 5000, 4}, {2, 100000, 6}, {1, 140000, 2}}));
}

TEST(MkvRead, TimestampBeyondTheClusterHead) {
    // The head read holds 64 payload bytes; a Timestamp behind them is found by reading.
    const Bytes late =
        el(id::cluster,
           cat({el(id::void_element, filled(70, 0)), uint_el(id::timestamp, 500), simple_block(1, 10, true, {1})}));
    auto d = open(file(cat({head, late})));
    ASSERT_TRUE(d);
    ASSERT_EQ((*d)->clusters().size(), 1u);
    // The index holds 0 because the Timestamp lies past the head bytes. Reading applies 500, so
    // relative 10 lands at 510000.
    EXPECT_EQ((*d)->clusters()[0].timestamp, 0u);
    EXPECT_EQ(brief(read_all(**d)), (std::vector<Brief>{{1, 510000, 1}}));
}

TEST(MkvRead, DamagedHeaderSkipsTheRestOfItsCluster) {
    // The two zero bytes fail to parse as a header, so block {2} is lost and reading resumes in
    // the next cluster at 20 ms.
    const Bytes damaged = el(id::cluster, cat({uint_el(id::timestamp, 0), simple_block(1, 0, true, {1}),
                                               Bytes{0x00, 0x00}, simple_block(1, 1, true, {2})}));
    const Bytes open_ended = el(id::cluster, cat({uint_el(id::timestamp, 10), simple_block(1, 0, true, {3}),
                                                  el_open(0xEC, {}), simple_block(1, 1, true, {4})}));
    EXPECT_EQ(read_brief(file(cat({head, damaged, cluster(20, simple_block(1, 0, true, {5}))}))),
              (std::vector<Brief>{{1, 0, 1}, {1, 20000, 1}}));
    // The unknown-size element 0xEC cannot be skipped over, so block {4} is dropped.
    EXPECT_EQ(read_brief(file(cat({head, open_ended, cluster(20, simple_block(1, 0, true, {5}))}))),
              (std::vector<Brief>{{1, 10000, 1}, {1, 20000, 1}}));
}

TEST(MkvRead, BlockErrorStaysOnTheElement) {
    const Bytes bytes =
        file(cat({head, cluster(0, cat({simple_block(1, 0, true, {1}), el(id::simple_block, {0xFF, 0, 0, 0}),
                                        simple_block(1, 1, true, {2})}))}));
    auto d = open(bytes);
    ASSERT_TRUE(d);
    ASSERT_TRUE((*d)->read_packet());
    // The block whose track number does not decode is never passed over: each call fails on it
    // again.
    for (int i = 0; i < 2; ++i) EXPECT_EQ((*d)->read_packet().error(), MediaError::invalid("block track number"));
}

TEST(MkvRead, BlockPastTheEndOfTheSource) {
    Bytes bytes = file(cat({head, cluster(0, simple_block(1, 0, true, filled(50, 1)))}));
    // Cutting 10 bytes truncates the 50-byte block. Open still succeeds, but reading the block
    // fails with eof.
    bytes.erase(bytes.end() - 10, bytes.end());
    auto d = open(bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)->read_packet().error(), MediaError::eof());
}

TEST(MkvRead, EndOfStreamRepeats) {
    auto d = open(file(cat({head, cluster(0, simple_block(1, 0, true, {1}))})));
    ASSERT_TRUE(d);
    EXPECT_EQ(read_all(**d).size(), 1u);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(at_end((*d)->read_packet()));
}

// Clusters of unknown size, as a live recorder writes them: each runs into the next.
Bytes live_file(int clusters) {
    Bytes body = head;
    for (int c = 0; c < clusters; ++c)
        body = cat({body, el_open(id::cluster, cat({uint_el(id::timestamp, 100 * c), simple_block(1, 0, true, {1}),
                                                    simple_block(2, 50, true, {2, 2})}))});
    // The segment is open-ended too, so every cluster added after it belongs to it.
    return cat({ebml_header(), el_open(id::segment, body)});
}

TEST(MkvRead, OpenEndedClustersAreIndexedOnceAndReadOnce) {
    auto d = open(live_file(4));
    ASSERT_TRUE(d);
    ASSERT_EQ((*d)->clusters().size(), 1u);  // the open walk stops at the first
    const auto first = brief(read_all(**d));
    // Four clusters give two packets each, so cluster c yields pts 100000·c and 100000·c + 50000.
    ASSERT_EQ(first.size(), 8u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(std::get<1>(first[i]), static_cast<int64_t>(i / 2) * 100000 + (i % 2) * 50000) << i;
    const auto index = (*d)->clusters();
    // Reading through the open-ended clusters indexed the other three.
    ASSERT_EQ(index.size(), 4u);
    for (size_t i = 1; i < index.size(); ++i) {
        EXPECT_LT(index[i - 1].data_start, index[i].data_start);
        EXPECT_EQ(index[i].timestamp, 100 * i);
    }
    // Past the end nothing is found again; a seek and a re-read index nothing twice.
    EXPECT_TRUE(at_end((*d)->read_packet()));
    EXPECT_EQ((*d)->seek(0), 0);
    EXPECT_EQ(brief(read_all(**d)), first);
    // Track 1 is the video reference. Its key frame at 100 ms is the last one at or before 150 ms,
    // and clusters 1 to 3 then yield 6 packets.
    EXPECT_EQ((*d)->seek(150000), 100000);
    EXPECT_EQ(brief(read_all(**d)).size(), 6u);
    EXPECT_EQ((*d)->clusters(), index);
}

TEST(MkvRead, OpenEndedClusterAfterSizedOnes) {
    const Bytes body = cat({head, cluster(0, simple_block(1, 0, true, {1})),
                            el_open(id::cluster, cat({uint_el(id::timestamp, 10), simple_block(1, 0, true, {2}),
                                                      cluster(20, simple_block(1, 0, true, {3})),
                                                      cluster(30, simple_block(1, 0, true, {4}))}))});
    auto d = open(file(body));
    ASSERT_TRUE(d);
    const auto packets = brief(read_all(**d));
    // Clusters 20 and 30 are sized and lie inside the open-ended cluster 10, so they are read as
    // nested clusters.
    EXPECT_EQ(packets, (std::vector<Brief>{{1, 0, 1}, {1, 10000, 1}, {1, 20000, 1}, {1, 30000, 1}}));
    EXPECT_EQ((*d)->clusters().size(), 4u);
    ASSERT_EQ((*d)->seek(0), 0);
    EXPECT_EQ(brief(read_all(**d)), packets);
    // Indexing again after a seek adds no duplicates.
    EXPECT_EQ((*d)->clusters().size(), 4u);
}

// A source whose bytes can grow while it is read.
class GrowingMkvSource final : public MediaSource {
public:
    explicit GrowingMkvSource(std::shared_ptr<Bytes> bytes) : bytes_(std::move(bytes)) {}
    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
        // A read past the current end returns 0 bytes rather than an error. length reports the
        // current size, so appended bytes are visible at once.
        if (offset >= bytes_->size()) return 0;
        const size_t n = std::min<size_t>(dst.size(), bytes_->size() - offset);
        std::copy_n(bytes_->begin() + static_cast<ptrdiff_t>(offset), n, dst.begin());
        return n;
    }
    std::optional<uint64_t> length() override { return bytes_->size(); }

private:
    // Shared with the test, which appends to it after open.
    std::shared_ptr<Bytes> bytes_;
};

TEST(MkvRead, FindsClustersAppendedToAGrowingFile) {
    const struct {
        const char* name;
        Bytes start;
    } cases[] = {
        {"sized clusters",
         cat({ebml_header(), el_open(id::segment, cat({head, cluster(0, simple_block(1, 0, true, {1}))}))})},
        {"open-ended clusters", live_file(1)},
    };
    for (const auto& c : cases) {
        auto bytes = std::make_shared<Bytes>(c.start);
        auto d = MkvDemuxer::open(SourceReader(std::make_unique<GrowingMkvSource>(bytes)));
        ASSERT_TRUE(d) << c.name;
        const size_t before = read_all(**d).size();
        const Bytes more = cluster(500, simple_block(1, 0, true, {9, 9, 9}));
        // Appended after everything was read: in both layouts the next read_all must return only
        // the new cluster, at 500 ms.
        bytes->insert(bytes->end(), more.begin(), more.end());
        EXPECT_EQ(brief(read_all(**d)), (std::vector<Brief>{{1, 500000, 3}})) << c.name << " after " << before;
    }
}

TEST(MkvRead, TooManyClusters) {
    Bytes body = tracks({track(1, 2, "A_OPUS")});
    const Bytes empty_cluster = el(id::cluster, {});
    // One more empty cluster than max_clusters makes open fail.
    body.reserve(body.size() + (max_clusters + 1) * empty_cluster.size());
    for (size_t i = 0; i <= max_clusters; ++i) body.insert(body.end(), empty_cluster.begin(), empty_cluster.end());
    EXPECT_EQ(open(file(body)).error(), MediaError::invalid("too many clusters"));
}

}  // namespace
}  // namespace slx::mkv

/*
 * Tests parse_block and parse_block_group on hand-built block bodies: how each lacing mode splits
 * frames, which error each kind of damaged or cut-short block gives, packet timing in microseconds
 * from cluster ticks, key flags, and what BlockDuration, ReferenceBlock and DiscardPadding do
 * inside a BlockGroup. Every case runs against the shared `context`, whose time base makes one
 * tick a millisecond. `simple` parses one block with its key flag taken from the flags byte and no
 * BlockDuration.
 */
#include <gtest/gtest.h>

#include "demux/mkv/mkv_block_impl.hpp"
#include "testing/mkv_builder.hpp"

namespace slx::mkv {
namespace {

using namespace build;

// Lacing values as they sit in the block's flags byte. 0x80, used in the cases below, is the key
// frame bit, and a flags byte of 0 or 0x80 means no lacing.
constexpr uint8_t xiph = 0x02, fixed = 0x04, ebml = 0x06;

// Sorted by track number, as BlockContext requires. Track 1 has no default duration, so its
// packets get duration 0. Track 2's packets step and last 20000 µs each. Track 3's delay moves
// every pts down by 6500 µs.
const MkvTrack block_tracks[] = {
    {1, 0, 0},
    {2, 20000000, 0},  // 20 ms frames
    {3, 0, 6500},      // 6.5 ms codec delay
};
// One tick is 1000000 / 1000000000 s = 1 ms, so a block at tick t gets pts t * 1000 µs; for
// example, cluster 1000 plus relative 10 gives 1010000.
const BlockContext context{block_tracks, {1000000, 1000000000}};

// Packet sizes in order, so a whole split can be compared against one expected vector.
std::vector<size_t> sizes(const std::vector<Packet>& packets) {
    std::vector<size_t> out;
    for (const auto& p : packets) out.push_back(p.data.size());
    return out;
}

// Parses a SimpleBlock body with the key flag read from the block itself and no BlockDuration.
MediaResult<std::vector<Packet>> simple(const Bytes& body, uint64_t cluster_timestamp = 0) {
    return parse_block(context, body, cluster_timestamp, KeyMode::FromFlags, std::nullopt);
}

// The lace count byte holds frames minus one, so 2 means three frames. In the Xiph case the sizes
// are 0xFF + 0x2D = 300 and 0x0A = 10, and the last frame takes 330 - 310 = 20. In the EBML case
// 0x40 0x64 is the vint 100, 0xBE is a signed difference of -1 giving 99, and the last frame takes
// 206 - 199 = 7.
TEST(MkvBlock, LacingModesSplitFrames) {
    Bytes ebml_data = cat({{0x02, 0x40, 0x64, 0xBE}, filled(100 + 99 + 7, 0xAB)});
    const struct {
        const char* name;
        Bytes body;
        std::vector<size_t> sizes;
    } cases[] = {
        {"no lacing", block_body(1, 0, 0x80, filled(5, 1)), {5}},
        {"xiph FF 2D 0A", block_body(1, 0, xiph, cat({{0x02, 0xFF, 0x2D, 0x0A}, filled(330, 1)})), {300, 10, 20}},
        {"xiph single frame", block_body(1, 0, xiph, cat({{0x00}, filled(9, 1)})), {9}},
        {"fixed 3 over 10", block_body(1, 0, fixed, cat({{0x02}, filled(10, 1)})), {3, 3, 3}},
        {"ebml 100, -1, rest", block_body(1, 0, ebml, ebml_data), {100, 99, 7}},
        {"ebml count 0", block_body(1, 0, ebml, cat({{0x00}, filled(12, 1)})), {12}},
        {"ebml two frames", block_body(1, 0, ebml, cat({{0x01, 0x83}, filled(8, 1)})), {3, 5}},
        {"empty frame", block_body(1, 0, 0x80, {}), {0}},
    };
    for (const auto& c : cases) {
        const auto packets = simple(c.body);
        ASSERT_TRUE(packets) << c.name << ": " << packets.error().to_string();
        EXPECT_EQ(sizes(*packets), c.sizes) << c.name;
    }
}

// Each frame's bytes follow the lace header (count 0x01, one stated size 0x02) in lace order.
TEST(MkvBlock, FrameBytesFollowInOrder) {
    const auto packets = simple(block_body(1, 0, xiph, {0x01, 0x02, 'a', 'b', 'c', 'd'}));
    ASSERT_TRUE(packets);
    EXPECT_EQ((*packets)[0].data, (Bytes{'a', 'b'}));
    EXPECT_EQ((*packets)[1].data, (Bytes{'c', 'd'}));
}

// A leading 0x00 cannot start a vint. A lone 0xFF is a vint with every value bit set, which is an
// unknown size and is refused as a track number. In "ebml negative size" the first frame is 1 byte
// and 0xBD is the difference -2, so the second frame would be -1 bytes.
TEST(MkvBlock, DamagedBlocks) {
    const struct {
        const char* name;
        Bytes body;
        MediaError error;
    } cases[] = {
        {"empty", {}, MediaError::eof()},
        {"track number 0 byte", {0x00, 0, 0, 0}, MediaError::invalid("bad EBML variable-length integer")},
        {"track number all ones", {0xFF, 0, 0, 0}, MediaError::invalid("block track number")},
        {"two bytes after the number", {0x81, 0, 0}, MediaError::eof()},
        {"laced without a count byte", {0x81, 0, 0, xiph}, MediaError::eof()},
        {"xiph sizes run out", block_body(1, 0, xiph, {0x03, 0x05, 0xFF}), MediaError::eof()},
        {"xiph count past the block", block_body(1, 0, xiph, {0x05, 0x01, 0x01}), MediaError::eof()},
        {"xiph sizes past the data", block_body(1, 0, xiph, {0x01, 0x09, 1, 2, 3}), MediaError::eof()},
        {"ebml size all ones", block_body(1, 0, ebml, {0x02, 0xFF, 0x81, 1, 2}), MediaError::invalid("lace size")},
        {"ebml difference all ones", block_body(1, 0, ebml, {0x02, 0x81, 0xFF, 1, 2}),
         MediaError::invalid("lace size")},
        {"ebml negative size", block_body(1, 0, ebml, {0x02, 0x81, 0xBD, 1, 2}),
         MediaError::invalid("negative lace size")},
        {"ebml bad vint", block_body(1, 0, ebml, {0x02, 0x00, 1}),
         MediaError::invalid("bad EBML variable-length integer")},
        {"ebml sizes run out", block_body(1, 0, ebml, {0x02, 0x81}), MediaError::eof()},
        {"ebml sizes past the data", block_body(1, 0, ebml, {0x02, 0x90, 0xBF, 1, 2}), MediaError::eof()},
    };
    for (const auto& c : cases) EXPECT_EQ(simple(c.body).error(), c.error) << c.name;
}

// Track 9 is not kept, so the result is an empty success. The lace {0x05} is never examined; for a
// kept track it would run out of bytes.
TEST(MkvBlock, UnknownTrackGivesNothing) {
    const auto packets = simple(block_body(9, 0, xiph, {0x05}));
    ASSERT_TRUE(packets);
    EXPECT_TRUE(packets->empty());
}

// Laced frames get pts 1010000, 1030000 and 1050000, each with dts equal to pts.
TEST(MkvBlock, Timing) {
    // Laced frames step by the default duration; each gets it as duration.
    auto laced = simple(block_body(2, 10, fixed, cat({{0x02}, filled(6, 1)})), 1000);
    ASSERT_TRUE(laced);
    ASSERT_EQ(laced->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*laced)[i].pts, 1010000 + 20000 * static_cast<int64_t>(i));
        EXPECT_EQ((*laced)[i].dts, (*laced)[i].pts);
        EXPECT_EQ((*laced)[i].duration, 20000);
        EXPECT_EQ((*laced)[i].track_id, 2u);
    }
    // Codec delay comes off every timestamp; a negative offset at 0 stays negative.
    EXPECT_EQ((*simple(block_body(3, 0, 0x80, {1})))[0].pts, -6500);
    // A relative of -40 at cluster 0 gives -40 ticks, kept negative rather than wrapped, so -40000
    // µs.
    EXPECT_EQ((*simple(block_body(1, -40, 0x80, {1})))[0].pts, -40000);
    // Track 1 has no default duration and the block has no BlockDuration, so the packet's duration
    // is 0.
    EXPECT_EQ((*simple(block_body(1, 0, 0x80, {1})))[0].duration, 0);
}

// With FromFlags the 0x80 bit decides; KeyMode::Key and KeyMode::NonKey override the flags byte
// either way.
TEST(MkvBlock, KeyFlags) {
    EXPECT_TRUE((*simple(block_body(1, 0, 0x80, {1})))[0].key_frame);
    EXPECT_FALSE((*simple(block_body(1, 0, 0x00, {1})))[0].key_frame);
    const Bytes body = block_body(1, 0, 0x00, {1});
    EXPECT_TRUE((*parse_block(context, body, 0, KeyMode::Key, std::nullopt))[0].key_frame);
    EXPECT_FALSE((*parse_block(context, block_body(1, 0, 0x80, {1}), 0, KeyMode::NonKey, std::nullopt))[0].key_frame);
}

// Parses BlockGroup children at cluster timestamp 0.
MediaResult<std::vector<Packet>> group(const Bytes& children) { return parse_block_group(context, children, 0); }

// Expected values per case: each packet's duration and trim_end in µs, plus the key flag every
// packet must carry. Only the last packet is trimmed: 6500000 of padding gives 6500. The trim is
// capped at 20000 in "padding longer than the packet" but stays uncapped at 7000 after a 3-tick
// BlockDuration and at 90000 for a packet of unknown duration. A negative padding of -100 trims
// nothing.
TEST(MkvBlockGroup, ReferenceDurationAndPadding) {
    const Bytes two_xiph = block_body(2, 0, xiph, {0x01, 0x02, 1, 2, 3, 4});
    const Bytes two_ebml = block_body(2, 0, ebml, {0x01, 0x82, 1, 2, 3, 4});
    const struct {
        const char* name;
        Bytes children;
        std::vector<int64_t> durations;
        std::vector<int64_t> trims;
        bool key;
    } cases[] = {
        {"plain", el(id::block, two_xiph), {20000, 20000}, {0, 0}, true},
        {"referenced", cat({el(id::block, two_xiph), uint_el(id::reference_block, 1)}), {20000, 20000}, {0, 0}, false},
        {"duration 40", cat({uint_el(id::block_duration, 40), el(id::block, two_xiph)}), {40000, 40000}, {0, 0}, true},
        {"ebml ignores duration",
         cat({uint_el(id::block_duration, 40), el(id::block, two_ebml)}),
         {20000, 20000},
         {0, 0},
         true},
        {"padding",
         cat({el(id::block, two_xiph), uint_el(id::discard_padding, 6500000)}),
         {20000, 20000},
         {0, 6500},
         true},
        {"padding longer than the packet",
         cat({el(id::block, two_xiph), uint_el(id::discard_padding, 90000000)}),
         {20000, 20000},
         {0, 20000},
         true},
        {"padding longer than the block's own duration",
         cat({uint_el(id::block_duration, 3), el(id::block, two_xiph), uint_el(id::discard_padding, 7000000)}),
         {3000, 3000},
         {0, 7000},
         true},
        {"padding on a packet of unknown duration",
         cat({el(id::block, block_body(1, 0, 0, {1, 2, 3})), uint_el(id::discard_padding, 90000000)}),
         {0},
         {90000},
         true},
        {"negative padding",
         cat({el(id::block, two_xiph), el(id::discard_padding, {0xFF, 0x9C})}),
         {20000, 20000},
         {0, 0},
         true},
        {"last Block wins",
         cat({el(id::block, block_body(1, 0, 0, {1, 2, 3})), el(id::block, two_xiph)}),
         {20000, 20000},
         {0, 0},
         true},
    };
    for (const auto& c : cases) {
        const auto packets = group(c.children);
        ASSERT_TRUE(packets) << c.name;
        std::vector<int64_t> durations, trims;
        for (const auto& p : *packets) {
            durations.push_back(p.duration);
            trims.push_back(p.trim_end);
            EXPECT_EQ(p.key_frame, c.key) << c.name;
        }
        EXPECT_EQ(durations, c.durations) << c.name;
        EXPECT_EQ(trims, c.trims) << c.name;
    }
}

// A group with no Block is an empty success. 0xA1 with size 0x85 claims 5 payload bytes where one
// follows, so splitting the children fails. A Block of track 1 followed by a single byte is short
// of its 3 fixed bytes.
TEST(MkvBlockGroup, WithoutBlockOrDamaged) {
    EXPECT_TRUE(group(uint_el(id::block_duration, 40))->empty());
    EXPECT_EQ(group({0xA1, 0x85, 0x81}).error(), MediaError::eof());
    EXPECT_EQ(group(el(id::block, {0x81, 0x00})).error(), MediaError::eof());
}

}  // namespace
}  // namespace slx::mkv

/*
 * Tests box splitting and extent resolution on bytes built by the mp4test helpers. The cases cover
 * all three size forms, the same forms in a growing file where a box that cannot be measured
 * answers nullopt, and damaged sizes that must fail with eof or invalid instead of reading past
 * the bytes.
 */
#include "demux/mp4/mp4_box.hpp"

#include <gtest/gtest.h>

#include "testing/mp4_boxes.hpp"

namespace slx::mp4 {
namespace {

using namespace mp4test;

TEST(Mp4SplitBoxes, ReadsSizesOfEveryForm) {
    // The second box's 64-bit size of 19 is 16 header bytes plus 3 payload bytes; the third, with
    // size 0, runs to the end and takes the last two bytes.
    const Bytes bytes = cat({box("aaaa", Bytes{1, 2}), cat({u32(1), chars("bbbb"), u64(19), Bytes{3, 4, 5}}),
                             cat({u32(0), chars("cccc"), Bytes{6, 7}})});
    auto children = split_boxes(bytes);
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 3u);
    EXPECT_EQ((*children)[0].type, fourcc("aaaa"));
    EXPECT_EQ(Bytes((*children)[0].payload.begin(), (*children)[0].payload.end()), (Bytes{1, 2}));
    EXPECT_EQ(Bytes((*children)[1].payload.begin(), (*children)[1].payload.end()), (Bytes{3, 4, 5}));
    EXPECT_EQ((*children)[2].type, fourcc("cccc"));
    EXPECT_EQ(Bytes((*children)[2].payload.begin(), (*children)[2].payload.end()), (Bytes{6, 7}));
}

TEST(Mp4ResolveBox, EveryFormInAFixedAndAGrowingFile) {
    const auto fixed = FileGrowth::Fixed, grows = FileGrowth::MayGrow;
    const MediaError invalid = MediaError::invalid("box size smaller than its header");
    // Fixed files fail where growing ones answer nullopt, while a known 32- or 64-bit size gives
    // the same extent either way.
    const struct {
        const char* name;
        TopBoxHeader header;
        std::optional<uint64_t> room;
        FileGrowth growth;
        MediaResult<std::optional<BoxExtent>> extent;
    } cases[] = {
        {"32-bit size", {24, 0, {}}, 100, fixed, BoxExtent{24, 8}},
        {"64-bit size", {1, 0, 40}, 100, fixed, BoxExtent{40, 16}},
        {"to the end", {0, 0, {}}, 100, fixed, BoxExtent{100, 8}},
        {"to the end of an unknown length",
         {0, 0, {}},
         {},
         fixed,
         std::unexpected(MediaError::invalid("box to end of file on a source of unknown length"))},
        {"cut 64-bit size", {1, 0, {}}, 100, fixed, std::unexpected(MediaError::eof())},
        {"32-bit size below the header", {7, 0, {}}, 100, fixed, std::unexpected(invalid)},
        {"64-bit size below the header", {1, 0, 15}, 100, fixed, std::unexpected(invalid)},
        {"growing: 32-bit size", {24, 0, {}}, {}, grows, BoxExtent{24, 8}},
        {"growing: 64-bit size", {1, 0, 40}, {}, grows, BoxExtent{40, 16}},
        {"growing: to the end", {0, 0, {}}, 100, grows, std::nullopt},
        {"growing: cut 64-bit size", {1, 0, {}}, {}, grows, std::nullopt},
        {"growing: size below the header", {7, 0, {}}, {}, grows, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto extent = resolve_box(c.header, c.room, c.growth);
        ASSERT_EQ(extent.has_value(), c.extent.has_value());
        if (!extent) {
            // Errors are compared through to_string, and extents field by field below.
            EXPECT_EQ(extent.error().to_string(), c.extent.error().to_string());
            continue;
        }
        ASSERT_EQ(extent->has_value(), c.extent->has_value());
        if (!*extent) continue;
        EXPECT_EQ((*extent)->size, (*c.extent)->size);
        EXPECT_EQ((*extent)->header_length, (*c.extent)->header_length);
    }
}

TEST(Mp4SplitBoxes, DamagedSizes) {
    // Size 100 with only 10 payload bytes fails with eof from take, and seven trailing bytes are
    // too few for a header, so they add no child.
    const struct {
        const char* name;
        Bytes bytes;
        MediaResult<size_t> children;
    } cases[] = {
        {"seven trailing bytes are ignored", cat({box("aaaa", {}), zeros(7)}), 1},
        {"size below the header", cat({u32(7), chars("aaaa")}), fail_invalid("box size smaller than its header")},
        {"64-bit size below its header", cat({u32(1), chars("aaaa"), u64(15)}),
         fail_invalid("box size smaller than its header")},
        {"64-bit size cut short", cat({u32(1), chars("aaaa"), u32(0)}), fail_eof()},
        {"payload past the parent", cat({u32(100), chars("aaaa"), zeros(10)}), fail_eof()},
        {"huge 64-bit size", cat({u32(1), chars("aaaa"), u64(~0ull)}), fail_eof()},
    };
    for (const auto& c : cases) {
        auto children = split_boxes(c.bytes);
        // The child list is reduced to its count, so successes and errors compare as one
        // MediaResult.
        auto count = children ? MediaResult<size_t>(children->size()) : std::unexpected(children.error());
        EXPECT_EQ(count, c.children) << c.name;
    }
}

}  // namespace
}  // namespace slx::mp4

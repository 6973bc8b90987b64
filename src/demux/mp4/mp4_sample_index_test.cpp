/*
 * Tests that expand "stbl" sample tables into samples and that check the time and key-frame
 * helpers of SampleIndex. Each table test builds box bytes with the mp4test helpers, runs them
 * through expand, and compares the result with the expected values of one named case. Because the
 * cases run in a loop, the case name is streamed into every assertion message so a failure says
 * which case broke.
 */
#include "demux/mp4/mp4_sample_index.hpp"

#include <gtest/gtest.h>

#include "testing/mp4_boxes.hpp"

namespace slx::mp4 {
namespace {

using namespace mp4test;

// Splits the raw bytes into child boxes first, as a parsed "stbl" would be. A split error is
// returned unchanged. The default room is the whole file budget, so only the per-track limit
// applies unless a case passes a smaller room.
MediaResult<std::vector<SampleEntry>> expand(const Bytes& tables, size_t file_room = max_file_samples) {
    auto children = split_boxes(tables);
    if (!children) return std::unexpected(children.error());
    return read_sample_tables(*children, file_room);
}

// Keeps only the offsets, so the chunk-walk cases do not depend on times or keys.
std::vector<uint64_t> offsets_of(const std::vector<SampleEntry>& samples) {
    std::vector<uint64_t> out;
    for (const auto& s : samples) out.push_back(s.offset);
    return out;
}

// Worked case two: chunk 1 holds two samples, 100 and 100+1; chunk 2 holds one sample at 200;
// chunk 3 holds the last two, 300 and 300+4, where 4 is the size of the fourth sample. In "the run
// listed last wins", both runs name chunk 1 and the second run's 2 samples apply, so chunk 2 holds
// the one sample that is left.
TEST(Mp4SampleTables, ChunkWalk) {
    const struct {
        const char* name;
        Bytes tables;
        std::vector<uint64_t> offsets;
    } cases[] = {
        {"the walk stops at the sample count",
         cat({stsz({10, 20, 30}), pair_table("stsc", {{1, 5}}), stco({1000})}),
         {1000, 1010, 1030}},
        {"runs change at their first chunk",
         cat({stsz({1, 2, 3, 4, 5}), pair_table("stsc", {{1, 2}, {2, 1}, {3, 2}}), stco({100, 200, 300})}),
         {100, 101, 200, 300, 304}},
        {"a run of 0 samples adds nothing",
         cat({stsz({1, 2}), pair_table("stsc", {{1, 1}, {2, 0}, {3, 1}}), stco({100, 200, 300})}),
         {100, 300}},
        {"the run listed last wins",
         cat({stsz({1, 1, 1}), pair_table("stsc", {{1, 1}, {1, 2}}), stco({100, 200})}),
         {100, 101, 200}},
        {"co64 wins over stco",
         cat({stsz_constant(8, 2), pair_table("stsc", {{1, 1}}), stco({1, 2}),
              full_box("co64", 0, 0, cat({u32(2), u64(1ull << 40), u64(5)}))}),
         {1ull << 40, 5}},
        {"no stsz: no samples", cat({stco({100})}), {}},
        {"constant sizes", cat({stsz_constant(7, 3), pair_table("stsc", {{1, 3}}), stco({50})}), {50, 57, 64}},
    };
    // ASSERT_TRUE ends the whole test at the first case that fails to expand, so later cases are
    // not checked after it.
    for (const auto& c : cases) {
        auto samples = expand(c.tables);
        ASSERT_TRUE(samples) << c.name << ": " << samples.error().to_string();
        EXPECT_EQ(offsets_of(*samples), c.offsets) << c.name;
    }
}

// In stts, 2 samples of 100 ticks give dts 0 and 100. The second ctts value, 0xFFFFFF9C, is read
// as signed and becomes -100. The stss numbers count from 1, so 1 and 3 mark samples 0 and 2,
// while 0 and 99 match no sample.
TEST(Mp4SampleTables, TimesAndKeys) {
    auto samples =
        expand(cat({stsz({1, 1, 1, 1}), pair_table("stsc", {{1, 4}}), stco({0}), pair_table("stts", {{2, 100}}),
                    pair_table("ctts", {{1, 200}, {1, 0xFFFFFF9C}}), stss({1, 0, 3, 99})}));
    ASSERT_TRUE(samples);
    const int64_t dts[] = {0, 100, 200, 200};  // past the stts entries: the running time, no duration
    const uint32_t duration[] = {100, 100, 0, 0};
    const int32_t offset[] = {200, -100, 0, 0};
    const uint8_t key[] = {1, 0, 1, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*samples)[i].dts, dts[i]) << i;
        EXPECT_EQ((*samples)[i].duration, duration[i]) << i;
        EXPECT_EQ((*samples)[i].composition_offset, offset[i]) << i;
        EXPECT_EQ((*samples)[i].key, key[i]) << i;
    }
    // An stss with no entries marks every sample as non-key. With no stss at all, every sample
    // stays key.
    auto no_keys = expand(cat({stsz({1, 1}), pair_table("stsc", {{1, 2}}), stco({0}), stss({})}));
    ASSERT_TRUE(no_keys);
    EXPECT_EQ((*no_keys)[0].key + (*no_keys)[1].key, 0);
    auto all_keys = expand(cat({stsz({1, 1}), pair_table("stsc", {{1, 2}}), stco({0})}));
    EXPECT_EQ((*all_keys)[0].key + (*all_keys)[1].key, 2);
}

// In "huge stsz without its sizes", the count 0xFFFFFFFF is above max_track_samples but the
// expected error is eof, not the count limit. With a constant size there is no list to run short,
// so the count limit is what fails.
TEST(Mp4SampleTables, Faults) {
    const auto base = [](const Bytes& stsz_box) { return cat({stsz_box, pair_table("stsc", {{1, 1}}), stco({0})}); };
    const struct {
        const char* name;
        Bytes tables;
        size_t file_room;
        MediaError error;
    } cases[] = {
        {"chunks run out", cat({stsz({1, 1, 1}), pair_table("stsc", {{1, 1}}), stco({0, 10})}), max_file_samples,
         MediaError::invalid("stsz and stsc/stco disagree on sample count")},
        {"stsc starting at chunk 2", cat({stsz({1}), pair_table("stsc", {{2, 1}}), stco({0, 10})}), max_file_samples,
         MediaError::invalid("stsc does not cover chunk 1")},
        {"empty stsc", cat({stsz({1}), pair_table("stsc", {}), stco({0})}), max_file_samples,
         MediaError::invalid("stsc does not cover chunk 1")},
        {"no chunk offsets", cat({stsz({1}), pair_table("stsc", {{1, 1}})}), max_file_samples,
         MediaError::invalid("stbl without chunk offsets")},
        {"no stsc", cat({stsz({1}), stco({0})}), max_file_samples, MediaError::invalid("stbl without stsc")},
        {"sizes missing from stsz", base(full_box("stsz", 0, 0, cat({u32(0), u32(3), u32(1)}))), max_file_samples,
         MediaError::eof()},
        {"huge stsz without its sizes", base(full_box("stsz", 0, 0, cat({u32(0), u32(0xFFFFFFFF)}))), max_file_samples,
         MediaError::eof()},
        {"constant size, too many samples", base(stsz_constant(1, max_track_samples + 1)), max_file_samples,
         MediaError::invalid("too many samples in a track")},
        {"more than the file has room for", base(stsz_constant(1, 10)), 9,
         MediaError::invalid("too many samples in the file")},
        {"stco shorter than its count",
         cat({stsz({1}), pair_table("stsc", {{1, 1}}), full_box("stco", 0, 0, cat({u32(2), u32(0)}))}),
         max_file_samples, MediaError::eof()},
        {"stts shorter than its count", cat({base(stsz({1})), full_box("stts", 0, 0, cat({u32(1), u32(1)}))}),
         max_file_samples, MediaError::eof()},
        {"stss without version", cat({base(stsz({1})), box("stss", {0, 0})}), max_file_samples, MediaError::eof()},
        {"stsz without its count", base(full_box("stsz", 0, 0, u32(0))), max_file_samples, MediaError::eof()},
    };
    // Compares the whole MediaError, kind and message, against the expected one.
    for (const auto& c : cases) {
        auto samples = expand(c.tables, c.file_room);
        ASSERT_FALSE(samples) << c.name;
        EXPECT_EQ(samples.error(), c.error) << c.name;
    }
}

// Sample 2 starts at (~0 - 5) + 2 * 0xFFFFFFFF, which overflows and is held at ~0. Its dts, 2 *
// 0xFFFFFFFF, fits in int64 without saturating.
TEST(Mp4SampleTables, OffsetsAndTimesSaturate) {
    auto samples = expand(
        cat({stsz({0xFFFFFFFF, 0xFFFFFFFF, 1}), pair_table("stsc", {{1, 3}}),
             full_box("co64", 0, 0, cat({u32(1), u64(~0ull - 5)})), pair_table("stts", {{0xFFFFFFFF, 0xFFFFFFFF}})}));
    ASSERT_TRUE(samples);
    EXPECT_EQ((*samples)[2].offset, ~0ull);
    EXPECT_EQ((*samples)[2].dts, 2 * int64_t{0xFFFFFFFF});
}

// end_ticks is 2048 - 1024 + 5 = 1029: the last sample's decode time plus its duration. Its
// composition offset of 10 is not added, although pts_ticks of the same sample is 2048 - 1024 + 10
// = 1034.
TEST(Mp4SampleIndex, KeyFramesAndTimes) {
    SampleIndex index;
    index.time_base = {1, 48000};
    index.edit_shift = -1024;
    index.samples = {{.dts = 0, .key = 1},
                     {.dts = 1024, .key = 0},
                     {.dts = 2048, .composition_offset = 10, .duration = 5, .key = 1}};
    index.rebuild_keyframes();
    EXPECT_EQ(index.keyframes, (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(index.pts_micros(index.samples[0]), -21333);  // -1024 / 48000 s, rounded half away from zero
    EXPECT_EQ(index.pts_ticks(index.samples[2]), 1034);
    EXPECT_EQ(index.end_ticks(), 2048 - 1024 + 5);
}

}  // namespace
}  // namespace slx::mp4

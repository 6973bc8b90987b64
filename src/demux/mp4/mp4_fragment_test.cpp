/*
 * Tests parse_moof and read_mvex on payloads built from box helpers. The moof is placed at offset
 * 1000, so expected data positions read as moof_at plus an offset. Each test builds fresh indexes,
 * parses, and checks the positions, times, key flags, limits and errors of the appended samples.
 */
#include "demux/mp4/mp4_fragment.hpp"

#include <gtest/gtest.h>

#include "testing/mp4_boxes.hpp"

namespace slx::mp4 {
namespace {

using namespace mp4test;

constexpr uint64_t moof_at = 1000;

Bytes tfhd(uint32_t flags, uint32_t track_id, const Bytes& fields = {}) {
    return full_box("tfhd", 0, flags, cat({u32(track_id), fields}));
}

// Always version 1, so the decode time is a 64-bit field.
Bytes tfdt(uint64_t time) { return full_box("tfdt", 1, 0, u64(time)); }

// A trun with the given flags; `fields` holds the optional fields and the per-sample values.
Bytes trun(uint32_t flags, uint32_t count, const Bytes& fields = {}) {
    return full_box("trun", 0, flags, cat({u32(count), fields}));
}

// Starts with an mfhd, which parse_moof passes over, then wraps each argument in its own traf.
Bytes moof_payload(std::initializer_list<Bytes> trafs) {
    Bytes out = full_box("mfhd", 0, 0, u32(1));
    for (const auto& t : trafs) out = cat({out, box("traf", t)});
    return out;
}

std::vector<SampleIndex> tracks(std::initializer_list<uint32_t> ids) {
    std::vector<SampleIndex> out;
    for (auto id : ids) {
        SampleIndex index;
        index.track_id = id;
        out.push_back(index);
    }
    return out;
}

// By default there are no trex entries and the full file limit applies.
MediaResult<void> parse(const Bytes& payload, std::vector<SampleIndex>& indexes,
                        const std::vector<TrexDefaults>& trex = {}, size_t room = max_file_samples) {
    return parse_moof(payload, moof_at, indexes, trex, room);
}

TEST(Mp4Fragments, DataPositions) {
    auto indexes = tracks({1});
    // Sizes per sample; the second run has no data offset and follows the first.
    const Bytes payload =
        moof_payload({cat({tfhd(0, 1), trun(0x201, 2, cat({u32(100), u32(10), u32(20)})), trun(0x200, 1, u32(5))})});
    // Flags 0x201 give a data offset of 100 and per-sample sizes 10 and 20, so samples start at
    // 1100 and 1110. The next run, with no offset, continues at 1130.
    ASSERT_TRUE(parse(payload, indexes));
    const auto& s = indexes[0].samples;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].offset, moof_at + 100);
    EXPECT_EQ(s[1].offset, moof_at + 110);
    EXPECT_EQ(s[2].offset, moof_at + 130);

    // Without any data offset the first run starts at the moof box; a base
    // data offset replaces the moof box as the base.
    auto plain = tracks({1});
    // tfhd flag 0x10 sets a default size of 7, and the run has neither an offset nor fields, so
    // its samples sit at 1000 and 1007.
    ASSERT_TRUE(parse(moof_payload({cat({tfhd(0x10, 1, u32(7)), trun(0, 2)})}), plain));
    EXPECT_EQ(plain[0].samples[0].offset, moof_at);
    EXPECT_EQ(plain[0].samples[1].offset, moof_at + 7);
    auto based = tracks({1});
    // tfhd 0x11 sets base 50000 and size 7; the run's data offset 0xFFFFFFF6 is -10 as int32,
    // giving 49990.
    ASSERT_TRUE(
        parse(moof_payload({cat({tfhd(0x11, 1, cat({u64(50'000), u32(7)})), trun(0x1, 1, u32(0xFFFFFFF6))})}), based));
    EXPECT_EQ(based[0].samples[0].offset, 50'000u - 10);
}

TEST(Mp4Fragments, DefaultsFlagsAndTimes) {
    auto indexes = tracks({1, 2});
    // trex flags 0x10000 mark samples as non-sync unless a run says otherwise.
    const std::vector<TrexDefaults> trex = {{.track_id = 2, .duration = 512, .size = 9, .flags = 0x10000}};
    // Track 2: trex defaults, tfhd replaces the duration, the first sample's
    // flags make it a key frame; composition offsets are signed.
    const Bytes traf2 = cat(
        {tfhd(0x8, 2, u32(256)), tfdt(5000), trun(0x805, 3, cat({u32(0), u32(0), u32(0xFFFFFFFE), u32(3), u32(4)}))});
    const Bytes traf9 = cat({tfhd(0, 9), trun(0, 3)});  // no such track: skipped
    ASSERT_TRUE(parse(moof_payload({traf9, traf2}), indexes, trex));
    EXPECT_TRUE(indexes[0].samples.empty());
    const auto& s = indexes[1].samples;
    ASSERT_EQ(s.size(), 3u);
    // trun 0x805 carries a zero data offset, first-sample flags of 0 and three composition
    // offsets. tfhd's 256 replaces trex's 512 duration, so dts steps 5000, 5256, 5512, and only
    // the first sample, with flags 0, is a key.
    const int64_t dts[] = {5000, 5256, 5512};
    const int32_t offsets[] = {-2, 3, 4};
    const uint8_t keys[] = {1, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i].dts, dts[i]);
        EXPECT_EQ(s[i].duration, 256u);
        EXPECT_EQ(s[i].size, 9u);
        EXPECT_EQ(s[i].composition_offset, offsets[i]);
        EXPECT_EQ(s[i].key, keys[i]);
    }
    // A fragment without tfdt carries on from the end of the track's last sample.
    ASSERT_TRUE(parse(moof_payload({cat({tfhd(0, 2), trun(0, 1)})}), indexes, trex));
    // The second fragment has no tfdt, so its sample starts at 5512 + 256 = 5768.
    EXPECT_EQ(indexes[1].samples.back().dts, 5768);
}

TEST(Mp4Fragments, Faults) {
    // In "short trun" only the flags word is present, so the count read hits the end. Flags 0x300
    // need 8 bytes per sample, 16 for two, but get 12. With room 10, the run of 6 passes and
    // leaves 4, so the run of 5 fails.
    const struct {
        const char* name;
        Bytes traf;
        size_t room;
        MediaError error;
    } cases[] = {
        {"traf without tfhd", trun(0, 1), max_file_samples, MediaError::invalid("traf without tfhd")},
        {"short tfhd", full_box("tfhd", 0, 0, u16(1)), max_file_samples, MediaError::eof()},
        {"tfhd without its base offset", tfhd(0x1, 1, u32(0)), max_file_samples, MediaError::eof()},
        {"short tfdt", cat({tfhd(0, 1), full_box("tfdt", 1, 0, u32(0))}), max_file_samples, MediaError::eof()},
        {"short trun", cat({tfhd(0, 1), full_box("trun", 0, 0, {})}), max_file_samples, MediaError::eof()},
        {"trun fields past the box", cat({tfhd(0, 1), trun(0x300, 2, zeros(12))}), max_file_samples, MediaError::eof()},
        {"too many samples in a run", cat({tfhd(0, 1), trun(0, max_track_samples + 1)}), max_file_samples,
         MediaError::invalid("too many samples in a track")},
        {"runs adding up past the track limit",
         cat({tfhd(0, 1), trun(0, max_track_samples / 2), trun(0, max_track_samples / 2 + 1)}), max_file_samples,
         MediaError::invalid("too many samples in a track")},
        {"more than the file has room for", cat({tfhd(0, 1), trun(0, 6), trun(0, 5)}), 10,
         MediaError::invalid("too many samples in the file")},
    };
    // Each case wraps its traf in a moof for track 1 with no trex and expects exactly the listed
    // error.
    for (const auto& c : cases) {
        auto indexes = tracks({1});
        auto done = parse(moof_payload({c.traf}), indexes, {}, c.room);
        ASSERT_FALSE(done) << c.name;
        EXPECT_EQ(done.error(), c.error) << c.name;
    }
}

TEST(Mp4Fragments, PositionsAndTimesSaturate) {
    auto indexes = tracks({1});
    // tfhd 0x19 sets base ~0-10 and default duration and size 0xFFFFFFFF, and tfdt holds all ones,
    // so the second sample's offset and dts must saturate instead of wrapping.
    const Bytes traf = cat({tfhd(0x19, 1, cat({u64(~0ull - 10), u32(0xFFFFFFFF), u32(0xFFFFFFFF)})),
                            full_box("tfdt", 1, 0, u64(~0ull)), trun(0, 2)});
    ASSERT_TRUE(parse(moof_payload({traf}), indexes));
    EXPECT_EQ(indexes[0].samples[1].offset, ~0ull);
    EXPECT_EQ(indexes[0].samples[1].dts, INT64_MAX);
}

TEST(Mp4Fragments, TrexNeedsItsFields) {
    std::vector<TrexDefaults> trex;
    // zeros(16) after the four-byte flags word gives 20 bytes, under the 24 that read_mvex needs.
    const Bytes short_trex = full_box("trex", 0, 0, zeros(16));
    auto mvex = split_boxes(short_trex);
    EXPECT_EQ(read_mvex(*mvex, trex).error(), MediaError::eof());
    // The 1 in the second field is the sample description index, which read_mvex skips.
    const Bytes good_trex = full_box("trex", 0, 0, cat({u32(3), u32(1), u32(10), u32(20), u32(30)}));
    mvex = split_boxes(good_trex);
    ASSERT_TRUE(read_mvex(*mvex, trex));
    ASSERT_EQ(trex.size(), 1u);
    EXPECT_EQ(trex[0].track_id, 3u);
    EXPECT_EQ(trex[0].duration, 10u);
    EXPECT_EQ(trex[0].size, 20u);
    EXPECT_EQ(trex[0].flags, 30u);
}

}  // namespace
}  // namespace slx::mp4

/*
 * Unit tests for the reference functions. They cover derive_rps on short-term, long-term and IDR
 * headers, POC split and derivation including wraps and range limits, reference list construction
 * with cycling and modification entries, present_refs, and marking followed by rematching after
 * output removed entries.
 */
#include "hevc/dpb.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "testing/core_support.hpp"

namespace slx::hevc {
namespace {

TEST(HevcDpb, DeriveRps) {
    HevcSliceHeader header;
    header.nal_unit_type = 1;
    header.short_term_rps.delta_poc_s0 = {-1, -3};
    header.short_term_rps.used_by_curr_pic_s0 = {true, false};
    header.short_term_rps.delta_poc_s1 = {2};
    header.short_term_rps.used_by_curr_pic_s1 = {true};
    header.long_term = {{4, 1, true, true}, {9, 0, false, false}};
    RefPicSetPocs rps = hevc_dpb::derive_rps(header, 8, 16);
    // POC 8 with deltas -1 and -3 gives 7 (used) and 5 (following); delta +2 gives 10.
    EXPECT_EQ(rps.st_curr_before, std::vector<int32_t>{7});
    EXPECT_EQ(rps.st_curr_after, std::vector<int32_t>{10});
    EXPECT_EQ(rps.st_foll, std::vector<int32_t>{5});
    ASSERT_EQ(rps.lt_curr.size(), 1u);
    EXPECT_EQ(rps.lt_curr[0].value, 4 + 8 - 8 - 16);
    EXPECT_TRUE(rps.lt_curr[0].full);
    ASSERT_EQ(rps.lt_foll.size(), 1u);
    EXPECT_EQ(rps.lt_foll[0].value, 9);
    EXPECT_FALSE(rps.lt_foll[0].full);

    header.long_term = {{4, 1, true, true}};
    // POC 35 has remainder 3 and msb 32, so 4 + 32 - 16 = 20.
    EXPECT_EQ(hevc_dpb::derive_rps(header, 35, 16).lt_curr[0].value, 20);
    // POC -5 has remainder 11 and msb -16, so 4 - 16 - 16 = -28.
    EXPECT_EQ(hevc_dpb::derive_rps(header, -5, 16).lt_curr[0].value, -28);
    // Entries past the 32-bit range name no picture.
    header.short_term_rps.delta_poc_s0 = {-2};
    header.short_term_rps.used_by_curr_pic_s0 = {true};
    // INT32_MIN - 2 is out of range and is dropped.
    EXPECT_TRUE(hevc_dpb::derive_rps(header, INT32_MIN, 16).st_curr_before.empty());

    // Type 19 is an IDR type, so the whole RPS is empty.
    header.nal_unit_type = 19;
    rps = hevc_dpb::derive_rps(header, 8, 16);
    EXPECT_TRUE(rps.st_curr_before.empty() && rps.st_foll.empty() && rps.lt_curr.empty());
}

TEST(HevcDpb, PocSplitAndDerivation) {
    EXPECT_EQ(hevc_dpb::poc_split(-1, 16).lsb, 15);
    // -1 splits as -16 + 15.
    EXPECT_EQ(hevc_dpb::poc_split(-1, 16).msb, -16);
    struct Case {
        uint32_t lsb;
        PocSplit prev;
        int32_t poc;
    };
    // All cases use max lsb 16. Lsb 2 after 14 drops by 12, at least 8, so msb 16 and POC 18. Lsb
    // 14 after 2 with msb 16 rises by 12, more than 8, so msb 0. A difference of exactly 8 wraps
    // downward but not upward.
    const Case cases[] = {
        {2, {14, 0}, 18},   // wraps upwards
        {14, {2, 16}, 14},  // wraps downwards
        {6, {14, 0}, 22},   // exactly half downwards: wraps
        {14, {6, 0}, 14},   // exactly half upwards: does not
        {3, {2, 32}, 35},
    };
    for (const Case& c : cases) EXPECT_EQ(hevc_dpb::picture_order_count(c.lsb, 16, c.prev, false), c.poc) << c.lsb;
    // NoRaslOutputFlag ignores the previous msb of 160.
    EXPECT_EQ(hevc_dpb::picture_order_count(5, 16, {14, 160}, true), 5);
    const int32_t top_msb = INT32_MAX - 65535;  // a multiple of 65536
    // top_msb + 65535 is exactly INT32_MAX.
    EXPECT_EQ(hevc_dpb::picture_order_count(65535, 65536, {65534, top_msb}, false), INT32_MAX);
    // Lsb 1 after 65535 wraps upward, and top_msb + 65536 exceeds INT32_MAX.
    EXPECT_EQ(hevc_dpb::picture_order_count(1, 65536, {65535, top_msb}, false).error(),
              MediaError::invalid("picture order count out of range"));
    // Lsb 65535 after 0 wraps downward, below INT32_MIN.
    EXPECT_EQ(hevc_dpb::picture_order_count(65535, 65536, {0, INT32_MIN}, false).error(),
              MediaError::invalid("picture order count out of range"));
}

TEST(HevcDpb, ReferenceListsCycleAndFollowTheModificationEntries) {
    // Reference table positions: a = 0, b = 1 before the picture, c = 2 after it, d = 3 long-term.
    const CurrentRefs sets{{0, 1}, {2}, {}};
    struct Case {
        const char* name;
        SliceType type;
        uint8_t l0_active, l1_active;
        std::optional<std::vector<uint32_t>> entry_l0, entry_l1;
        std::vector<uint32_t> l0, l1;
    };
    // For "entry [5]", temp has max(1, 3) = 3 entries, 0,1,2, and 5 % 3 = 2. L1 of "entries [2,
    // 0]" has no entries and starts with the after set, giving 2,0,1.
    const Case cases[] = {
        {"P takes before, after", SliceType::P, 3, 0, {}, {}, {0, 1, 2}, {}},
        {"entries [2, 0]", SliceType::B, 2, 3, std::vector<uint32_t>{2, 0}, {}, {2, 0}, {2, 0, 1}},
        {"entry [5] of three is entry 2", SliceType::P, 1, 0, std::vector<uint32_t>{5}, {}, {2}, {}},
        {"a missing entry counts as 0", SliceType::P, 2, 0, std::vector<uint32_t>{1}, {}, {1, 0}, {}},
        {"cycled past the total", SliceType::B, 5, 4, {}, {}, {0, 1, 2, 0, 1}, {2, 0, 1, 2}},
        {"I slices have none", SliceType::I, 2, 2, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        HevcSliceHeader header;
        header.slice_type = c.type;
        header.num_ref_idx_l0_active = c.l0_active;
        header.num_ref_idx_l1_active = c.l1_active;
        header.list_entry_l0 = c.entry_l0;
        header.list_entry_l1 = c.entry_l1;
        const RefPicLists lists = hevc_dpb::build_ref_lists(header, sets);
        EXPECT_EQ(lists.l0, c.l0) << c.name;
        EXPECT_EQ(lists.l1, c.l1) << c.name;
    }
    // One present picture fills all three entries; long-term pictures come last.
    HevcSliceHeader header;
    header.slice_type = SliceType::B;
    header.num_ref_idx_l0_active = 3;
    header.num_ref_idx_l1_active = 4;
    // The length is max(3, 1) = 3, so temp is 0,0,0.
    EXPECT_EQ(hevc_dpb::build_ref_lists(header, CurrentRefs{{0}, {}, {}}).l0, (std::vector<uint32_t>{0, 0, 0}));
    // L1 runs after {1}, then before {0}, then long-term {2}, cycled to four entries: 1,0,2,1.
    EXPECT_EQ(hevc_dpb::build_ref_lists(header, CurrentRefs{{0}, {1}, {2}}).l1, (std::vector<uint32_t>{1, 0, 2, 1}));
    // With a total of 0 there is nothing to cycle, so the lists stay empty.
    EXPECT_TRUE(hevc_dpb::build_ref_lists(header, CurrentRefs{}).l0.empty());
}

TEST(HevcDpb, PresentRefsKeepTheEntriesStillThere) {
    const std::vector<std::optional<uint32_t>> moved = {1, std::nullopt, 0};
    // Positions 0 and 2 map to 1 and 0; position 1 has no mapping.
    EXPECT_EQ(hevc_dpb::present_refs({0, 1, 2}, moved), (std::vector<uint32_t>{1, 0}));
    EXPECT_TRUE(hevc_dpb::present_refs({1}, moved).empty());
}

// Turns the table into (buffer index, POC, long-term) rows for comparison.
std::vector<std::tuple<size_t, int32_t, bool>> table_of(const PictureRefs& refs) {
    std::vector<std::tuple<size_t, int32_t, bool>> out;
    for (const RefTableEntry& e : refs.table) out.emplace_back(e.dpb_index, e.poc, e.long_term);
    return out;
}

TEST(HevcDpb, MarkingClaimsLongTermFirstAndDropsTheRest) {
    constexpr RefMark none = RefMark::None, st = RefMark::ShortTerm, lt = RefMark::LongTerm;
    std::vector<MarkingEntry> dpb = {
        {4, st}, {20, st}, {8, lt}, {12, st, false}, {-3, st}, {6, st},
    };
    RefPicSetPocs rps;
    rps.lt_curr = {{4, false}};  // by lsb: POC 4 comes before POC 20
    rps.lt_foll = {{8, true}};
    rps.st_curr_before = {4, -3};  // POC 4 was claimed as long-term: missing
    rps.st_curr_after = {12};      // of another size: missing
    rps.st_foll = {20};
    // Long-term lsb 4 claims index 0 and POC 8 claims index 2. Short-term POC 4 then hits the
    // claimed index 0, and POC 12 hits the unusable index 3.
    const PictureRefs refs = hevc_dpb::mark_references(dpb, rps, 16);
    using Row = std::tuple<size_t, int32_t, bool>;
    // Short-term rows come first: -3 at index 4, then 20 at index 1. The long-term rows follow: 4
    // at index 0 and 8 at index 2.
    EXPECT_EQ(table_of(refs), (std::vector<Row>{{4, -3, false}, {1, 20, false}, {0, 4, true}, {2, 8, true}}));
    EXPECT_EQ(refs.current.st_curr_before, std::vector<uint32_t>{0});
    EXPECT_TRUE(refs.current.st_curr_after.empty());
    EXPECT_EQ(refs.current.lt_curr, std::vector<uint32_t>{2});
    std::vector<RefMark> marks;
    for (const MarkingEntry& e : dpb) marks.push_back(e.marking);
    // Indexes 3 and 5 were unclaimed and lose their marks; index 0 becomes long-term.
    EXPECT_EQ(marks, (std::vector<RefMark>{lt, st, lt, none, st, none}));

    // Output removed the unmarked entries and POC -3: the others are found
    // at their new places, and the sets lose what is gone.
    const std::vector<MarkingEntry> after = {{4, lt}, {20, st}, {8, lt}};
    // POC -3 is gone. POCs 20, 4 and 8 are found at 1, 0 and 2, so lt_curr position 2 moves to 1.
    const PictureRefs moved = hevc_dpb::rematch_references(refs, after);
    EXPECT_EQ(table_of(moved), (std::vector<Row>{{1, 20, false}, {0, 4, true}, {2, 8, true}}));
    EXPECT_TRUE(moved.current.st_curr_before.empty());
    EXPECT_EQ(moved.current.lt_curr, std::vector<uint32_t>{1});

    // A long-term lsb matches a negative POC by its non-negative remainder.
    std::vector<MarkingEntry> negative = {{-3, st}};
    RefPicSetPocs by_lsb;
    by_lsb.lt_curr = {{13, false}};
    // -3 mod 16 is 13, so the short-term entry is claimed and marked long-term.
    EXPECT_EQ(table_of(hevc_dpb::mark_references(negative, by_lsb, 16)), (std::vector<Row>{{0, -3, true}}));
}

}  // namespace
}  // namespace slx::hevc

#include "hevc/dpb.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(hevc_dpb::derive_rps(header, 35, 16).lt_curr[0].value, 20);
    EXPECT_EQ(hevc_dpb::derive_rps(header, -5, 16).lt_curr[0].value, -28);
    // Entries past the 32-bit range name no picture.
    header.short_term_rps.delta_poc_s0 = {-2};
    header.short_term_rps.used_by_curr_pic_s0 = {true};
    EXPECT_TRUE(hevc_dpb::derive_rps(header, INT32_MIN, 16).st_curr_before.empty());

    header.nal_unit_type = 19;
    rps = hevc_dpb::derive_rps(header, 8, 16);
    EXPECT_TRUE(rps.st_curr_before.empty() && rps.st_foll.empty() && rps.lt_curr.empty());
}

TEST(HevcDpb, PocSplitAndDerivation) {
    EXPECT_EQ(hevc_dpb::poc_split(-1, 16).lsb, 15);
    EXPECT_EQ(hevc_dpb::poc_split(-1, 16).msb, -16);
    struct Case {
        uint32_t lsb;
        PocSplit prev;
        int32_t poc;
    };
    const Case cases[] = {
        {2, {14, 0}, 18},   // wraps upwards
        {14, {2, 16}, 14},  // wraps downwards
        {6, {14, 0}, 22},   // exactly half downwards: wraps
        {14, {6, 0}, 14},   // exactly half upwards: does not
        {3, {2, 32}, 35},
    };
    for (const Case& c : cases) EXPECT_EQ(hevc_dpb::picture_order_count(c.lsb, 16, c.prev, false), c.poc) << c.lsb;
    EXPECT_EQ(hevc_dpb::picture_order_count(5, 16, {14, 160}, true), 5);
    const int32_t top_msb = INT32_MAX - 65535;  // a multiple of 65536
    EXPECT_EQ(hevc_dpb::picture_order_count(65535, 65536, {65534, top_msb}, false), INT32_MAX);
    EXPECT_EQ(hevc_dpb::picture_order_count(1, 65536, {65535, top_msb}, false).error(),
              MediaError::invalid("picture order count out of range"));
    EXPECT_EQ(hevc_dpb::picture_order_count(65535, 65536, {0, INT32_MIN}, false).error(),
              MediaError::invalid("picture order count out of range"));
}

}  // namespace
}  // namespace slx::hevc

/*
 * Checks the saturating, checked and clamping conversions at the edges of their types, where a
 * plain operation would overflow or be undefined.
 */
#include "core/arith.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace slx {
namespace {

constexpr auto i64max = std::numeric_limits<int64_t>::max();
constexpr auto i64min = std::numeric_limits<int64_t>::min();
constexpr auto u64max = std::numeric_limits<uint64_t>::max();

TEST(Saturating, ClampsAtBothEnds) {
    EXPECT_EQ(sat_add<int64_t>(i64max, 1), i64max);
    EXPECT_EQ(sat_add<int64_t>(i64min, -1), i64min);
    EXPECT_EQ(sat_add<int64_t>(5, -7), -2);
    EXPECT_EQ(sat_sub<int64_t>(i64min, 1), i64min);
    EXPECT_EQ(sat_sub<int64_t>(i64max, -1), i64max);
    // Unsigned subtraction below zero saturates to 0, not to the maximum.
    EXPECT_EQ(sat_sub<uint64_t>(3, 5), 0u);
    EXPECT_EQ(sat_add<uint64_t>(u64max, 1), u64max);
    // Opposite signs overflow toward the minimum, and the minimum times -1 overflows toward the
    // maximum.
    EXPECT_EQ(sat_mul<int64_t>(i64max, -2), i64min);
    EXPECT_EQ(sat_mul<int64_t>(i64min, -1), i64max);
    EXPECT_EQ(sat_mul<uint32_t>(65536, 65536), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(sat_mul<int32_t>(-3, 4), -12);
}

TEST(Checked, ReportsOverflow) {
    EXPECT_FALSE(checked_add<uint64_t>(u64max, 1));
    EXPECT_EQ(checked_add<uint64_t>(1, 2), 3u);
    EXPECT_FALSE(checked_mul<size_t>(size_t{1} << 40, size_t{1} << 40));
    // 16384 x 65536 = 2^14 x 2^16 = 2^30 fits, while 2^40 x 2^40 does not.
    EXPECT_EQ(checked_mul<size_t>(16384, 16384 * 4), size_t{1} << 30);
    EXPECT_FALSE(checked_sub<int64_t>(i64min, 1));
}

TEST(SatInt, ClampsBetweenTypes) {
    EXPECT_EQ(sat_int<int32_t>(int64_t{1} << 40), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(sat_int<uint32_t>(-5), 0u);
    EXPECT_EQ(sat_int<int64_t>(u64max), i64max);
    EXPECT_EQ(sat_int<uint16_t>(70000u), 65535);
}

TEST(SatCast, HandlesNanInfinityAndRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(sat_cast<int32_t>(nan), 0);
    EXPECT_EQ(sat_cast<int32_t>(inf), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(sat_cast<int32_t>(-inf), std::numeric_limits<int32_t>::min());
    // 2147483647.9 lies below the exclusive bound 2^31 and truncates to the maximum; 2147483648.0
    // meets the bound and clamps to it.
    EXPECT_EQ(sat_cast<int32_t>(2147483647.9), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(sat_cast<int32_t>(2147483648.0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(sat_cast<int32_t>(-2.7), -2);
    // 9.3e18 is beyond 2^63, about 9.22e18, in both directions.
    EXPECT_EQ(sat_cast<int64_t>(9.3e18), i64max);
    EXPECT_EQ(sat_cast<int64_t>(-9.3e18), i64min);
    EXPECT_EQ(sat_cast<uint8_t>(-1.0), 0);
    EXPECT_EQ(sat_cast<uint8_t>(255.5), 255);
    EXPECT_EQ(sat_cast<uint8_t>(256.0), 255);
    // This double is 2^64, exactly the exclusive bound computed for uint64_t.
    EXPECT_EQ(sat_cast<uint64_t>(1.8446744073709552e19), u64max);
}

}  // namespace
}  // namespace slx

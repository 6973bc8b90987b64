/*
 * Table-driven checks of time::to_micros: rounding of halves in both signs, common audio and video
 * time bases, a zero numerator, zero ticks, and saturation at both ends of the int64 range.
 */
#include "core/time.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace slx {
namespace {

struct ToMicrosCase {
    TimeBase tb;
    int64_t ticks;
    int64_t micros;
};

TEST(ToMicros, RoundsHalvesAwayFromZero) {
    // {1, 90000} with 1 tick is 11.1 µs and rounds to 11. {1, 2000000} with 1 tick is exactly 0.5
    // µs and rounds away from zero to 1, or to -1 when negative. {1, 3} gives 333333.3 and rounds
    // down.
    const ToMicrosCase cases[] = {
        {{1, 90000}, 1, 11},
        {{1, 90000}, -1, -11},
        {{1, 3}, 1, 333333},
        {{1001, 30000}, 1, 33367},
        {{1, 48000}, 1024, 21333},
        {{1, 44100}, 1152, 26122},
        {{1, 1000}, -5, -5000},
        {{1, 2000000}, 1, 1},
        {{1, 2000000}, -1, -1},
        {{1, 2000000}, 3, 2},
        {{1, 2000000}, -3, -2},
        {{0, 1000}, 123456, 0},
        {{1, 1000000}, 0, 0},
        {{1, 1000000}, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(time::to_micros(c.tb, c.ticks), c.micros) << c.tb.num << "/" << c.tb.den << " x " << c.ticks;
    }
}

TEST(ToMicros, SaturatesInsteadOfWrapping) {
    constexpr auto max = std::numeric_limits<int64_t>::max();
    constexpr auto min = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(time::to_micros({1, 1}, max), max);
    EXPECT_EQ(time::to_micros({1, 1}, min), min);
    // With num at its 32-bit maximum the product still fits in 128 bits, so only the final clamp
    // acts.
    EXPECT_EQ(time::to_micros({0xFFFFFFFF, 1}, max), max);
    EXPECT_EQ(time::to_micros({0xFFFFFFFF, 1}, min), min);
    // The largest magnitude that still fits is kept exactly.
    EXPECT_EQ(time::to_micros({1, 1000000}, min), min);
}

}  // namespace
}  // namespace slx

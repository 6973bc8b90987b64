/*
 * Converts ticks to microseconds by splitting off the sign, scaling the magnitude by num and 10^6
 * in 128 bits, and dividing by den with rounding. It then restores the sign, clamping to the int64
 * range.
 */
#include "core/time.hpp"

#include <limits>

namespace slx::time {

int64_t to_micros(TimeBase tb, int64_t ticks) {
    using u128 = unsigned __int128;
    const bool negative = ticks < 0;
    // |ticks| fits in u64 even for INT64_MIN.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    // |ticks| * num < 2^96, times 10^6 < 2^116: no overflow in 128 bits.
    const u128 scaled = static_cast<u128>(magnitude) * tb.num * 1'000'000u;
    // Adding den/2 before dividing rounds halves up in magnitude, so away from zero once the sign
    // returns; e.g. 1/2000000 with 3 ticks gives (3000000 + 1000000) / 2000000 = 2.
    const u128 q = (scaled + tb.den / 2) / tb.den;
    if (negative) {
        // The negative side reaches one further, so a quotient of exactly 2^63 becomes INT64_MIN
        // exactly.
        constexpr u128 limit = static_cast<u128>(std::numeric_limits<int64_t>::max()) + 1;
        if (q >= limit) return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(q);
    }
    if (q > static_cast<u128>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(q);
}

}  // namespace slx::time

#pragma once

#include <cstdint>
#include <limits>

namespace slx::demux {

// A 128-bit intermediate capped at the largest signed 64-bit value.
inline int64_t cap_i64(unsigned __int128 v) {
    constexpr auto cap = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(v > cap ? cap : v);
}

// samples × 1,000,000 / rate, truncated and capped. A rate of 0 counts as 1.
inline int64_t sample_micros(unsigned __int128 samples, uint64_t rate) {
    return cap_i64(samples * 1'000'000u / (rate == 0 ? 1 : rate));
}

}  // namespace slx::demux

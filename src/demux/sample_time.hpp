#pragma once

#include <cstdint>

#include "core/arith.hpp"

namespace slx::demux {

// samples × 1,000,000 / rate in 128-bit arithmetic, truncated toward zero and
// clamped to the 64-bit range. A rate of 0 counts as 1.
inline int64_t sample_micros(__int128 samples, uint64_t rate) {
    return sat_i64(samples * 1'000'000 / static_cast<__int128>(rate == 0 ? 1 : rate));
}

}  // namespace slx::demux

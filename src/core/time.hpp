#pragma once

#include <cstdint>

namespace slx {

// The clock of a track: one tick lasts num/den seconds.
struct TimeBase {
    uint32_t num = 1;
    uint32_t den = 1'000'000;

    bool operator==(const TimeBase&) const = default;
};

namespace time {

// Ticks to microseconds in exact 128-bit arithmetic, rounding halves away
// from zero. `tb.den` must not be 0; results beyond the 64-bit range saturate.
int64_t to_micros(TimeBase tb, int64_t ticks);

}  // namespace time
}  // namespace slx

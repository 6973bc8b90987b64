#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace slx {

// A monotonic clock. The host reads its time through one, so tests can set it.
class MonotonicClock {
public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~MonotonicClock() = default;
    virtual Instant now() const = 0;
};

// The system's steady clock.
std::shared_ptr<const MonotonicClock> system_clock();

}  // namespace slx

namespace slx::clock {

// Whole seconds since 1970-01-01 00:00 UTC by the system clock; 0 before it.
int64_t unix_seconds();

}  // namespace slx::clock

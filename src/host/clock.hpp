#pragma once

#include <chrono>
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

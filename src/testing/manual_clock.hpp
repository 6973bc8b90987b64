#pragma once

// A host clock that stands still until a test moves it.

#include <chrono>

#include "host/clock.hpp"

namespace slx::test {

class ManualClock final : public MonotonicClock {
public:
    Instant now() const override { return now_; }
    void advance(std::chrono::microseconds by) { now_ += by; }

private:
    Instant now_{std::chrono::seconds(1000)};
};

}  // namespace slx::test

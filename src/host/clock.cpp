#include "host/clock.hpp"

#include <algorithm>

namespace slx {
namespace {

class SteadyClock final : public MonotonicClock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<const MonotonicClock> system_clock() {
    // Never destroyed: threads may still hold it at exit.
    static const auto* clock = new std::shared_ptr<const MonotonicClock>(std::make_shared<SteadyClock>());
    return *clock;
}

}  // namespace slx

namespace slx::clock {

int64_t unix_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace slx::clock

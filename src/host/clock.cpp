#include "host/clock.hpp"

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

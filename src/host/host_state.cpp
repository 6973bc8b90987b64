#include "host/host_state.hpp"

#include <chrono>

namespace slx {

HostState::HostState(std::string data_dir, std::shared_ptr<const MonotonicClock> clock)
    : storage{std::move(data_dir)}, started(clock->now()), clock_(std::move(clock)) {}

int64_t HostState::now_us() const {
    const auto elapsed = clock_->now() - started;
    if (elapsed.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

}  // namespace slx

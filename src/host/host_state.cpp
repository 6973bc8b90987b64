/*
 * Builds the host state from a data folder, a clock and the audio switch, and measures frame time
 * from the clock's reading at construction.
 */
#include "host/host_state.hpp"

#include <chrono>

#include "host/audio_output.hpp"

namespace slx {

HostState::HostState(std::string data_dir, std::shared_ptr<const MonotonicClock> clock, bool no_audio)
    : storage{std::move(data_dir)},
      audio(std::make_unique<HostAudioOutput>(no_audio, clock)),
      started(clock->now()),
      fetches(update::host_state()),
      clock_(std::move(clock)) {}

int64_t HostState::now_us() const {
    const auto elapsed = clock_->now() - started;
    // Clamps to 0 if the clock ever reads earlier than `started`.
    if (elapsed.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

}  // namespace slx

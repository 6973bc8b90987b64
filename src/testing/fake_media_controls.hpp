#pragma once

// Media controls without a bus: records what the application publishes and
// hands out the requests a test queues, oldest first.

#include <deque>
#include <vector>

#include "host/media_controls.hpp"

namespace slx::test {

class FakeMediaControls final : public MediaControlsHost {
public:
    void publish(const NowPlayingInfo& info) override { published.push_back(info); }
    std::optional<MediaKeyEvent> poll() override { return take(events); }
    void set_playback_state(const PlaybackRecord& record) override { playback_states.push_back(record); }
    void set_volume(float volume) override { volumes.push_back(volume); }
    std::optional<WindowRequest> take_window_request() override { return take(window_requests); }

    std::vector<NowPlayingInfo> published;
    std::vector<PlaybackRecord> playback_states;
    std::vector<float> volumes;
    std::deque<MediaKeyEvent> events;
    std::deque<WindowRequest> window_requests;

private:
    template <typename T>
    static std::optional<T> take(std::deque<T>& queue) {
        if (queue.empty()) return std::nullopt;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

}  // namespace slx::test

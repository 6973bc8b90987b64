#pragma once

// The MPRIS player on the session bus: a private connection that owns
// "org.mpris.MediaPlayer2.{bus name}" and serves /org/mpris/MediaPlayer2 on a
// thread of its own. The main thread hands it what to show under a mutex and
// wakes it; it never waits on the bus.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/channel.hpp"
#include "host/clock.hpp"
#include "host/dbus_session.hpp"
#include "host/media_controls.hpp"

namespace slx {

// The metadata as the bus shows it.
struct MprisMetadata {
    std::string title;
    std::string artist;
    std::string album;
    std::optional<int64_t> length_us;
    std::optional<std::string> art_url;
};

// What the service shows; written by the main thread.
struct MprisState {
    std::optional<MprisMetadata> metadata;
    // One per metadata published: each item gets its own track id.
    uint64_t track = 0;
    PlaybackRecord playback;
    MonotonicClock::Instant stamp{};
    double volume = 1.0;
    // One more for every jump of the position the desktop should hear of.
    uint64_t seeks = 0;

    // The position now, extrapolated while playing, never below 0.
    int64_t position_at(MonotonicClock::Instant now) const;
};

class MprisService {
public:
    struct Outputs {
        Channel<MediaKeyEvent>::Sender events;
        Channel<WindowRequest>::Sender window_requests;
    };

    // Owns the name and starts the thread; the error text when the bus
    // cannot be reached within 2 s or the name is taken.
    static std::expected<std::unique_ptr<MprisService>, std::string> start(const std::string& bus_name,
                                                                           std::string identity, Outputs outputs,
                                                                           std::shared_ptr<const MonotonicClock> clock);
    // Stops the thread; closing the connection gives the name back.
    ~MprisService();

    // Changes what is shown and wakes the thread, which announces the change.
    template <typename Change>
    void update(Change change) {
        {
            std::lock_guard lock(mutex_);
            change(state_);
        }
        wake();
    }

private:
    MprisService(dbus_session::Connection connection, std::string identity, Outputs outputs,
                 std::shared_ptr<const MonotonicClock> clock);
    void wake();
    void serve();
    // Emits PropertiesChanged and Seeked for what changed since the last announcement.
    void announce(const MprisState& now);

    friend struct MprisRequests;

    dbus_session::Connection connection_;
    const std::string identity_;
    Outputs outputs_;
    std::shared_ptr<const MonotonicClock> clock_;
    int wake_fd_ = -1;

    std::mutex mutex_;
    MprisState state_;
    bool stopping_ = false;

    // The service thread's own: what it announced last.
    MprisState announced_;
    std::thread thread_;
};

}  // namespace slx

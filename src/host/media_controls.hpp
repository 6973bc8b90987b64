#pragma once

// Media controls: the player on the session bus (MPRIS), where the
// desktop's media keys, sound applets and lock screens find it. The
// application publishes what plays and collects the requests that arrived.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/tags.hpp"
#include "host/clock.hpp"

namespace slx {

// A request from the desktop, built on the service thread.
struct MediaKeyEvent {
    enum Kind : int32_t {
        Play = 0,
        Pause = 1,
        PlayPause = 2,
        Stop = 3,
        Next = 4,
        Previous = 5,
        SeekTo = 6,
        SeekBy = 7,
        SetVolume = 9
    };

    int32_t kind = Play;
    // SetVolume: 0.0..1.0.
    float value = 0.0f;
    // SeekTo: the target; SeekBy: the signed offset; microseconds.
    int64_t micros = 0;

    bool operator==(const MediaKeyEvent&) const = default;
};

// Window requests of the desktop: shown on the bus as Raise and Quit.
enum class WindowRequest : uint8_t { Raise = 0, Quit = 1 };

// What the application publishes about the item.
struct NowPlayingInfo {
    bool length_known = false;
    int64_t length_us = 0;
    std::string title;
    std::string artist;
    std::string album;
    std::optional<CoverPicture> cover;
    bool operator==(const NowPlayingInfo&) const = default;
};

// The playback state as the application last published it.
struct PlaybackRecord {
    enum Status : uint8_t { Stopped = 0, Playing = 1, Paused = 2 };

    int64_t position_us = 0;
    float rate = 1.0f;
    uint8_t status = Stopped;
    bool can_next = false;
    bool has_session = false;
    bool duration_known = false;

    bool operator==(const PlaybackRecord&) const = default;
};

// The host's media controls while the service runs.
class MediaControlsHost {
public:
    virtual ~MediaControlsHost() = default;
    // Title, artist, album, length and cover of the item.
    virtual void publish(const NowPlayingInfo& info) = 0;
    // The oldest request not yet taken; also keeps the position the desktop
    // shows in step while playing.
    virtual std::optional<MediaKeyEvent> poll() = 0;
    // Stores the record as the host's copy and publishes the state.
    virtual void set_playback_state(const PlaybackRecord& record) = 0;
    // 0.0..1.0.
    virtual void set_volume(float volume) = 0;
    // The oldest Raise or Quit not yet taken.
    virtual std::optional<WindowRequest> take_window_request() = 0;
};

namespace media_controls {

// Whether a session bus can be reached.
bool bus_available();

// The bus name after "org.mpris.MediaPlayer2.": the application id, or its
// ".instance{pid}" form while another instance holds the instance lock.
std::string bus_name(bool another_instance, pid_t pid);

// Registers "org.mpris.MediaPlayer2." + `bus_name` and starts serving it;
// covers are written into `cover_folder`.
std::expected<std::unique_ptr<MediaControlsHost>, std::string> start(
    std::string display_name, std::string bus_name, std::string cover_folder,
    std::shared_ptr<const MonotonicClock> clock = system_clock());

inline void publish(MediaControlsHost& host, const NowPlayingInfo& info) { host.publish(info); }
inline std::optional<MediaKeyEvent> poll(MediaControlsHost& host) { return host.poll(); }

// "cover-" + 16 hex digits of the picture's FNV-1a hash + ".png" or ".jpg".
std::string cover_file_name(const CoverPicture& cover);

// "file://" and the path with every byte but the unreserved ones and "/"
// percent-encoded; a path without a leading "/" gets "file:///".
std::string cover_url(std::string_view path);

}  // namespace media_controls
}  // namespace slx

#pragma once

// The desktop host's own state beside the App, by concern: the window and
// what was last given to it, the frame cadence with the loop's end, and the
// run's lifetime from the instance lock to closing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/instance_lock.hpp"
#include "desktop/window.hpp"
#include "host/input_event.hpp"

namespace slx::desktop {

// What the application's state asks of the frame cadence, read after each
// frame: its playback state (Opening, Buffering or Playing) and, with the
// library, its scan-progress record.
struct FrameDemand {
    bool media_busy = false;
    bool scanning = false;
};

struct WindowState {
    std::shared_ptr<Window> window;  // none until the window is created
    std::string title;               // the title last given to the window
    CursorShape cursor_state = CursorShape::Arrow;
    float pointer_x = 0.0f;
    float pointer_y = 0.0f;
    Modifiers modifiers;
    std::vector<std::string> dropped;  // files dropped since the last frame
    bool hovering = false;             // files are being dragged over the window
    // The sizes before full screen and in it: leaving it, the window can keep
    // the full-screen size until the desktop restores the old one.
    std::optional<PixelSize> windowed_size;
    std::optional<PixelSize> fullscreen_size;
};

struct FramePacing {
    FrameDemand demand;
    Instant next_frame_at;
    Instant last_frame_at;
    bool wake = true;  // a frame at once
    // The event loop's side: the instant it sleeps until, and its end.
    Instant sleep_until;
    bool exit_requested = false;
};

// How far a quit request has got while a tag save writes a file.
enum class Closing : uint8_t {
    No,
    // Asked in this loop turn: more requests in it are the same one (a
    // window's close comes with SDL's quit).
    Asked,
    // Asked in an earlier turn and still waiting: another request ends the
    // program at once.
    Waiting,
};

struct RunState {
    int32_t exit_status = 0;
    UniqueFd lock_fd;
    std::string bus_name;  // the media controls register under it
    bool paused_applied = false;
    bool closed = false;
    Closing closing = Closing::No;
    bool quit_requested = false;
};

}  // namespace slx::desktop

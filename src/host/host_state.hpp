#pragma once

// The part of the desktop host's state that the application sees: it
// receives it every frame and reaches the desktop's services through it.
// Only the main thread touches it.

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/channel.hpp"
#include "host/clock.hpp"
#include "host/fetch.hpp"
#include "host/folder_write.hpp"
#include "host/input_event.hpp"
#include "host/media_controls.hpp"
#include "host/storage.hpp"
#include "host/update_service.hpp"
#include "host/walk.hpp"
#include "player/audio_ring.hpp"
#include "player/picture.hpp"

namespace slx {

// Puts a finished frame (RGBA bytes, width, height) on the window, so the
// application never sees the window shell.
using Presenter = std::function<void(std::span<const uint8_t> rgba, uint32_t width, uint32_t height)>;

class HostState {
public:
    // `clock` is the host's time source; `started` is read from it here.
    // `no_audio` (the command line's --no-audio) keeps every sound output silent.
    explicit HostState(std::string data_dir, std::shared_ptr<const MonotonicClock> clock = system_clock(),
                       bool no_audio = false);

    // Microseconds since `started`: the application's frame time.
    int64_t now_us() const;

    // Physical window pixels, never 0, and the window's scale factor; 1280 x
    // 720 at 1.0 until the window exists.
    uint32_t width = 1280;
    uint32_t height = 720;
    float scale = 1.0f;
    // Appended at the back by the window, drained from the front by the application.
    std::deque<UiEvent> events;
    // The application's full-screen wish (true to enter), taken by the frame driver.
    std::optional<bool> fullscreen_request;
    // The video picture due now.
    Picture picture;
    std::optional<Presenter> frame_sink;
    // Finished frames handed over, also while there is no frame_sink.
    uint64_t frames_presented = 0;
    // A scripted run's screenshot wants a copy of each finished frame.
    bool capture = false;
    std::vector<uint8_t> capture_buffer;
    Storage storage;
    // The sound output, opened by the playback session; tests may put another in its place.
    std::unique_ptr<AudioOutput> audio;
    MonotonicClock::Instant started;
    // Microseconds since `started` by which the next frame should run.
    int64_t cue_deadline_us = std::numeric_limits<int64_t>::max();
    std::optional<std::string> folder_note;
    // Library folders by key ("dir:" and the path's bytes) to their path.
    std::map<std::string, std::string> roots;
    bool roots_changed = false;
    // Outcomes of writes inside library folders until the application takes
    // them, by ticket; the writing threads send theirs on a copy of the
    // sender. The last ticket handed out.
    std::unordered_map<uint32_t, FolderWriteOutcome> folder_writes;
    std::pair<Channel<FiledWrite>::Sender, Channel<FiledWrite>::Receiver> folder_write_channel =
        Channel<FiledWrite>::make();
    uint32_t folder_write_ticket = 0;
    std::shared_ptr<FolderWriteControl> folder_write_control = std::make_shared<FolderWriteControl>();
    // Finished walks of library folders: each walk thread sends on a copy of
    // the sender; results taken off the receiver wait in walk_queue.
    std::pair<walk::Sender, Channel<WalkResult>::Receiver> walks = Channel<WalkResult>::make();
    std::deque<WalkResult> walk_queue;
    // Walks started and not yet taken off the receiver, by path; `dropped`
    // of them walk a folder that left the library after they started.
    struct PendingWalks {
        uint32_t running = 0;
        uint32_t dropped = 0;
    };
    std::map<std::string, PendingWalks> pending_walks;
    // The media controls while their service runs.
    std::unique_ptr<MediaControlsHost> media_controls;
    // Fetches of web pages for the theme import.
    std::unique_ptr<Fetcher> fetches;
    // Update checks, the app-menu entry and the default player, when this run offers them.
    std::unique_ptr<UpdateServiceHost> update_service;

private:
    std::shared_ptr<const MonotonicClock> clock_;
};

}  // namespace slx

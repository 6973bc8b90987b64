#pragma once

// The application object: what the player is doing (the session and the play
// queue), the user's settings, the screens' state with its two canvases, the
// now-playing record they draw from and the requests waiting for the host.
// The desktop host makes it once and hands it to every frame and command.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/app_settings.hpp"
#include "app/host_request.hpp"
#include "app/setup_state.hpp"
#include "core/decoder_factory.hpp"
#include "host/host_state.hpp"
#include "player/audio_settings.hpp"
#include "player/playlist.hpp"
#include "player/session.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx {

// The queue state last written to storage.
struct StoredQueueMark {
    std::optional<uint32_t> current;
    uint32_t changes = 0;
    bool shuffle = false;
    uint8_t repeat = 0;
    bool operator==(const StoredQueueMark&) const = default;
};

// A restored current entry that still has to be opened, and where.
struct PendingStart {
    uint32_t entry_id = 0;
    int64_t position = 0;  // µs
};

// The queue rows last built and what they were built from: the queue's change
// counter, its current entry and the library's change counter.
struct QueueRowCache {
    std::optional<std::tuple<uint32_t, std::optional<uint32_t>, uint64_t>> key;
    SharedQueueRows rows;
};

class App {
public:
    // A new, idle application: no session, an empty queue, the settings at
    // their defaults. Nothing is read from storage here.
    App(std::shared_ptr<DecoderFactory> factory, bool reduce_motion);

    // After every change of the queue's entries, order or modes: the item the
    // session prepared as the next one may no longer be next. A hand-over that
    // has begun is left alone.
    void queue_changed();

    // The on-screen message until now + 1.4 s.
    void show_message(std::string text, int64_t now_us);
    // As show_message, but only while the audio panel is closed: the open
    // panel shows the values itself.
    void show_setting_message(std::string text, int64_t now_us);

    // Rebuilds the now-playing record from the App, its queue and its session.
    void refresh_now_playing(int64_t now_us);
    // The display text of a queue entry; the current media's name when the
    // queue has no such entry.
    std::string queue_entry_title(uint32_t entry_id) const;

    // The audio settings' setters: a change is stored as "settings/audio" and
    // copied into the session; no change writes nothing.
    void set_crossfade(HostState& host, bool on);
    void set_crossfade_secs(HostState& host, uint8_t seconds);
    void set_auto_level(HostState& host, bool on);
    void set_target_lufs(HostState& host, int8_t lufs);
    void set_level_mode(HostState& host, bool album);

    // The frame's setup step: "settings/setup" is read once, then written
    // whenever the record is dirty.
    void setup_step(HostState& host);
    // Reads "settings/app" the first time it is called in a run.
    void load_app_settings(HostState& host);
    // Stores the whole app settings record after a change of one of its fields.
    void store_app_settings(HostState& host) const;

    // What the library knows of an id or an entry. Without a library nothing
    // is known: no path, no loudness, no short library songs, no changes.
    std::optional<std::string> library_path(uint32_t library_id) const;
    std::optional<LevelLoudness> library_loudness(const QueueEntry& entry) const;
    bool is_short_library_song(std::optional<int64_t> duration, bool has_video) const;
    uint64_t library_changes() const;

    // Screen.
    UiState ui;
    Canvas layer_canvas;
    Canvas frame_canvas;
    bool layer_redraw = true;
    bool full_redraw = true;
    bool fullscreen = false;
    bool first_frame_done = false;
    bool pick_screen = false;

    // Now playing.
    NowPlaying now_playing;
    std::optional<NowPlaying> published;
    std::string media_name;
    uint64_t warnings_shown = 0;
    QueueRowCache row_cache;

    // Playback.
    std::optional<Session> session;
    std::shared_ptr<DecoderFactory> factory;
    PlayQueue queue;
    std::optional<uint32_t> next_entry;
    std::optional<int64_t> loop_a;
    std::optional<int64_t> loop_b;
    float volume = 1.0f;
    bool muted = false;
    double speed = 1.0;
    AudioSettings audio_settings;
    bool audio_settings_loaded = false;

    // Positions.
    bool queue_restored = false;
    std::optional<StoredQueueMark> stored_queue;  // none: never stored
    int64_t last_position_store = 0;
    std::optional<PendingStart> pending_start;
    bool restoring = false;
    std::optional<int64_t> start_position;
    std::optional<std::string> resume_key;
    int64_t last_resume_store = 0;
    bool resume_checked = true;

    // Settings.
    AppSettings app_settings;
    bool app_settings_loaded = false;
    SetupState setup;

    // Host.
    std::vector<HostRequest> host_requests;

    // Frame bookkeeping.
    int64_t frame_time = 0;
    PictureSize shown_picture;  // the size of the video picture shown last

private:
    void change_audio_settings(HostState& host, const AudioSettings& wanted);
    SharedQueueRows queue_rows();
};

}  // namespace slx

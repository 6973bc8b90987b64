#pragma once

// The desktop host's whole state and its three handlers: window creation
// (resumed), window events and the idle handler that paces the frames.
// Everything here runs on the main thread.

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "desktop/cli.hpp"
#include "desktop/desktop_app_parts.hpp"
#include "desktop/input.hpp"
#include "desktop/instance_lock.hpp"
#include "desktop/script.hpp"
#include "desktop/window.hpp"
#include "host/dialog.hpp"
#include "host/host_state.hpp"

namespace slx::desktop {

// The application's demand after a frame.
FrameDemand frame_demand(const App& app);

// Starts the media controls under a bus name, with covers in a folder.
using MediaControlsStarter = std::function<std::expected<std::unique_ptr<MediaControlsHost>, std::string>(
    const std::string& bus_name, const std::string& cover_folder)>;

// What the program builds around the window; tests put doubles in.
struct DesktopParts {
    std::shared_ptr<const MonotonicClock> clock = system_clock();
    // None: the program's decoders, with the VA-API provider.
    std::shared_ptr<DecoderFactory> decoders;
    bool reduce_motion = false;
    // None: the desktop's file choosers.
    std::unique_ptr<FileDialogs> dialogs;
    // None: the session bus's media controls, named "Solvane".
    MediaControlsStarter start_media_controls;
    // None: this run offers no updates, app-menu entry or default player.
    std::unique_ptr<UpdateServiceHost> update_service;
};

// Reduced motion is asked for with SLX_REDUCE_MOTION set to exactly "1".
bool reduce_motion_requested(const char* value);

// 4 ms while media opens, buffers or plays; else 8 ms while the library
// shows scan progress; else 16 ms.
std::chrono::milliseconds frame_period(const FrameDemand& demand);

// What the pointer's shape is worked out from: the App's screen state and
// playback state.
struct PointerInputs {
    bool library_shown = false;
    PlaybackState playback_state = PlaybackState::Idle;
    DragState player_drag = DragState::None;
    bool player_hover = false;  // a part of the player screen is under the pointer
    float controls_visibility = 1.0f;
    bool menu_open = false;         // a menu or popup
    uint8_t library_capture = 255;  // 255: none
    bool library_capture_flag = false;
    uint32_t library_hover = 0;  // 0: no item under the pointer
    uint8_t library_view = 0;    // 10: the video view
};

// The first rule of the pointer-shape table that matches.
CursorShape pointer_shape(const PointerInputs& inputs);

// The pointer-shape inputs from the application's screen state.
PointerInputs pointer_inputs(const App& app);

// "Solvane", "{title} — Solvane" or "{artist} – {title} — Solvane".
std::string window_title(std::string_view artist, std::string_view title);

// The message shown while the sound device is lost.
inline constexpr std::string_view device_lost_message =
    "The audio device went away (unplugged, or the sound server restarted). Press play to start it again.";

class DesktopApp {
public:
    DesktopApp(CommandLine command_line, std::string data_dir, Shell& shell, DesktopParts parts = {});

    // Creates the window, once.
    void resumed();
    // Translates one window event into input events and window state.
    void window_event(const SDL_Event& event);
    // Runs a frame when one is due and chooses when the loop wakes next.
    void about_to_wait();
    // One frame.
    void handle_events();
    // Stores what closing stores and asks the loop to exit, once; while a tag
    // save writes a file, only after that write.
    void on_close();
    // The user's quit request (the window's close, Ctrl+Q, the media
    // controls, a signal): closes, and when an earlier request still waits
    // for a tag save's write, closes at once without it.
    void request_quit();
    // Writes "desktop/roots" from the host's roots.
    void save_roots();
    // Hands paths from the command line, drops and dialogs to the application.
    void open_paths(std::vector<std::string> paths, bool add);
    // Stores the window's frame sink.
    void create_presenter();
    // Appends an input event for the screens and asks for a frame.
    void push_event(UiEvent event);
    // Brings the window in line: pointer shape, full screen, title.
    void sync_window(const PointerInputs& inputs, std::string_view artist, std::string_view song_title);
    // Shows a message for 1.4 s.
    void show_message(std::string text);

    // The parts of the host's state beside the App.
    WindowState& window_state() { return window_state_; }
    const WindowState& window_state() const { return window_state_; }
    FramePacing& pacing() { return pacing_; }
    const FramePacing& pacing() const { return pacing_; }
    RunState& run_state() { return run_state_; }
    const RunState& run_state() const { return run_state_; }

    CommandLine command_line;
    HostState host;
    App app;
    std::unique_ptr<FileDialogs> dialogs;
    std::optional<ScriptedRun> script;

private:
    void key_event(const SDL_KeyboardEvent& key, const char* text);
    void flush_pending_key();
    void typed_text(const char* text);
    // The pointer's position from an event's, in window pixels.
    void pointer_at(int32_t logical_x, int32_t logical_y);
    void resized(int32_t logical_width, int32_t logical_height);
    void want_redraw();
    void set_icon();
    void start_media_controls();
    void read_stored_roots();
    void take_dialog_results();
    void take_window_requests();
    void carry_out(HostRequest request);
    void apply_paused_start();
    double script_elapsed() const;

    Shell& shell_;
    std::shared_ptr<const MonotonicClock> clock_;
    MediaControlsStarter start_media_controls_;
    // A key that may still get its text from the SDL_TEXTINPUT after it.
    std::optional<SDL_KeyboardEvent> pending_key_;
    KeyTextEchoes key_echoes_;
    // The last event was the key-down of a named key.
    bool named_key_down_ = false;
    WindowState window_state_;
    FramePacing pacing_;
    RunState run_state_;
};

// A relative path joined to the working directory, lexically (links are not
// resolved); absolute and empty paths, or no working directory, leave it as it is.
std::string absolute_path(std::string_view path, std::string_view working_dir);

// The process's working directory, or empty when it cannot be read.
std::string working_dir();

// Runs the loop: resumed once, then each turn waits until the next wake-up,
// hands every waiting event to window_event and calls about_to_wait.
void run_loop(DesktopApp& app, Shell& shell);

// Runs the player window; answers the exit status.
int run(CommandLine command_line, const std::string& data_dir, std::vector<std::string> relaunch_arguments);

}  // namespace slx::desktop

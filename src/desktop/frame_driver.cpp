/*
 * Runs one frame of the desktop shell. handle_events first queues script presses, dialog results,
 * media-control requests and dropped files, then lets App update. After that it carries out the
 * host requests App queued, syncs cursor, fullscreen and title to the window, and records what the
 * next frame needs. pointer_shape, window_title, pointer_inputs and frame_demand only map App
 * state to values, so tests call them without a window. sync_window keeps the last cursor and
 * title in window_state_ and calls the window only when they differ. A close, a quit or a restart
 * returns early and skips the rest of the frame.
 */
#include <chrono>
#include <type_traits>
#include <utility>
#include <variant>

#include "desktop/desktop_app.hpp"
#include "host/links.hpp"
#include "host/walk.hpp"

namespace slx::desktop {

// Takes the first rule that matches. Outside the library a player drag beats hover, and hover
// beats hiding. For example, playing with controls_visibility 0.04 and no menu gives Hidden, while
// 0.05 gives Arrow because the test is strictly below 0.05.
CursorShape pointer_shape(const PointerInputs& in) {
    const bool playing = is_playing(in.playback_state);
    // A paused player or an open menu never hides the cursor, because faded needs both playback
    // and no menu.
    const bool faded = playing && in.controls_visibility < 0.05f && !in.menu_open;
    if (!in.library_shown) {
        if (in.player_drag != DragState::None) return CursorShape::Grabbing;
        if (in.player_hover) return CursorShape::Hand;
        if (faded) return CursorShape::Hidden;
        return CursorShape::Arrow;
    }
    // In the library, capture values up to 2 grab outright and 3 grabs only with the flag set.
    // player_drag is not read on this branch.
    if (in.library_capture <= 2 || (in.library_capture == 3 && in.library_capture_flag)) return CursorShape::Grabbing;
    // Checked before hover, so a faded view 10 hides the cursor even over an item.
    if (in.library_view == 10 && faded) return CursorShape::Hidden;
    if (in.library_hover != 0) return CursorShape::Hand;
    return CursorShape::Arrow;
}

// An empty title yields only the product name, whatever the artist is. An empty artist drops the
// artist and en dash but keeps the title.
std::string window_title(std::string_view artist, std::string_view title) {
    if (title.empty()) return "Solvane";
    std::string text;
    if (!artist.empty()) {
        text += artist;
        text += " \u2013 ";
    }
    text += title;
    text += " \u2014 Solvane";
    return text;
}

// Flattens App and UI state into plain values for pointer_shape. HitKind::None becomes 0, so any
// nonzero library_hover means something is under the pointer.
PointerInputs pointer_inputs(const App& app) {
    const UiState& ui = app.ui;
    const LibUi& lib = ui.lib;
    const HitKind hover = lib.hover.kind;
    return PointerInputs{
        .library_shown = app.library_shown(),
        .playback_state = app.now_playing.state,
        .player_drag = ui.drag,
        .player_hover = !std::holds_alternative<hit::Nothing>(ui.hover),
        .controls_visibility = ui.controls_visibility,
        .menu_open = ui.overlay_open() || app.now_playing.dialog,
        .library_capture = static_cast<uint8_t>(lib.drag),
        .library_capture_flag = lib.drag_moved,
        .library_hover = hover == HitKind::None ? 0u : static_cast<uint32_t>(hover),
        .library_view = static_cast<uint8_t>(lib.section),
    };
}

// media_busy covers Opening and every state is_playing accepts. scanning stays true while a status
// is shown, walked folders are pending, or the scan phase is not Idle.
FrameDemand frame_demand(const App& app) {
    const PlaybackState state = app.now_playing.state;
    // Walks that have not reached the library yet wait in the host.
    return {.media_busy = state == PlaybackState::Opening || is_playing(state),
            .scanning = app.library_status.has_value() || !app.library_work.walked.empty() ||
                        app.library_work.scan.phase != ScanPhase::Idle};
}

// Inputs are queued before app.update so they act this frame. Host requests are carried out after
// it, because update is what fills app.host_requests.
void DesktopApp::handle_events() {
    // A close asked for is marked Waiting. The check after update then closes only once no tag
    // save is pending, and it retries on each later frame.
    if (run_state_.closing == Closing::Asked) run_state_.closing = Closing::Waiting;
    host.audio->tick();
    if (script) {
        for (UiEvent& event : script::take_presses(*script, script_elapsed())) host.events.push_back(std::move(event));
    }
    take_dialog_results();
    take_window_requests();
    if (!window_state_.dropped.empty()) {
        // Moved out and then cleared, so the member is empty again before open_paths runs.
        std::vector<std::string> paths = std::move(window_state_.dropped);
        window_state_.dropped.clear();
        // Ends the hover that SDL_DROPBEGIN started in window_event.
        push_event(input::FileHover{false});
        window_state_.hovering = false;
        open_paths(std::move(paths), false);
    }
    app.update(host);
    if (run_state_.closing != Closing::No && !app.tag_save) {
        on_close();
        return;
    }
    // The installed update starts once this window has closed.
    if (host.update_service && host.update_service->restart_requested()) {
        on_close();
        return;
    }
    if (host.roots_changed) {
        host.roots_changed = false;
        save_roots();
    }
    // The loop walks its own vector, so anything queued into app.host_requests while it runs is
    // left for the next frame.
    std::vector<HostRequest> requests = std::move(app.host_requests);
    app.host_requests.clear();
    for (HostRequest& request : requests) carry_out(std::move(request));
    // The flag set by a Quit request is read and cleared in one step, so each quit is acted on
    // once.
    if (std::exchange(run_state_.quit_requested, false)) {
        request_quit();
        return;
    }
    if (window_state_.window) sync_window(pointer_inputs(app), app.now_playing.artist, app.now_playing.title);
    // Runs after update, so it sees the playback state this frame produced.
    apply_paused_start();
    if (script) {
        const double position_secs =
            script::elapsed(*script, host.started + std::chrono::microseconds(app.frame_time_us));
        if (script::tick(*script, script::playback_view(app.now_playing, position_secs), host, script_elapsed()))
            on_close();
    }
    // Checked on every frame, so the message is shown on any frame in which the ring reports
    // failure.
    if (host.audio->ring()->failed.load()) show_message(std::string(device_lost_message));
    // Computed last, after requests and script ticks have changed App this frame.
    pacing_.demand = frame_demand(app);
}

// Drains every pending result. A file list opens with the add flag the dialog carried, while a
// folder always adds.
void DesktopApp::take_dialog_results() {
    while (auto result = dialogs->take_result()) {
        if (auto* files = std::get_if<dialog::Files>(&*result)) {
            open_paths(std::move(files->paths), files->add);
        } else if (auto* folder = std::get_if<dialog::Folder>(&*result)) {
            open_paths({std::move(folder->path)}, true);
        } else if (auto* message = std::get_if<dialog::Message>(&*result)) {
            show_message(std::move(message->text));
        } else if (auto* cover = std::get_if<dialog::Cover>(&*result)) {
            app.accept_cover_drop(cover->name, std::move(cover->bytes), host.now_us());
        }
    }
}

void DesktopApp::take_window_requests() {
    // Closing releases the media controls, which ends the loop.
    while (host.media_controls) {
        const auto request = host.media_controls->take_window_request();
        if (!request) break;
        if (*request == WindowRequest::Raise) {
            if (window_state_.window) window_state_.window->raise();
        } else {
            // Every request other than Raise quits.
            request_quit();
        }
    }
}

// Maps each request type to a dialog, a link or a folder walk. Quit only sets a flag, which
// handle_events acts on after the whole batch.
void DesktopApp::carry_out(HostRequest request) {
    std::visit(
        [this](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, host_request::OpenMedia>) {
                dialogs->open_media(false);
            } else if constexpr (std::is_same_v<R, host_request::AddMedia>) {
                dialogs->open_media(true);
            } else if constexpr (std::is_same_v<R, host_request::ChooseCover>) {
                dialogs->choose_cover();
            } else if constexpr (std::is_same_v<R, host_request::Quit>) {
                run_state_.quit_requested = true;
            } else if constexpr (std::is_same_v<R, host_request::OpenLink>) {
                links::open(r.target);
            } else if constexpr (std::is_same_v<R, host_request::SaveFile>) {
                dialogs->save_playlist(std::move(r.suggested_name), std::move(r.contents));
            } else if constexpr (std::is_same_v<R, host_request::ImportPlaylist>) {
                dialogs->import_playlists();
            } else if constexpr (std::is_same_v<R, host_request::AddLibraryFolder>) {
                dialogs->add_folder();
            } else if constexpr (std::is_same_v<R, host_request::ScanFolder>) {
                walk::root_by_key(host, r.folder_key);
            } else if constexpr (std::is_same_v<R, host_request::FolderRemoved>) {
                walk::forget_root(host, r.folder_key);
            }
        },
        request);
}

// Honours command_line.paused once, on the first frame that sees playback. The PlayPause carries
// that frame's time.
void DesktopApp::apply_paused_start() {
    if (!command_line.paused || run_state_.paused_applied || !is_playing(app.now_playing.state)) return;
    run_state_.paused_applied = true;
    // At the time the frame saw it playing, so drawing that frame does not count as played.
    app.handle_command(host, Command{cmd::PlayPause{}}, app.frame_time_us);
}

// Gives 0 when no script is running.
double DesktopApp::script_elapsed() const { return script ? script::elapsed(*script, clock_->now()) : 0.0; }

void DesktopApp::show_message(std::string text) { app.show_message(std::move(text), host.now_us()); }

void DesktopApp::sync_window(const PointerInputs& inputs, std::string_view artist, std::string_view song_title) {
    const CursorShape shape = pointer_shape(inputs);
    if (shape != window_state_.cursor_state) {
        window_state_.cursor_state = shape;
        window_state_.window->set_cursor(shape);
    }
    // The request is reset before it is applied, so each request is taken once.
    if (const auto request = host.fullscreen_request) {
        host.fullscreen_request.reset();
        Window& window = *window_state_.window;
        // Entering full screen saves the windowed size, and leaving saves the full-screen size.
        // Each is taken before the switch changes pixel_size.
        if (*request && !window.fullscreen()) window_state_.windowed_size = window.pixel_size();
        if (!*request && window.fullscreen()) window_state_.fullscreen_size = window.pixel_size();
        window.set_fullscreen(*request);
        app.fullscreen = *request;
    }
    std::string wanted = window_title(artist, song_title);
    if (wanted != window_state_.title) {
        window_state_.window->set_title(wanted);
        window_state_.title = std::move(wanted);
    }
}

}  // namespace slx::desktop

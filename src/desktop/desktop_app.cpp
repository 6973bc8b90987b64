/*
 * Builds and drives the desktop player. The constructor fills in default decoders and media
 * controls and sets the pacing so the first frame is due at once. resumed creates the window once,
 * then sets up the icon, presenter, media controls, stored roots and command-line paths in that
 * order. run_loop calls resumed, then each turn drains the shell's events into window_event and
 * calls about_to_wait. about_to_wait runs handle_events when a frame is due or a wake was asked
 * for, at most once per 2 ms. The FramePacing fields are shared between about_to_wait and
 * run_loop, and exit_requested ends the loop.
 */
#include "desktop/desktop_app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string_view>

#include "desktop/presenter.hpp"
#include "desktop/stored_items.hpp"
#include "desktop/window_icon.hpp"
#include "host/decoders.hpp"
#include "host/paths.hpp"
#include "host/walk.hpp"
#include "library/art/art.hpp"
#include "vaapi/factory.hpp"

namespace slx::desktop {

using std::chrono::milliseconds;

// Checked in this order, so a demand with both flags set gets 4 ms.
std::chrono::milliseconds frame_period(const FrameDemand& demand) {
    if (demand.media_busy) return milliseconds(4);
    if (demand.scanning) return milliseconds(8);
    return milliseconds(16);
}

bool reduce_motion_requested(const char* value) { return value && std::string_view(value) == "1"; }

namespace {

// A factory given by the caller is used as it is; only a null one gets the desktop decoders.
std::shared_ptr<DecoderFactory> or_desktop_decoders(std::shared_ptr<DecoderFactory> decoders) {
    if (decoders) return decoders;
    // The display is opened by the first HEVC stream the software refuses.
    return std::make_shared<DesktopDecoders>(std::make_shared<vaapi::VaapiFactory>());
}

// The default starter holds the clock's shared pointer, so the clock lives as long as the starter
// does.
MediaControlsStarter or_session_bus(MediaControlsStarter start, std::shared_ptr<const MonotonicClock> clock) {
    if (start) return start;
    return [clock](const std::string& bus_name, const std::string& cover_folder) {
        return media_controls::start("Solvane", bus_name, cover_folder, clock);
    };
}

}  // namespace

// Members start in declaration order: host reads command_line.no_audio after command_line is moved
// in, and clock_ moves parts.clock only after host has been handed it.
DesktopApp::DesktopApp(CommandLine line, std::string data_dir, Shell& shell, DesktopParts parts)
    : command_line(std::move(line)),
      host(std::move(data_dir), parts.clock, command_line.no_audio),
      app(or_desktop_decoders(std::move(parts.decoders)), parts.reduce_motion),
      dialogs(parts.dialogs ? std::move(parts.dialogs) : std::make_unique<DialogRecord>()),
      shell_(shell),
      clock_(std::move(parts.clock)),
      start_media_controls_(or_session_bus(std::move(parts.start_media_controls), clock_)) {
    const Instant start = clock_->now();
    script = script::setup(command_line, start);
    // Capture is on only in a scripted run that asks for a screenshot.
    host.capture = script && script->screenshot;
    host.update_service = std::move(parts.update_service);
    // The first frame is due at once.
    pacing_.next_frame_at = start;
    // One second back passes about_to_wait's 2 ms spacing check on the very first call.
    pacing_.last_frame_at = start - std::chrono::seconds(1);
    pacing_.sleep_until = start;
}

void DesktopApp::resumed() {
    // A window already there means resumed has run; later calls end here.
    if (window_state_.window) return;
    WindowAttributes attributes;
    // A command-line size wins and stays in logical units, since size_in_pixels keeps its default;
    // only a stored size counts as pixels.
    if (command_line.window) {
        attributes.width = command_line.window->first;
        attributes.height = command_line.window->second;
    } else if (const auto stored = storage::read(host.storage, window_key)) {
        if (const auto size = parse_stored_window(*stored)) {
            attributes.width = size->width;
            attributes.height = size->height;
            attributes.size_in_pixels = true;
            attributes.maximized = size->maximized;
        }
    }
    attributes.fullscreen = command_line.fullscreen;
    auto created = shell_.create_window(attributes);
    // Without a window the run ends with status 1 and nothing else is set up.
    if (!created) {
        const std::string line = "solvane: cannot create the window: " + created.error() + "\n";
        std::fputs(line.c_str(), stderr);
        run_state_.exit_status = 1;
        pacing_.exit_requested = true;
        return;
    }
    window_state_.window = std::move(*created);
    set_icon();
    const PixelSize size = window_state_.window->pixel_size();
    // Clamped to 1 so a zero-sized window never gives the host a zero width or height.
    host.width = std::max(size.width, 1u);
    host.height = std::max(size.height, 1u);
    host.scale = window_state_.window->scale();
    create_presenter();
    push_event(input::Resized{host.width, host.height, host.scale});
    if (command_line.fullscreen) app.fullscreen = true;
    // The instance lock is taken only together with the media controls, so no_media_keys leaves
    // both out.
    if (!command_line.no_media_keys) start_media_controls();
    read_stored_roots();
    // Relative paths are made absolute here, or the stored queue would name
    // other files when the program starts elsewhere.
    const std::string cwd = working_dir();
    std::vector<std::string> paths;
    // Each entry is turned from a file URI into a path first, then joined to the working
    // directory; an empty cwd leaves relative paths unchanged.
    for (const std::string& path : command_line.paths) paths.push_back(absolute_path(cli::file_uri_to_path(path), cwd));
    command_line.paths.clear();
    open_paths(std::move(paths), false);
    want_redraw();
}

void DesktopApp::set_icon() {
    // A picture that cannot be decoded leaves the window without an icon.
    if (const auto icon = art::decode_picture(window_icon_png(), 256))
        window_state_.window->set_icon(icon->rgba, icon->width, icon->height);
}

void DesktopApp::start_media_controls() {
    // take_instance_lock supplies both the lock's descriptor and the bus name; the lock is kept
    // even when the controls below fail to start.
    InstanceLock lock = take_instance_lock(host.storage.dir);
    run_state_.lock_fd = std::move(lock.fd);
    run_state_.bus_name = std::move(lock.bus_name);
    // Covers go to the "cache" folder inside the data folder.
    auto controls = start_media_controls_(run_state_.bus_name, paths::join(host.storage.dir, "cache"));
    if (!controls) {
        const std::string line = "solvane: media controls are not available: " + controls.error() + "\n";
        std::fputs(line.c_str(), stderr);
        return;
    }
    host.media_controls = std::move(*controls);
}

void DesktopApp::read_stored_roots() {
    if (const auto stored = storage::read(host.storage, roots_key)) {
        // Folders that exist are walked; missing ones are kept by their key,
        // so they are written back as they were.
        for (std::string& path : parse_roots(*stored)) {
            // A key that is already present keeps its first entry, since std::map::emplace does
            // not replace.
            if (!walk::scan_if_dir(host, path)) host.roots.emplace(walk::host_key(path), std::move(path));
        }
    }
    // Reading is not a change, so closing rewrites the roots only if something alters them
    // afterwards.
    host.roots_changed = false;
}

void DesktopApp::create_presenter() {
    // Without a surface no frame sink is stored, and the run goes on without drawing.
    if (!window_state_.window->surface()) {
        const std::string line = "solvane: cannot draw to the window: " + std::string(SDL_GetError()) + "\n";
        std::fputs(line.c_str(), stderr);
        return;
    }
    host.frame_sink = make_presenter(window_state_.window);
}

void DesktopApp::about_to_wait() {
    flush_pending_key();
    if (run_state_.closed) return;
    Instant now = clock_->now();
    // Example: with next_frame_at at 100 ms and now at 96 ms, nothing runs unless wake is set; at
    // 100 ms it runs if the last frame was at least 2 ms earlier.
    const bool due = now >= pacing_.next_frame_at || pacing_.wake;
    // last_frame_at <= now keeps the subtraction from going negative; the 2 ms floor keeps
    // repeated wakes from running frames back to back.
    if (due && pacing_.last_frame_at <= now && now - pacing_.last_frame_at >= milliseconds(2)) {
        pacing_.wake = false;
        pacing_.last_frame_at = now;
        // The session lowers the deadline in each frame it runs.
        host.cue_deadline_us = std::numeric_limits<int64_t>::max();
        handle_events();
        // handle_events may close the app, and then no new deadline is chosen.
        if (run_state_.closed) return;
        // Counted from after the frame, so a slow frame pushes the next one back by its own
        // length.
        pacing_.next_frame_at = clock_->now() + frame_period(pacing_.demand);
        // A wake-up the frame asked for (a subtitle change, playback going
        // on) comes first when it is sooner than the period.
        if (host.cue_deadline_us != std::numeric_limits<int64_t>::max()) {
            // cue_deadline_us counts microseconds from host.started: 5000 gives started + 5 ms; a
            // negative value is clamped to started, which makes the frame due at once.
            const Instant wanted = host.started + std::chrono::microseconds(std::max<int64_t>(host.cue_deadline_us, 0));
            pacing_.next_frame_at = std::min(pacing_.next_frame_at, wanted);
        }
    }
    // Read again, since the frame itself took time.
    now = clock_->now();
    // Never in the past, never more than one period ahead.
    pacing_.sleep_until = std::max(now, std::min(now + frame_period(pacing_.demand), pacing_.next_frame_at));
}

// The first next_event waits until sleep_until; later ones pass Instant{}, the earliest instant,
// so they only take events already queued, and exit_requested stops the draining mid-queue.
void run_loop(DesktopApp& app, Shell& shell) {
    app.resumed();
    while (!app.pacing().exit_requested) {
        for (auto event = shell.next_event(app.pacing().sleep_until); event && !app.pacing().exit_requested;
             event = shell.next_event(Instant{}))
            app.window_event(*event);
        app.about_to_wait();
    }
}

}  // namespace slx::desktop

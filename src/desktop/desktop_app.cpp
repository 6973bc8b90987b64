#include "desktop/desktop_app.hpp"

#include <algorithm>
#include <cstdio>

#include "desktop/presenter.hpp"
#include "desktop/stored_items.hpp"

namespace slx::desktop {

using std::chrono::milliseconds;

std::chrono::milliseconds frame_period(const FrameDemand& demand) {
    if (demand.media_busy) return milliseconds(4);
    if (demand.scanning) return milliseconds(8);
    return milliseconds(16);
}

DesktopApp::DesktopApp(CommandLine line, std::string data_dir, Shell& shell,
                       std::shared_ptr<const MonotonicClock> clock)
    : command_line(std::move(line)),
      host(std::move(data_dir), clock, command_line.no_audio),
      shell_(shell),
      clock_(std::move(clock)) {
    // The first frame is due at once.
    const Instant start = clock_->now();
    next_frame_at = start;
    last_frame_at = start - std::chrono::seconds(1);
    sleep_until = start;
}

void DesktopApp::resumed() {
    if (window) return;
    WindowAttributes attributes;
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
    // Later: the window icon, the embedded PNG decoded with art::decode_picture.
    auto created = shell_.create_window(attributes);
    if (!created) {
        const std::string line = "solvane: cannot create the window: " + created.error() + "\n";
        std::fputs(line.c_str(), stderr);
        exit_status = 1;
        exit_requested = true;
        return;
    }
    window = std::move(*created);
    const PixelSize size = window->pixel_size();
    host.width = std::max(size.width, 1u);
    host.height = std::max(size.height, 1u);
    host.scale = window->scale();
    create_presenter();
    push_event(input::Resized{host.width, host.height, host.scale});
    // App: when command_line.fullscreen is set, its full-screen flag is set here.
    if (!command_line.no_media_keys) {
        InstanceLock lock = take_instance_lock(host.storage.dir);
        lock_fd = std::move(lock.fd);
        bus_name = std::move(lock.bus_name);
        // Desktop services: media_controls::start("Solvane", bus_name, the data directory's "cache").
    }
    read_stored_roots();
    // Relative paths are made absolute here, or the stored queue would name
    // other files when the program starts elsewhere.
    const std::string cwd = working_dir();
    std::vector<std::string> paths;
    for (const std::string& path : command_line.paths) paths.push_back(absolute_path(cli::file_uri_to_path(path), cwd));
    command_line.paths.clear();
    open_paths(std::move(paths), false);
    want_redraw();
}

void DesktopApp::read_stored_roots() {
    if (const auto stored = storage::read(host.storage, roots_key)) {
        // The folder walk is later work: every stored folder is kept by its
        // key without a walk, so it is written back as it was.
        for (std::string& path : parse_roots(*stored)) host.roots.emplace(root_key(path), std::move(path));
    }
    host.roots_changed = false;
}

void DesktopApp::create_presenter() {
    if (!window->surface()) {
        const std::string line = "solvane: cannot draw to the window: " + std::string(SDL_GetError()) + "\n";
        std::fputs(line.c_str(), stderr);
        return;
    }
    host.frame_sink = make_presenter(window);
}

void DesktopApp::about_to_wait() {
    flush_pending_key();
    if (closed) return;
    Instant now = clock_->now();
    const bool due = now >= next_frame_at || wake;
    if (due && last_frame_at <= now && now - last_frame_at >= milliseconds(2)) {
        wake = false;
        last_frame_at = now;
        handle_events();
        if (closed) return;
        next_frame_at = clock_->now() + frame_period(demand);
    }
    now = clock_->now();
    // Never in the past, never more than one period ahead.
    sleep_until = std::max(now, std::min(now + frame_period(demand), next_frame_at));
}

void run_loop(DesktopApp& app, Shell& shell) {
    app.resumed();
    while (!app.exit_requested) {
        for (auto event = shell.next_event(app.sleep_until); event && !app.exit_requested;
             event = shell.next_event(Instant{}))
            app.window_event(*event);
        app.about_to_wait();
    }
}

}  // namespace slx::desktop

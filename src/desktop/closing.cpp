#include <unistd.h>

#include <cerrno>

#include "desktop/desktop_app.hpp"
#include "desktop/stored_items.hpp"

namespace slx::desktop {
namespace {

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string absolute_path(std::string_view path, std::string_view working_dir) {
    if (path.empty() || path.starts_with('/') || working_dir.empty()) return std::string(path);
    std::string joined(working_dir);
    if (!joined.ends_with('/')) joined += '/';
    if (path.starts_with("./")) path.remove_prefix(2);
    joined += path;
    return joined;
}

std::string working_dir() {
    std::string buffer(4096, '\0');
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (size_t{1} << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

void DesktopApp::open_paths(std::vector<std::string> paths, bool add) {
    pacing_.wake = true;
    app.open_paths(host, std::move(paths), add);
}

void DesktopApp::save_roots() {
    const std::string text = roots_text(host.roots);
    storage::write_atomic(host.storage, roots_key, bytes_of(text));
}

void DesktopApp::request_quit() {
    // A write to a stalled drive may never end: a second request leaves it
    // unfinished, and the next walk removes its temporary file.
    if (run_state_.closing == Closing::Waiting) app.abandon_tag_save(host);
    on_close();
}

void DesktopApp::on_close() {
    if (run_state_.closed) return;
    // A file being written is let finish, or its temporary file would stay
    // in the user's folder; the frames go on until it is done.
    if (run_state_.closing == Closing::No) {
        run_state_.closing = Closing::Asked;
        app.stop_tag_save(host);
    }
    if (app.tag_save) return;
    run_state_.closed = true;
    if (host.roots_changed) {
        host.roots_changed = false;
        save_roots();
    }
    app.save_position(host, true);
    app.flush_listen_progress(host);
    app.persist_queue(host, host.now_us(), true);
    if (window_state_.window && !window_state_.window->fullscreen()) {
        PixelSize size = window_state_.window->pixel_size();
        if (window_state_.windowed_size && size == window_state_.fullscreen_size) size = *window_state_.windowed_size;
        const std::string text = stored_window_text({size.width, size.height, window_state_.window->maximized()});
        storage::write_atomic(host.storage, window_key, bytes_of(text));
    }
    if (script) script::write_report(*script, app, host);
    // Quit requests of the media controls end with them.
    host.media_controls.reset();
    pacing_.exit_requested = true;
}

}  // namespace slx::desktop

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/messages.hpp"
#include "app/subtitle_file.hpp"
#include "desktop/desktop_app.hpp"
#include "desktop/stored_items.hpp"
#include "host/file_source.hpp"
#include "host/walk.hpp"
#include "player/listfile.hpp"

namespace slx::desktop {
namespace {

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path handed over as it is kept: its bytes, so a name that is not UTF-8
// still opens, and its shown name as UTF-8.
struct OpenEntry {
    std::string path;
    std::string name;
};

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
    // Folders join the library and are walked; play lists come with the
    // library's import, and until then they are left out.
    std::vector<std::string> media;
    std::vector<OpenEntry> subtitles;
    for (std::string& path : paths) {
        if (is_folder(path)) {
            walk::start_scan(host, path);
            continue;
        }
        std::string name = source::display_name(path);
        if (listfile::kind(name) != ListKind::NotAList) continue;
        if (is_subtitle_file(name)) {
            subtitles.push_back({std::move(path), std::move(name)});
        } else {
            media.push_back(std::move(path));
        }
    }
    wake = true;
    if (media.empty() && subtitles.empty()) return;
    const int64_t now_us = host.now_us();
    if (!media.empty()) app.open_media_files(host, media, add);
    for (const OpenEntry& entry : subtitles) open_subtitle(entry.path, entry.name, now_us);
    app.refresh_now_playing(now_us);
}

void DesktopApp::open_subtitle(const std::string& path, const std::string& name, int64_t now_us) {
    auto source = host::open_media(MediaPath{path});
    if (!source) {
        app.show_message(messages::open_failure_text("", MediaError::host(source.error())), now_us);
        return;
    }
    if (!app.session) {
        app.show_message("Open a video first, then add its subtitles.", now_us);
        return;
    }
    app.session->add_subtitle_file(std::move(*source), name);
    app.show_message("Subtitles: " + name, now_us);
}

void DesktopApp::save_roots() {
    const std::string text = roots_text(host.roots);
    storage::write_atomic(host.storage, roots_key, bytes_of(text));
}

void DesktopApp::on_close() {
    if (closed) return;
    closed = true;
    if (host.roots_changed) {
        host.roots_changed = false;
        save_roots();
    }
    // The history's resume position comes with the library.
    app.save_position(host, true);
    app.persist_queue(host, host.now_us(), true);
    if (window && !window->fullscreen()) {
        const PixelSize size = window->pixel_size();
        const std::string text = stored_window_text({size.width, size.height, window->maximized()});
        storage::write_atomic(host.storage, window_key, bytes_of(text));
    }
    if (script) script::write_report(*script, app, host);
    // Quit requests of the media controls end with them.
    host.media_controls.reset();
    exit_requested = true;
}

}  // namespace slx::desktop

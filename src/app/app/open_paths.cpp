// Paths handed over by the command line, drops and dialogs: folders join the
// library, play lists become library playlists, subtitle files go to the
// playing session, media files to the queue.

#include "app/app.hpp"
#include "app/messages.hpp"
#include "app/subtitle_file.hpp"
#include "host/file_source.hpp"
#include "host/walk.hpp"
#include "player/listfile.hpp"

namespace slx {

namespace {

// A path handed over as it is kept: its bytes, so a name that is not UTF-8
// still opens, and its shown name as UTF-8.
struct OpenEntry {
    std::string path;
    std::string name;
};

}  // namespace

void App::open_paths(HostState& host, std::vector<std::string> paths, bool add) {
    std::vector<std::string> media;
    std::vector<std::string> lists;
    std::vector<OpenEntry> subtitles;
    for (std::string& path : paths) {
        if (walk::scan_if_dir(host, path)) continue;
        std::string name = source::display_name(path);
        if (listfile::kind(name) != ListKind::NotAList) {
            lists.push_back(std::move(path));
            continue;
        }
        if (is_subtitle_file(name)) {
            subtitles.push_back({std::move(path), std::move(name)});
        } else {
            media.push_back(std::move(path));
        }
    }
    const int64_t now_us = host.now_us();
    read_play_lists(lists, now_us);
    if (media.empty() && subtitles.empty()) return;
    if (!media.empty()) open_media_files(host, media, add);
    for (const OpenEntry& entry : subtitles) open_subtitle(entry.path, entry.name, now_us);
    refresh_now_playing(now_us);
}

void App::open_subtitle(const std::string& path, const std::string& name, int64_t now_us) {
    auto source = host::open_media(MediaPath{path});
    if (!source) {
        show_message(messages::open_failure_text("", MediaError::host(source.error())), now_us);
        return;
    }
    if (!playback_.session) {
        show_message("Open a video first, then add its subtitles.", now_us);
        return;
    }
    playback_.session->add_subtitle_file(std::move(*source), name);
    show_message("Subtitles: " + name, now_us);
}

}  // namespace slx

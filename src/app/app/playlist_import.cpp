// Play-list files handed to the App become library playlists: each is read
// whole by a job, then imported in the library step, the user told how many
// of its entries the library has, and the playlists stored at once.

#include "app/app.hpp"
#include "app/messages.hpp"
#include "core/utf8.hpp"
#include "host/file_source.hpp"
#include "host/storage_items.hpp"

namespace slx {
namespace {

constexpr size_t max_extension_bytes = 5;

// The file's name without an extension of at most 5 bytes.
std::string playlist_name(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > max_extension_bytes) {
        return std::string(name);
    }
    return std::string(name.substr(0, dot));
}

std::string imported_text(const std::string& name, size_t entries, size_t missing) {
    if (missing == 0) {
        return "Imported " + name + " (" + std::to_string(entries) + (entries == 1 ? " track)" : " tracks)");
    }
    return "Imported " + name + ": " + std::to_string(missing) + " missing of " + std::to_string(entries);
}

}  // namespace

void App::read_play_lists(const std::vector<std::string>& paths, int64_t now_us) {
    for (const std::string& path : paths) {
        std::string name = source::display_name(path);
        auto source = host::open_media(MediaPath{path});
        if (!source) {
            show_message(messages::open_failure_text("", MediaError::host(source.error())), now_us);
            continue;
        }
        file_jobs_.push(std::make_unique<FileHeadJob>(std::move(*source), std::move(name), path, playlist_reads_));
    }
}

void App::playlist_import_step(HostState& host) {
    if (!file_jobs_.empty()) jobs::poll_all(file_jobs_);
    if (playlist_reads_->empty()) return;
    const std::vector<PlaylistRead> reads = std::exchange(*playlist_reads_, {});
    const int64_t now = host.now_us();
    for (const PlaylistRead& read : reads) {
        if (!read.outcome) {
            show_message(messages::open_failure_text(read.name, read.outcome.error()), now);
            continue;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(read.outcome->data()), read.outcome->size());
        const std::string name = playlist_name(read.name);
        const uint32_t id = library.import_playlist(name, utf8::decode_lossy(bytes), utf8::decode_lossy(read.path));
        const Playlist& playlist = *library.find_playlist(id);
        const size_t missing = playlist.items.size() - playlist.track_ids().size();
        show_message(imported_text(name, playlist.items.size(), missing), now);
        StorageItemStore store(host.storage);
        library.save_all(store, now);
        ui.lib.show_section(ui, LibSection::Playlists);
        ui.lib.open_item(ui, OpenItemKind::Playlist, id);
    }
}

}  // namespace slx

// Playlists to and from list files, and their items resolved to tracks by
// path: the track whose file the path names, else the candidate with the most
// trailing path components in common.

#include <algorithm>
#include <cmath>

#include "library/library.hpp"
#include "library/plist/path_index.hpp"
#include "player/listfile.hpp"

namespace slx {
namespace {

std::optional<double> whole_seconds(const std::optional<double>& secs) {
    if (!secs) return std::nullopt;
    return std::floor(*secs + 0.5);
}

}  // namespace

// A track's path is relative to its library folder, which a list file saved
// anywhere else cannot know: an item of a track names the file itself.
std::string Library::absolute_item_path(const PlaylistItem& item) const {
    const Track* track = item.track_id ? find_track(*item.track_id) : nullptr;
    std::string path = track ? track_file_path(*track) : std::string();
    return path.empty() ? item.path : path;
}

std::optional<uint32_t> Library::track_id_for_path(std::string_view path) const {
    return TrackPathIndex(*this).find(path);
}

void Library::resolve_playlist_items() {
    TrackPathIndex paths(*this);
    bool changed = false;
    for (Playlist& playlist : playlists) {
        for (PlaylistItem& item : playlist.items) {
            if (item.track_id) {
                const Track* t = find_track(*item.track_id);
                if (t != nullptr && !t->unreadable) continue;
                item.track_id.reset();
                changed = true;
            }
            item.track_id = paths.find(item.path);
            changed = changed || item.track_id.has_value();
        }
    }
    if (changed) playlists_dirty = true;
}

std::optional<ListExport> Library::export_playlist(uint32_t id, bool pls) const {
    const Playlist* playlist = find_playlist(id);
    if (playlist == nullptr) return std::nullopt;
    ListExport out{{}, pls ? ListKind::Pls : ListKind::M3u};
    out.entries.reserve(playlist->items.size());
    for (const PlaylistItem& item : playlist->items) {
        out.entries.push_back({item.duration_secs, absolute_item_path(item), item.title});
    }
    return out;
}

uint32_t Library::import_playlist(std::string_view name, std::string_view text, std::string_view list_path) {
    const uint32_t id = create_playlist(name);
    TrackPathIndex paths(*this);
    std::vector<PlaylistItem> items;
    for (ListEntry& entry : listfile::parse(text)) {
        std::string path = listfile::resolve_entry(list_path, entry.path);
        const std::optional<double> secs = whole_seconds(entry.duration);
        std::optional<PlaylistItem> item;
        if (const auto track_id = paths.find(path)) item = PlaylistItem::from_track(tracks, *track_id);
        if (item) {
            if (entry.title) item->title = std::move(entry.title);
            if (secs) item->duration_secs = secs;
        } else {
            item = PlaylistItem{std::move(path), std::move(entry.title), secs, std::nullopt};
        }
        items.push_back(std::move(*item));
    }
    playlists_dirty = true;
    ++change_counter;
    // The playlist made above is the last one: nothing was added since.
    playlists.back().items = std::move(items);
    return id;
}

}  // namespace slx

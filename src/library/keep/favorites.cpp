// The keys of library items, and the favourites kept by them.

#include <algorithm>

#include "core/text_case.hpp"
#include "library/browse/sort.hpp"
#include "library/keep/favorites.hpp"
#include "library/library.hpp"

namespace slx {

namespace library {

// Builds the lowercased parent folder name, "/", the lowercased file name, "|" and the duration in
// whole milliseconds. "/m/Band/Song.mp3" at 215400000 µs gives "band/song.mp3|215400". Paths
// differing only above the parent folder share a key; with no slash the parent is empty.
std::string favorite_key(std::string_view path, int64_t duration_us) {
    const size_t last = path.rfind('/');
    std::string_view name = path;
    std::string_view parent;
    if (last != std::string_view::npos) {
        name = path.substr(last + 1);
        // With the only slash at index 0, last - 1 would wrap to npos and rfind would find that
        // slash again. The guard leaves the parent empty instead.
        const size_t before = last == 0 ? std::string_view::npos : path.rfind('/', last - 1);
        parent = before == std::string_view::npos ? path.substr(0, last) : path.substr(before + 1, last - before - 1);
    }
    // A negative duration counts as 0 ms.
    const int64_t ms = duration_us < 0 ? 0 : duration_us / 1000;
    return text_case::lower(parent) + "/" + text_case::lower(name) + "|" + std::to_string(ms);
}

uint32_t listened_ms(int64_t listened_us) {
    if (listened_us < 0) return 0;
    // Negative times give 0; times over UINT32_MAX milliseconds clamp to it.
    return static_cast<uint32_t>(std::min<int64_t>(listened_us / 1000, UINT32_MAX));
}

std::optional<SortRow> FavoriteVideoRows::next() {
    while (at_ < lib_.videos.size()) {
        const VideoEntry& v = lib_.videos[at_++];
        // Skips unreadable videos and those whose key is not among the favourites.
        if (v.unreadable || !lib_.favorites.contains(favorite_key(v.path, v.duration))) continue;
        std::string key = title_key(v.display_title());
        // Equal titles then order by id; ten digits fit every uint32_t id, so text order matches
        // numeric order.
        key += '\0';
        key += padded(v.id, 10);
        return SortRow{std::move(key), v.id};
    }
    return std::nullopt;
}

std::optional<SortRow> FavoriteTrackRows::next() {
    while (at_ < lib_.tracks.size()) {
        const Track& t = lib_.tracks[at_++];
        if (t.unreadable || !lib_.favorites.contains(favorite_key(t.path, t.duration))) continue;
        std::string key = title_key(t.display_title());
        key += '\0';
        key += padded(t.id, 10);
        return SortRow{std::move(key), t.id};
    }
    return std::nullopt;
}

}  // namespace library

std::optional<std::string> Library::favorite_key(uint32_t id) const {
    // Tracks and videos are keyed the same way; only the pair's second field tells them apart.
    if (auto key = history_key(id)) return std::move(key->first);
    return std::nullopt;
}

std::optional<std::pair<std::string, bool>> Library::history_key(uint32_t id) const {
    // Tracks are looked up before videos; the flag is true only for a video.
    if (const Track* t = find_track(id)) return std::pair{library::favorite_key(t->path, t->duration), false};
    if (const VideoEntry* v = find_video(id)) return std::pair{library::favorite_key(v->path, v->duration), true};
    return std::nullopt;
}

bool Library::is_favorite(uint32_t id) const {
    // Skips building the key when there are no favourites.
    if (favorites.empty()) return false;
    const auto key = favorite_key(id);
    return key && favorites.contains(*key);
}

FavoriteState Library::set_favorite(uint32_t id, bool on) {
    auto key = favorite_key(id);
    if (!key) return FavoriteState::UnknownItem;
    // The dirty flag and counter move only when the set actually changed. The requested state is
    // returned either way.
    const bool changed = on ? favorites.insert(std::move(*key)).second : favorites.erase(*key) > 0;
    if (changed) {
        favorites_dirty = true;
        ++change_counter;
    }
    return on ? FavoriteState::Favorite : FavoriteState::NotFavorite;
}

std::vector<uint32_t> Library::favorite_tracks() const {
    std::vector<library::SortRow> rows;
    auto found = library::favorite_track_rows(*this);
    while (auto row = found.next()) rows.push_back(std::move(*row));
    return library::sorted_ids(std::move(rows), true);
}

std::vector<uint32_t> Library::favorite_videos() const {
    std::vector<library::SortRow> rows;
    auto found = library::favorite_video_rows(*this);
    while (auto row = found.next()) rows.push_back(std::move(*row));
    return library::sorted_ids(std::move(rows), true);
}

void Library::set_favorites_loaded(std::set<std::string> keys) {
    // Loaded favourites replace the set without marking it dirty, yet still count as a change.
    favorites = std::move(keys);
    favorites_dirty = false;
    ++change_counter;
}

}  // namespace slx

// Playlist items and the path components they are matched to tracks by.

#include "library/plist/playlist.hpp"

#include <algorithm>
#include <cmath>

#include "library/index/names.hpp"
#include "library/keys.hpp"
#include "library/library.hpp"
#include "player/listfile.hpp"

namespace slx {

std::optional<PlaylistItem> PlaylistItem::from_track(std::span<const Track> tracks, uint32_t id) {
    // This is a binary search by id, so `tracks` must already be sorted by id. The check below
    // rejects the nearest larger id.
    const auto it = std::ranges::lower_bound(tracks, id, {}, &Track::id);
    if (it == tracks.end() || it->id != id) return std::nullopt;
    PlaylistItem item;
    item.path = it->path;
    item.title = std::string(library::artist_text(*it)) + " - " + std::string(it->display_title());
    // Duration is in microseconds, rounded half up to whole seconds: 2'500'000 gives 3, 2'499'999
    // gives 2. A zero or negative duration leaves the item with no duration at all.
    if (it->duration > 0) item.duration_secs = std::trunc(static_cast<double>(it->duration) / 1e6 + 0.5);
    item.track_id = id;
    return item;
}

std::vector<uint32_t> Playlist::track_ids() const {
    std::vector<uint32_t> ids;
    for (const PlaylistItem& item : items) {
        if (item.track_id) ids.push_back(*item.track_id);
    }
    return ids;
}

namespace plist {

std::string normal_path(std::string_view path) {
    std::string text = path.starts_with("file://") ? listfile::resolve_entry("", path) : std::string(path);
    std::ranges::replace(text, '\\', '/');
    // A leading "/" is kept, while empty and "." pieces are dropped and ".." is kept:
    // "a//./b/../c" becomes "a/b/../c".
    std::string normal = text.starts_with('/') ? "/" : "";
    std::string_view rest = text;
    while (true) {
        const size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (!piece.empty() && piece != ".") {
            if (!normal.empty() && normal.back() != '/') normal += '/';
            normal += piece;
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return normal;
}

std::vector<std::string> path_components(std::string_view path) {
    const std::string normal = normal_path(path);
    std::vector<std::string> components;
    std::string_view rest = normal;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        // After normalising, the only empty piece is the one before a leading "/" (slash == 0),
        // which is skipped. Every other piece is folded with fold_key.
        if (slash != 0) components.push_back(library::fold_key(rest.substr(0, slash)));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return components;
}

}  // namespace plist
}  // namespace slx

// Making, renaming, deleting and filling playlists. Every edit marks the
// playlists changed and moves the change counter.

#include <algorithm>
#include <iterator>

#include "core/utf8.hpp"
#include "library/library.hpp"

namespace slx {
namespace {

// A mutable iterator to the first playlist with the id, or end() when none has it.
auto first_with(std::vector<Playlist>& playlists, uint32_t id) {
    return std::ranges::find(playlists, id, &Playlist::id);
}

}  // namespace

const Playlist* Library::find_playlist(uint32_t id) const {
    const auto it = std::ranges::find(playlists, id, &Playlist::id);
    return it == playlists.end() ? nullptr : &*it;
}

uint32_t Library::create_playlist(std::string_view name) {
    // A next id of 0 is never handed out. After a wrap it maps to 1.
    const uint32_t id = next_playlist_id == 0 ? 1 : next_playlist_id;
    next_playlist_id = id + 1;  // wraps to 0 after the largest id
    const std::string_view trimmed = utf8::trim(name);
    // A name that trims to nothing gets the default name.
    playlists.push_back({id, std::string(trimmed.empty() ? plist::new_playlist_name : trimmed), {}});
    playlists_dirty = true;
    ++change_counter;
    return id;
}

// The playlists are marked changed and the counter moves even when the id is absent or the new
// name is blank.
void Library::rename_playlist(uint32_t id, std::string_view name) {
    playlists_dirty = true;
    ++change_counter;
    const auto it = first_with(playlists, id);
    if (it == playlists.end()) return;
    const std::string_view trimmed = utf8::trim(name);
    if (!trimmed.empty()) it->name = std::string(trimmed);
}

void Library::delete_playlist(uint32_t id) {
    // Removes every playlist with this id, and does nothing when none has it.
    std::erase_if(playlists, [id](const Playlist& p) { return p.id == id; });
    playlists_dirty = true;
    ++change_counter;
}

void Library::add_to_playlist(uint32_t id, std::span<const uint32_t> track_ids) {
    std::vector<PlaylistItem> items;
    for (const uint32_t track_id : track_ids) {
        // Items are built before the lookup. Ids that from_track cannot turn into an item are
        // skipped.
        if (auto item = PlaylistItem::from_track(tracks, track_id)) items.push_back(std::move(*item));
    }
    playlists_dirty = true;
    ++change_counter;
    const auto it = first_with(playlists, id);
    if (it == playlists.end()) return;
    std::ranges::move(items, std::back_inserter(it->items));
}

void Library::move_playlist_item(uint32_t id, uint64_t index, int32_t step) {
    playlists_dirty = true;
    ++change_counter;
    const auto it = first_with(playlists, id);
    if (it == playlists.end() || index >= it->items.size()) return;
    std::vector<PlaylistItem>& items = it->items;
    // In 64 bits: an index past 2^31 plus a step must not wrap.
    const int64_t last = static_cast<int64_t>(items.size()) - 1;
    // index < size keeps last at 0 or more. With size 5, index 1 and step -3, the target clamps
    // from -2 to 0.
    const int64_t target = std::clamp<int64_t>(static_cast<int64_t>(index) + step, 0, last);
    const auto from = items.begin() + static_cast<ptrdiff_t>(index);
    const auto to = items.begin() + static_cast<ptrdiff_t>(target);
    // Taking the item out and inserting it at the target is a rotation.
    if (to < from) {
        // Moving left, with from 3 and to 1: ABCDE becomes ADBCE.
        std::rotate(to, from, from + 1);
    } else {
        // Moving right, or staying put, with from 1 and to 3: ABCDE becomes ACDBE. When to equals
        // from, this rotates one item and changes nothing.
        std::rotate(from, from + 1, to + 1);
    }
}

void Library::remove_playlist_item(uint32_t id, uint64_t index) {
    playlists_dirty = true;
    ++change_counter;
    const auto it = first_with(playlists, id);
    if (it == playlists.end() || index >= it->items.size()) return;
    // Later items shift down one place, so their indices drop by one.
    it->items.erase(it->items.begin() + static_cast<ptrdiff_t>(index));
}

}  // namespace slx

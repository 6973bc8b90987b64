#pragma once

// The library screen's pop-up menus: an item's menu (artist, album, track,
// video, queue entry, playlist, playlist entry), a shown row's menu, the
// general library menu, a folder's, a rail section's and the sort menu.
// Built afresh when a menu opens from the now-playing record, the library
// and what the screen shows; the builders only read them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/browse/orders.hpp"
#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx {

class Library;

enum class ItemKind : uint8_t { Artist, Album, Track, Video, QueueEntry, Playlist, PlaylistEntry };

// What a row or the selection refers to. Artists and albums are named by
// their index in the library's lists (`at`); tracks and videos by id, with
// `at` their place in the shown list's play order; queue entries and
// playlists by id; playlist entries by the playlist's id and the position.
struct ItemTarget {
    ItemKind kind = ItemKind::Track;
    uint32_t id = 0;
    uint64_t at = 0;
    bool operator==(const ItemTarget&) const = default;
};

// The rows of the list the screen shows, and the history entry (its seq) of
// each history row.
struct ShownListRow {
    ItemTarget target;
    std::optional<uint64_t> history_entry;
};
using ShownList = std::vector<ShownListRow>;

struct SortState {
    SortMode key = SortMode::Title;
    bool ascending = true;
};

namespace actions {

std::vector<MenuRow> library_main_menu(const NowPlaying& np, const Library& lib);
std::vector<MenuRow> folder_menu(uint64_t folder);
// The folders the rail leaves out, from index `first` on: each row opens
// that folder's menu.
std::vector<MenuRow> hidden_folders_menu(const Library& lib, uint64_t first);
std::vector<MenuRow> section_menu(uint8_t section);
std::vector<MenuRow> sort_menu(SortState state);
// The item's menu; the library menu for an artist or album past its list.
std::vector<MenuRow> item_menu(const ItemTarget& item, const NowPlaying& np, const Library& lib);
// The menu of a shown row; the library menu without a list or past its end.
std::vector<MenuRow> list_row_menu(const std::optional<ShownList>& list, uint64_t row, const NowPlaying& np,
                                   const Library& lib);

// The "Add to playlist" row with its submenu: a new playlist, then at most
// 14 of the library's playlists.
MenuRow add_to_playlist_row(LibraryTarget target, const Library& lib);
// "Go to album" and "Go to artist" for a library track whose album is known.
std::vector<MenuRow> goto_rows(bool library_track, uint32_t track_id, const Library& lib);
// The library track a playlist's entry refers to, when it resolves to one.
std::optional<uint32_t> playlist_entry_track(uint32_t playlist_id, uint64_t position, const Library& lib);
// A row running `command` that shows `keys` rather than the key table's text.
MenuRow row_with_keys(std::string label, std::string keys, Command command);

}  // namespace actions
}  // namespace slx

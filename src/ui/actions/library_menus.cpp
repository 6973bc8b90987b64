/*
 * Builds the library screen's pop-up menus as vectors of MenuRow, each row carrying a Command made
 * by the lib_cmd makers or a cmd:: struct. item_menu dispatches on the target's ItemKind to one
 * builder per kind, list_row_menu resolves a shown row to its target and may add a history row,
 * and both fall back to library_main_menu when the target cannot be resolved. Shared pieces
 * (collection_rows, track_tail, add_to_playlist_row, goto_rows) keep the same rows in the same
 * order across menus. The builders only read the now-playing record and the library, so a menu
 * reflects their state at the moment it is built.
 */
#include "ui/actions/library_menus.hpp"

#include <algorithm>
#include <array>

#include "library/index/names.hpp"
#include "library/library.hpp"
#include "ui/actions/library_commands.hpp"
#include "ui/actions/player_menus.hpp"

namespace slx::actions {

namespace {

using Tag = LibraryCommandTag;

// Caps how many of the library's playlists the "Add to playlist" submenu lists after its "New
// playlist…" row, so the submenu has at most 15 rows.
constexpr size_t listed_playlists = 14;

// Section codes as the Go to submenu and the rail send them.
enum : uint8_t {
    // The codes are positional: search is 9, visualizer 10 and about 11, so inserting a name
    // shifts every later code that ShowSection carries.
    now_playing = 0,
    albums,
    artists,
    tracks,
    videos,
    favorites,
    history,
    playlists,
    queue,
    search,
    visualizer,
    about
};

// Kinds sent in OpenLibraryItem; "Go to album" sends 0 with the album's id and "Go to artist"
// sends 1 with the artist's id.
enum : uint32_t { open_album = 0, open_artist = 1, open_playlist = 2 };

// The builders set the flag on the first row of each group, e.g. "Play next" in a collection's
// menu and "Clear queue" in a queue entry's.
MenuRow separated(MenuRow row) {
    row.separator = true;
    return row;
}

// Shows no key text and sets enabled explicitly, so a caller can grey out a row, as the rescan and
// shuffle rows do.
MenuRow plain(std::string label, Command command, bool enabled = true) {
    MenuRow row = row_with_keys(std::move(label), {}, std::move(command));
    row.enabled = enabled;
    return row;
}

// Carries no command; choosing it only opens `submenu`.
MenuRow submenu_row(std::string label, std::vector<MenuRow> submenu) {
    MenuRow row;
    row.label = std::move(label);
    row.submenu = std::move(submenu);
    return row;
}

Command open_item(uint32_t kind, uint32_t id) { return cmd::OpenLibraryItem{kind, id}; }

// The label is chosen from the favourite state at build time; the command is the same toggle
// either way, shown with Ctrl+F.
MenuRow favorite_row(uint32_t id, const Library& lib) {
    return separated(row_with_keys(lib.is_favorite(id) ? "Remove from favorites" : "Add to favorites", "Ctrl+F",
                                   lib_cmd::toggle_favorite(id)));
}

bool tag_editing(const NowPlaying& np) { return np.offer_state.tag_editing_offered != 0; }

// The favourite, tag and go-to rows of an entry that is the library track `id`.
void track_tail(std::vector<MenuRow>& rows, uint32_t id, std::string edit_keys, const NowPlaying& np,
                const Library& lib) {
    // Track menus pass "E" as `edit_keys`; queue and playlist entries pass empty text, so their
    // "Edit tags…" row shows no key.
    rows.push_back(favorite_row(id, lib));
    // The tag row appears only while the now-playing record offers tag editing.
    if (tag_editing(np))
        rows.push_back(row_with_keys("Edit tags…", std::move(edit_keys),
                                     lib_cmd::with_target(Tag::EditTags, {TargetKind::Track, id})));
    // May add nothing when the track's album is unknown to the library.
    std::ranges::move(goto_rows(true, id, lib), std::back_inserter(rows));
}

// The opening and playing rows an artist's and an album's menus share.
std::vector<MenuRow> collection_rows(uint32_t open_kind, std::string play_label, const LibraryTarget& t,
                                     const Library& lib) {
    // Play next starts a second group; add_to_playlist_row ends the list with its submenu row.
    std::vector<MenuRow> rows;
    rows.push_back(plain("Open", open_item(open_kind, t.id)));
    rows.push_back(plain(std::move(play_label), lib_cmd::play(PlayMode::Play, t)));
    rows.push_back(plain("Shuffle", lib_cmd::play(PlayMode::Shuffle, t)));
    rows.push_back(separated(plain("Play next", lib_cmd::play(PlayMode::PlayNext, t))));
    rows.push_back(plain("Add to queue", lib_cmd::play(PlayMode::AddToQueue, t)));
    rows.push_back(add_to_playlist_row(t, lib));
    return rows;
}

// An artist's menu is exactly the six shared rows, with the play row labelled "Play all".
std::vector<MenuRow> artist_menu(const Artist& artist, const Library& lib) {
    return collection_rows(open_artist, "Play all", {TargetKind::Artist, artist.id}, lib);
}

// The album adds a favourite toggle for all its tracks, optional tag editing and a jump to its
// artist by `artist_id`.
std::vector<MenuRow> album_menu(const Album& album, const NowPlaying& np, const Library& lib) {
    const LibraryTarget t{TargetKind::Album, album.id};
    std::vector<MenuRow> rows = collection_rows(open_album, "Play", t, lib);
    rows.push_back(separated(plain("Favorite all or none", lib_cmd::with_target(Tag::ToggleFavorites, t))));
    if (tag_editing(np)) rows.push_back(plain("Edit tags…", lib_cmd::with_target(Tag::EditTags, t)));
    rows.push_back(plain("Go to artist", open_item(open_artist, album.artist_id)));
    return rows;
}

// "Play" targets the shown list from this item's place (`at`), while Play next and Add to queue
// target the single track; for {Track, 2, 5} Play sends ViewFrom 5 and Play next sends Track 2.
std::vector<MenuRow> track_menu(const ItemTarget& item, const NowPlaying& np, const Library& lib) {
    const LibraryTarget t{TargetKind::Track, item.id};
    const LibraryTarget from{TargetKind::ViewFrom, static_cast<uint32_t>(item.at)};
    std::vector<MenuRow> rows;
    rows.push_back(row_with_keys("Play", "Enter", lib_cmd::play(PlayMode::Play, from)));
    rows.push_back(row_with_keys("Play next", "Ctrl+Enter", lib_cmd::play(PlayMode::PlayNext, t)));
    rows.push_back(row_with_keys("Add to queue", "Shift+Enter", lib_cmd::play(PlayMode::AddToQueue, t)));
    rows.push_back(add_to_playlist_row(t, lib));
    track_tail(rows, item.id, "E", np, lib);
    return rows;
}

// Same three play rows as a track, then only the favourite row: no playlist, tag or go-to rows.
std::vector<MenuRow> video_menu(const ItemTarget& item, const Library& lib) {
    const LibraryTarget t{TargetKind::Video, item.id};
    const LibraryTarget from{TargetKind::ViewFrom, static_cast<uint32_t>(item.at)};
    std::vector<MenuRow> rows;
    rows.push_back(row_with_keys("Play", "Enter", lib_cmd::play(PlayMode::Play, from)));
    rows.push_back(row_with_keys("Play next", "Ctrl+Enter", lib_cmd::play(PlayMode::PlayNext, t)));
    rows.push_back(row_with_keys("Add to queue", "Shift+Enter", lib_cmd::play(PlayMode::AddToQueue, t)));
    rows.push_back(favorite_row(item.id, lib));
    return rows;
}

// `entry` is the queue entry's id, not a library id; the queue commands address the entry
// directly.
std::vector<MenuRow> queue_entry_menu(uint32_t entry, const NowPlaying& np, const Library& lib) {
    std::vector<MenuRow> rows;
    rows.push_back(row_with_keys("Play", "Enter", cmd::PlayQueueEntry{entry}));
    rows.push_back(plain("Play next", lib_cmd::library(Tag::PlayEntryNext, entry)));
    rows.push_back(row_with_keys("Remove from queue", "Delete", cmd::RemoveQueueEntry{entry}));
    rows.push_back(separated(row_with_keys("Move up", "Alt+Up", cmd::MoveQueueEntry{entry, -1})));
    rows.push_back(row_with_keys("Move down", "Alt+Down", cmd::MoveQueueEntry{entry, 1}));
    rows.push_back(separated(plain("Clear queue", cmd::ClearQueue{})));
    rows.push_back(
        plain("Save queue as playlist…", lib_cmd::with_target(Tag::NewPlaylistFrom, {TargetKind::Queue, 0})));
    // `queue_rows` is dereferenced, so it must hold the queue here; the entry's row tells whether
    // it is a library track.
    const auto row = std::ranges::find(*np.queue_rows, entry, &QueueRow::entry_id);
    // An entry not found in the queue, or a file outside the library, gets only the seven queue
    // rows.
    if (row != np.queue_rows->end() && row->has_library_id) track_tail(rows, row->library_id, {}, np, lib);
    return rows;
}

// Export as M3U8 and Export as PLS send the same tag and id and differ only in slot a, 0 against
// 1.
std::vector<MenuRow> playlist_menu_of(uint32_t id) {
    const LibraryTarget t{TargetKind::Playlist, id};
    std::vector<MenuRow> rows;
    rows.push_back(plain("Open", open_item(open_playlist, id)));
    rows.push_back(plain("Play", lib_cmd::play(PlayMode::Play, t)));
    rows.push_back(plain("Shuffle", lib_cmd::play(PlayMode::Shuffle, t)));
    rows.push_back(plain("Add to queue", lib_cmd::play(PlayMode::AddToQueue, t)));
    rows.push_back(separated(plain("Rename…", lib_cmd::library(Tag::RenamePlaylist, id))));
    rows.push_back(plain("Export as M3U8", lib_cmd::library(Tag::ExportPlaylist, id)));
    rows.push_back(plain("Export as PLS", lib_cmd::library(Tag::ExportPlaylist, id, 0, 0, 1)));
    rows.push_back(separated(plain("Delete", lib_cmd::library(Tag::DeletePlaylist, id))));
    return rows;
}

std::vector<MenuRow> playlist_entry_menu(uint32_t playlist_id, uint64_t position, const NowPlaying& np,
                                         const Library& lib) {
    // The position travels in the command's 32-bit slots.
    const auto k = static_cast<uint32_t>(position);
    const std::optional<uint32_t> track = playlist_entry_track(playlist_id, position, lib);
    const LibraryTarget from{TargetKind::PlaylistFrom, playlist_id};
    const bool resolves = track.has_value();
    // A resolved entry is queued as its track; otherwise the command names the playlist and
    // position, though those rows are disabled below.
    const auto play_as = [&](PlayMode mode) {
        return resolves ? lib_cmd::play(mode, {TargetKind::Track, *track}) : lib_cmd::play(mode, from, k);
    };
    std::vector<MenuRow> rows;
    // Play from here always plays the playlist from position k, even when the entry resolves to a
    // track.
    rows.push_back(row_with_keys("Play from here", "Enter", lib_cmd::play(PlayMode::Play, from, k)));
    rows.push_back(plain("Play next", play_as(PlayMode::PlayNext)));
    rows.push_back(plain("Add to queue", play_as(PlayMode::AddToQueue)));
    // Only the three play rows exist yet, so only they are greyed out when the entry names no
    // library track or its position is past the end; remove and move rows stay enabled.
    for (MenuRow& row : rows) row.enabled = resolves;
    rows.push_back(separated(
        row_with_keys("Remove from playlist", "Delete", lib_cmd::library(Tag::RemoveFromPlaylist, playlist_id, k))));
    rows.push_back(row_with_keys("Move up", "Alt+Up", lib_cmd::move_playlist_item(-1, playlist_id, k)));
    rows.push_back(row_with_keys("Move down", "Alt+Down", lib_cmd::move_playlist_item(1, playlist_id, k)));
    // The favourite, tag and go-to rows need a library track, so unresolved entries end after the
    // move rows.
    if (resolves) track_tail(rows, *track, {}, np, lib);
    return rows;
}

}  // namespace

// Returns nothing when the playlist is unknown, the position is past its items, the entry has no
// track id, or that id is not a library track.
std::optional<uint32_t> playlist_entry_track(uint32_t playlist_id, uint64_t position, const Library& lib) {
    const Playlist* playlist = lib.find_playlist(playlist_id);
    if (!playlist || position >= playlist->items.size()) return std::nullopt;
    const std::optional<uint32_t> id = playlist->items[position].track_id;
    if (!id || !lib.find_track(*id)) return std::nullopt;
    return id;
}

// Leaves `enabled` and `separator` at MenuRow's defaults.
MenuRow row_with_keys(std::string label, std::string keys, Command command) {
    MenuRow row;
    row.label = std::move(label);
    row.key_text = std::move(keys);
    row.command = std::move(command);
    return row;
}

// A "Go to" submenu of sections, the library's own rows, a "Player" row, then the player menu's
// rows minus two.
std::vector<MenuRow> library_main_menu(const NowPlaying& np, const Library& lib) {
    std::vector<MenuRow> go_to;
    go_to.push_back(plain("Search", cmd::ShowSection{search}));
    go_to.push_back(plain("Now playing", cmd::ShowSection{now_playing}));
    go_to.push_back(separated(plain("Albums", cmd::ShowSection{albums})));
    go_to.push_back(plain("Artists", cmd::ShowSection{artists}));
    go_to.push_back(plain("Tracks", cmd::ShowSection{tracks}));
    go_to.push_back(plain("Videos", cmd::ShowSection{videos}));
    go_to.push_back(row_with_keys("Favorites", "9", cmd::ShowSection{favorites}));
    go_to.push_back(row_with_keys("History", "0", cmd::ShowSection{history}));
    go_to.push_back(plain("Playlists", cmd::ShowSection{playlists}));
    go_to.push_back(plain("Queue", cmd::ShowSection{queue}));
    go_to.push_back(separated(plain("Visualizer", cmd::ShowSection{visualizer})));
    go_to.push_back(row_with_keys("About SV", "F1", cmd::ShowSection{about}));
    go_to.push_back(row_with_keys("Keyboard shortcuts", "H / ?", cmd::ShowHelp{}));

    std::vector<MenuRow> rows;
    rows.push_back(submenu_row("Go to", std::move(go_to)));
    rows.push_back(separated(plain("Add folder…", lib_cmd::library(Tag::AddFolder))));
    // every_folder asks for a rescan of all roots; the row is greyed out when the library has no
    // roots.
    rows.push_back(
        plain("Scan folders again", lib_cmd::library(Tag::Rescan, lib_cmd::every_folder), !lib.roots.empty()));
    rows.push_back(plain("Import playlist…", lib_cmd::library(Tag::ImportPlaylist)));
    // Greyed out when the library lists no tracks.
    rows.push_back(
        plain("Shuffle all tracks", lib_cmd::play(PlayMode::Shuffle, {TargetKind::AllTracks, 0}), !lib.listed.empty()));
    // Switches the screen out of library mode.
    rows.push_back(separated(plain("Player", cmd::SetLibraryMode{false})));
    // Index where the appended player rows begin, used to mark the first kept one.
    const size_t player_rows = rows.size();
    // The library toggle and help rows are dropped; help is already in the Go to submenu. Rows
    // without a command, such as submenus, are kept.
    for (MenuRow& row : player_menu(np)) {
        const bool dropped = row.command && (std::holds_alternative<cmd::ToggleLibrary>(*row.command) ||
                                             std::holds_alternative<cmd::ShowHelp>(*row.command));
        if (!dropped) rows.push_back(std::move(row));
    }
    // The first player row starts a group even when player_menu did not flag it; skipped when
    // every player row was dropped.
    if (rows.size() > player_rows) rows[player_rows].separator = true;
    return rows;
}

std::vector<MenuRow> folder_menu(uint64_t folder) {
    // Clamped to one below the every_folder value, so a single folder's index can never be read as
    // "all folders"; folder 2 sends Rescan 2.
    const auto f = static_cast<uint32_t>(std::min<uint64_t>(folder, UINT32_MAX - 1));
    return {plain("Scan again", lib_cmd::library(Tag::Rescan, f)),
            separated(plain("Remove from library", lib_cmd::library(Tag::RemoveFolder, f)))};
}

// One submenu per root from `first` on, labelled with the path's file name; empty when `first` is
// not below the root count.
std::vector<MenuRow> hidden_folders_menu(const Library& lib, uint64_t first) {
    std::vector<MenuRow> rows;
    for (uint64_t k = first; k < lib.roots.size(); ++k)
        rows.push_back(submenu_row(std::string(library::file_name(lib.roots[k].path)), folder_menu(k)));
    return rows;
}

std::vector<MenuRow> section_menu(uint8_t section) { return {plain("Open", cmd::ShowSection{section})}; }

// Labels are indexed by SortMode's value, so their order must match SortMode's.
std::vector<MenuRow> sort_menu(SortState state) {
    static constexpr std::array<const char*, 8> labels = {"Title", "Artist",         "Album",       "Length",
                                                          "Year",  "Recently added", "Most played", "Last played"};
    std::vector<MenuRow> rows;
    for (size_t k = 0; k < labels.size(); ++k) {
        const auto key = static_cast<SortMode>(k);
        const bool current = key == state.key;
        // Choosing the current key flips its direction; any other key starts ascending up to Year
        // and descending after. With Title ascending current, Title sends (0, false), Year (4,
        // true) and Most played (6, false).
        const bool ascending = current ? !state.ascending : key <= SortMode::Year;
        MenuRow row = plain(labels[k], lib_cmd::set_sort(static_cast<uint8_t>(k), ascending));
        // The tick marks the current key only.
        row.check_mark = current;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Artists and albums are looked up by index and checked against their lists; other kinds pass
// their ids to builders that resolve or ignore them.
std::vector<MenuRow> item_menu(const ItemTarget& item, const NowPlaying& np, const Library& lib) {
    switch (item.kind) {
        case ItemKind::Artist:
            if (item.at < lib.artists.size()) return artist_menu(lib.artists[item.at], lib);
            break;
        case ItemKind::Album:
            if (item.at < lib.albums.size()) return album_menu(lib.albums[item.at], np, lib);
            break;
        case ItemKind::Track: return track_menu(item, np, lib);
        case ItemKind::Video: return video_menu(item, lib);
        case ItemKind::QueueEntry: return queue_entry_menu(item.id, np, lib);
        case ItemKind::Playlist: return playlist_menu_of(item.id);
        case ItemKind::PlaylistEntry: return playlist_entry_menu(item.id, item.at, np, lib);
    }
    // Reached for an artist or album index past its list, and for any kind the switch does not
    // name.
    return library_main_menu(np, lib);
}

std::vector<MenuRow> list_row_menu(const std::optional<ShownList>& list, uint64_t row, const NowPlaying& np,
                                   const Library& lib) {
    // No list, or a row at or past its size, gives the library menu; a list of two rows falls back
    // for row 2.
    if (!list || row >= list->size()) return library_main_menu(np, lib);
    const ShownListRow& shown = (*list)[row];
    std::vector<MenuRow> rows = item_menu(shown.target, np, lib);
    // History rows get a removal row last, carrying the entry's seq rather than the track id.
    if (shown.history_entry)
        rows.push_back(
            row_with_keys("Remove from history", "Delete", lib_cmd::remove_from_history(*shown.history_entry)));
    return rows;
}

MenuRow add_to_playlist_row(LibraryTarget target, const Library& lib) {
    std::vector<MenuRow> submenu;
    submenu.push_back(plain("New playlist…", lib_cmd::with_target(Tag::NewPlaylistFrom, target)));
    // Takes the first 14 in the library's playlist order; with 20 playlists the 15th and later are
    // not offered.
    const size_t n = std::min(lib.playlists.size(), listed_playlists);
    for (size_t i = 0; i < n; ++i) {
        const Playlist& p = lib.playlists[i];
        MenuRow row = plain(p.name, lib_cmd::add_to_playlist(p.id, target));
        // Only the first listed playlist is flagged, setting the playlists apart from "New
        // playlist…".
        row.separator = i == 0;
        submenu.push_back(std::move(row));
    }
    return submenu_row("Add to playlist", std::move(submenu));
}

// Empty when the caller says the track is not a library track, when the track has no album entry,
// or when that album index is past the album list.
std::vector<MenuRow> goto_rows(bool library_track, uint32_t track_id, const Library& lib) {
    if (!library_track) return {};
    const auto found = lib.album_of_track.find(track_id);
    if (found == lib.album_of_track.end() || found->second >= lib.albums.size()) return {};
    const Album& album = lib.albums[found->second];
    return {separated(plain("Go to album", open_item(open_album, album.id))),
            plain("Go to artist", open_item(open_artist, album.artist_id))};
}

}  // namespace slx::actions

// The library screen's commands carried out: one match over the command's
// tag, with the short actions here (folders, links, hearts, history, sort,
// the visualizer's switches); playing and the playlists have files of their
// own. Unknown ids and indexes are not errors: each action does what it
// does for nothing found. The screen's outbox of requests (named playlists,
// tag saves, cover choices) is drained here too, in the order it was sent.

#include <utility>

#include "app/about_links.hpp"
#include "app/app.hpp"
#include "app/messages.hpp"
#include "host/storage_items.hpp"
#include "host/walk.hpp"

namespace slx {

namespace {

// The folder index that means every root, for Rescan.
constexpr uint32_t all_folders = 0xFFFF'FFFF;
// Root keys of folders carry this prefix. It is stripped before the folder's name is worked out
// for the message.
constexpr std::string_view folder_key_prefix = "dir:";

}  // namespace

// Each case reads only the command fields it needs. A tag that matches no case, such as an
// out-of-range value cast to the enum, falls through the switch and does nothing.
void App::library_command(HostState& host, const LibraryCommand& c, int64_t now_us) {
    using Tag = LibraryCommandTag;
    switch (c.tag) {
        // The mode is a raw cast of c.a; the tests expect any value from 3 upward to add to the
        // queue.
        case Tag::Play: library_play(host, static_cast<PlayMode>(c.a), c.target_xy(), c.z, now_us); break;
        case Tag::AddToPlaylist: add_to_playlist(host, c.x, c.target_yz(), now_us); break;
        case Tag::AddFolder: host_requests.emplace_back(host_request::AddLibraryFolder{}); break;
        case Tag::Rescan: rescan(c.x, now_us); break;
        case Tag::RemoveFolder: remove_folder(host, c.x, now_us); break;
        case Tag::ImportPlaylist: host_requests.emplace_back(host_request::ImportPlaylist{}); break;
        // Any nonzero c.a picks the .pls format, and zero picks .m3u8.
        case Tag::ExportPlaylist: export_playlist(c.x, c.a != 0); break;
        case Tag::DeletePlaylist: delete_playlist(host, c.x, now_us); break;
        // The playlists are stored after each edit, even when the index or the playlist named
        // nothing.
        case Tag::RemoveFromPlaylist:
            library.remove_playlist_item(c.x, c.y);
            store_playlists(host, now_us);
            break;
        case Tag::MovePlaylistItem:
            // The step travels in the unsigned byte c.a and is read back as a signed one, so 0x80
            // means a move of -128.
            library.move_playlist_item(c.x, c.y, static_cast<int8_t>(c.a));
            store_playlists(host, now_us);
            break;
        case Tag::PlayEntryNext:
            // Moves queue entry c.x to play right after the current one. The message is shown
            // whether or not the entry was found.
            playback_.queue.move_next_to(c.x, std::nullopt);
            queue_changed();
            show_message("Playing next", now_us);
            break;
        case Tag::OpenAboutLink: host_requests.push_back(about::request_for(c.a)); break;
        case Tag::NewPlaylistFrom: ui.lib.prompt_playlist_name(ui, c.target_xy()); break;
        case Tag::NewPlaylist: ui.lib.prompt_playlist_name(ui, LibraryTarget{}); break;
        case Tag::RenamePlaylist: {
            const Playlist* playlist = library.find_playlist(c.x);
            // An unknown playlist gets a prompt that starts from an empty name.
            ui.lib.prompt_rename_playlist(ui, c.x, playlist ? playlist->name : std::string());
            break;
        }
        case Tag::EditTags: edit_tags(host, c.target_xy(), now_us); break;
        case Tag::ToggleFavorite: toggle_favorite(host, c.x, now_us); break;
        case Tag::ToggleFavorites: toggle_favorites(host, c.target_xy(), now_us); break;
        case Tag::RemoveFromHistory:
            // Saving and the message happen only when an entry with that sequence number was
            // removed.
            if (library.remove_history_entry(c.history_seq())) {
                StorageItemStore store(host.storage);
                library.save_history(store, now_us);
                show_message("Removed from history", now_us);
            }
            break;
        case Tag::AskClearHistory:
            // Clearing waits for the dialog's answer. The dialog is rebuilt and the now-playing
            // model refreshed so that it shows at once.
            dialogs_.dialog.message.reset();
            dialogs_.dialog.open = ServicesDialog::ClearHistory;
            rebuild_dialog();
            refresh_now_playing(now_us);
            break;
        case Tag::SetSort:
            ui.lib.sort_key = static_cast<SortMode>(c.a);
            // Only b == 1 sorts ascending; any other value sorts descending.
            ui.lib.sort_ascending = c.b == 1;
            ui.lib.scroll = 0;
            // The cached list is dropped so it is built again in the new order, shown from the
            // top.
            ui.lib.view.reset();
            ui.redraw = true;
            break;
        // Reserved tags are accepted and do nothing.
        case Tag::Reserved21:
        case Tag::Reserved22: break;
        case Tag::StepVisualizerScene:
        case Tag::NextVisualizerPalette:
        case Tag::ToggleVisualizerNames:
        case Tag::SwitchVisualizer:
        case Tag::ToggleSceneCycling: visualizer_command(host, c, now_us); break;
    }
}

// An out-of-range index asks for no scan but still shows the message.
void App::rescan(uint32_t folder_index, int64_t now_us) {
    for (size_t i = 0; i < library.roots.size(); ++i) {
        if (folder_index == all_folders || folder_index == i)
            host_requests.emplace_back(host_request::ScanFolder{library.roots[i].key});
    }
    show_message("Scanning\u2026", now_us);
}

void App::remove_folder(HostState& host, uint32_t folder_index, int64_t now_us) {
    // An out-of-range index changes nothing and shows no message.
    if (folder_index >= library.roots.size()) return;
    const std::string key = library.roots[folder_index].key;
    std::string_view path = key;
    if (path.starts_with(folder_key_prefix)) path.remove_prefix(folder_key_prefix.size());
    const std::string name = walk::folder_name(path);
    // A walk of the folder that finishes later must not bring it back.
    walk::drop_walks(host, key);
    // The folder's tracks leave the library, then every store is saved and the host is told the
    // folder left.
    scan::remove_folder(library, library_work, key);
    StorageItemStore store(host.storage);
    library.save_all(store, now_us);
    show_message("Removed " + name + " from the library", now_us);
    host_requests.emplace_back(host_request::FolderRemoved{key});
}

void App::toggle_favorite(HostState& host, uint32_t id, int64_t now_us) {
    // Flips the item's state. An id that is neither a track nor a video returns UnknownItem, which
    // leaves no message and no save.
    const FavoriteState state = library.set_favorite(id, !library.is_favorite(id));
    if (state == FavoriteState::UnknownItem) return;
    std::string name;
    if (const Track* track = library.find_track(id)) {
        name = track->display_title();
    } else if (const VideoEntry* video = library.find_video(id)) {
        name = video->display_title();
    }
    show_message(
        state == FavoriteState::Favorite ? "Added " + name + " to favorites" : "Removed " + name + " from favorites",
        now_us);
    StorageItemStore store(host.storage);
    library.save_favorites(store, now_us);
}

void App::toggle_favorites(HostState& host, LibraryTarget target, int64_t now_us) {
    const std::vector<uint32_t> ids = ui.lib.target_tracks(target, library, now_playing);
    if (ids.empty()) return;
    // When every target is already a favorite, the command removes them all; otherwise it only
    // adds the missing ones. For an album of 12 with 11 favorites, one is added and the message
    // reads "Added 1 song".
    const bool all_on = std::ranges::all_of(ids, [&](uint32_t id) { return library.is_favorite(id); });
    uint64_t changed = 0;
    for (const uint32_t id : ids) {
        // Items already in the wanted state are skipped, and only changes that found an item are
        // counted.
        if (library.is_favorite(id) == !all_on) continue;
        if (library.set_favorite(id, !all_on) != FavoriteState::UnknownItem) ++changed;
    }
    const std::string songs = plural(changed, "song", "songs");
    show_message(all_on ? "Removed " + songs + " from favorites" : "Added " + songs + " to favorites", now_us);
    StorageItemStore store(host.storage);
    library.save_favorites(store, now_us);
}

void App::library_requests(HostState& host, int64_t now_us) {
    // std::exchange takes the whole outbox and leaves it empty, so requests are carried out in the
    // order sent, and any pushed while this runs wait for the next call.
    for (LibraryRequest& request : std::exchange(ui.lib.requests, {})) {
        if (const auto* create = std::get_if<lib_request::CreatePlaylist>(&request)) {
            create_playlist(host, *create, now_us);
        } else if (const auto* rename = std::get_if<lib_request::RenamePlaylist>(&request)) {
            library.rename_playlist(rename->playlist_id, rename->name);
            store_playlists(host, now_us);
        } else if (const auto* save = std::get_if<lib_request::SaveTagEdit>(&request)) {
            save_tag_edit(*save, now_us);
        } else if (std::holds_alternative<lib_request::ChooseCover>(request)) {
            host_requests.emplace_back(host_request::ChooseCover{});
        }
    }
}

}  // namespace slx

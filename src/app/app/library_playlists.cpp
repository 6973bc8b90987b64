// The library screen's playlist commands and what its prompts name: making,
// filling, renaming, reordering, deleting and exporting. Every change is
// stored as "library/playlists" at once.

#include "app/app.hpp"
#include "app/messages.hpp"
#include "core/utf8.hpp"
#include "host/storage_items.hpp"
#include "library/plist/file_name.hpp"

namespace slx {

namespace {

std::string playlist_name(const Library& lib, uint32_t id) {
    const Playlist* playlist = lib.find_playlist(id);
    return playlist ? playlist->name : std::string();
}

}  // namespace

void App::store_playlists(HostState& host, int64_t now_us) {
    StorageItemStore store(host.storage);
    library.save_playlists(store, now_us);
}

void App::add_to_playlist(HostState& host, uint32_t playlist_id, LibraryTarget target, int64_t now_us) {
    const std::vector<uint32_t> ids = ui.lib.target_tracks(target, library, now_playing);
    library.add_to_playlist(playlist_id, ids);
    // The ids the target named, also those that name no track.
    show_message("Added " + plural(ids.size(), "track", "tracks") + " to " + playlist_name(library, playlist_id),
                 now_us);
    store_playlists(host, now_us);
}

void App::create_playlist(HostState& host, const lib_request::CreatePlaylist& request, int64_t now_us) {
    std::vector<uint32_t> ids;
    if (request.target.kind != TargetKind::None) ids = ui.lib.target_tracks(request.target, library, now_playing);
    const uint32_t id = library.create_playlist(request.name);
    if (!ids.empty()) library.add_to_playlist(id, ids);
    show_message("Made playlist " + playlist_name(library, id), now_us);
    store_playlists(host, now_us);
}

void App::delete_playlist(HostState& host, uint32_t playlist_id, int64_t now_us) {
    const std::string name = playlist_name(library, playlist_id);
    library.delete_playlist(playlist_id);
    store_playlists(host, now_us);
    show_message("Deleted " + name, now_us);
    if (ui.lib.open == OpenItem{OpenItemKind::Playlist, playlist_id}) ui.lib.go_back(ui, now_playing, library);
}

void App::export_playlist(uint32_t playlist_id, bool pls) {
    std::optional<ListExport> list = library.export_playlist(playlist_id, pls);
    if (!list) return;
    const std::string base(utf8::trim(library::safe_file_name(playlist_name(library, playlist_id))));
    // The save dialog reports the outcome itself, once the user has chosen.
    host_requests.emplace_back(
        host_request::SaveFile{base + (pls ? ".pls" : ".m3u8"), pls ? "audio/x-scpls" : "audio/x-mpegurl",
                               [list = std::move(*list)](std::string_view folder) { return list.text_in(folder); }});
}

}  // namespace slx

// What a play target names now: the track and video ids an action of the
// library screen applies to, resolved only when the application runs it.

#include "library/library.hpp"
#include "ui/library/lib_ui.hpp"
#include "ui/now_playing.hpp"

namespace slx {

// Resolves the target against the library each time it is called and returns a fresh vector. An id
// that no longer names anything gives an empty list.
std::vector<uint32_t> LibUi::target_tracks(LibraryTarget target, const Library& lib, const NowPlaying& np) const {
    switch (target.kind) {
        case TargetKind::Track:
            if (lib.find_track(target.id)) return {target.id};
            return {};
        case TargetKind::Video:
            if (lib.find_video(target.id)) return {target.id};
            return {};
        case TargetKind::Album:
            if (const Album* album = lib.find_album(target.id)) return album->track_ids;
            return {};
        case TargetKind::Artist: {
            const Artist* artist = lib.find_artist(target.id);
            if (!artist) return {};
            std::vector<uint32_t> ids;
            // Albums are concatenated in the artist's order. Indices outside the album list are
            // skipped rather than read.
            for (const size_t index : artist->albums) {
                if (index >= lib.albums.size()) continue;
                const std::vector<uint32_t>& tracks = lib.albums[index].track_ids;
                ids.insert(ids.end(), tracks.begin(), tracks.end());
            }
            return ids;
        }
        case TargetKind::Playlist:
        case TargetKind::PlaylistFrom:
            // The From kind returns the same whole list as the plain kind.
            if (const Playlist* playlist = lib.find_playlist(target.id)) return playlist->track_ids();
            return {};
        // All tracks follow the screen's current sort key and direction.
        case TargetKind::AllTracks: return lib.sorted_track_keys(sort_key, sort_ascending);
        case TargetKind::Favorites: return lib.favorite_tracks();
        case TargetKind::FavoriteVideos: return lib.favorite_videos();
        case TargetKind::ViewFrom:
        case TargetKind::View:
            // Both view kinds copy the cached view's ids, or return nothing when no view is held.
            if (view) return view->item_ids;
            return {};
        case TargetKind::Queue: {
            std::vector<uint32_t> ids;
            // queue_rows is dereferenced without a check, so it must hold a list. Rows without a
            // library id are dropped, and repeated ids stay.
            for (const QueueRow& row : *np.queue_rows)
                if (row.has_library_id) ids.push_back(row.library_id);
            return ids;
        }
        // None, and any value outside the enum, fall out of the switch to an empty list.
        case TargetKind::None: break;
    }
    return {};
}

}  // namespace slx

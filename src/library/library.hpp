#pragma once

// The media library in memory: its folders, every audio track sorted by id,
// the cover thumbnails, and what is derived from the tracks for browsing
// (albums, artists, the listing with its search texts, the id maps). It lives
// on the main thread; each stored item has a dirty flag and every change
// moves change_counter, by which the screens drop their row caches.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "library/browse/orders.hpp"
#include "library/item_store.hpp"
#include "library/keep/history.hpp"
#include "library/plist/playlist.hpp"
#include "library/scan/results.hpp"
#include "library/thumbs/thumb_cache.hpp"
#include "library/videos/video_entry.hpp"
#include "player/list_export.hpp"
#include "player/measure.hpp"
#include "player/session.hpp"

namespace slx {

struct ArtRead;
struct TrackTagUpdate;

// One library folder.
struct LibraryRoot {
    std::string key;         // "dir:" and the folder path as the user chose it
    std::string path;        // the resolved path on this machine
    bool connected = false;  // its walk was merged in this run
    bool operator==(const LibraryRoot&) const = default;
};

// One audio file, stored fields in the index file's order.
struct Track {
    uint32_t id = 0;
    uint16_t root = 0;
    std::string path{};  // relative to the root, "/"-joined
    uint64_t size = 0;
    uint64_t mtime = 0;  // ms since the Unix epoch, 0 when unknown
    std::string title{};
    std::string artist{};
    std::string album_artist{};
    std::string album{};
    uint16_t track_no = 0;
    uint16_t track_total = 0;
    uint16_t disc_no = 0;
    uint16_t disc_total = 0;
    uint32_t year = 0;
    std::string genre{};
    int64_t duration = 0;  // µs
    uint64_t art = 0;
    bool embedded_art = false;
    bool unreadable = false;
    std::string codec{};
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    std::optional<float> track_loudness{};  // LUFS
    std::optional<float> album_loudness{};
    bool loudness_measured = false;
    bool loudness_failed = false;
    // Not stored: the absolute path, set when the folder's walk is merged.
    std::string file_path{};

    // The title tag, or the file name without an extension of at most 5 bytes.
    std::string_view display_title() const;
    // The part of the path after its last "/".
    std::string_view file_name() const;
    bool operator==(const Track&) const = default;
};

struct Album {
    std::string name;
    std::string artist;
    std::string genre;
    std::vector<uint32_t> track_ids;  // in album order
    std::string sort_key;
    uint64_t art = 0;
    int64_t duration = 0;
    uint32_t id = 0;
    uint32_t artist_id = 0;
    uint32_t year = 0;
    uint16_t discs = 1;
    bool operator==(const Album&) const = default;
};

struct Artist {
    std::string name;
    std::vector<size_t> albums;  // indices into Library::albums, in album order
    std::string sort_key;
    uint64_t track_count = 0;
    uint64_t art = 0;
    uint32_t id = 0;
    bool operator==(const Artist&) const = default;
};

// The cover picture chosen for one folder of a root.
struct FolderArt {
    std::string path;         // relative to the root
    std::string file_path{};  // not stored: absolute, from the latest walk
    uint64_t size = 0;
    uint64_t mtime = 0;
    uint64_t art = 0;
    bool art_read = false;
    bool operator==(const FolderArt&) const = default;
};

// What setting an item's heart leaves it as.
enum class FavoriteState : uint8_t { NotFavorite, Favorite, UnknownItem };

// (root index, folder relative to the root; empty for the root itself)
using FolderArtKey = std::pair<uint16_t, std::string>;

class Library {
public:
    // The empty library: nothing held, ids from 1, nothing dirty.
    Library();

    // --- ids ------------------------------------------------------------------

    // A new library id: never 0 and never one a track holds; next_id moves on
    // past it, wrapping at 32 bits.
    uint32_t give_out_id();
    // The track with the id, by binary search; null when absent.
    const Track* find_track(uint32_t id) const;
    Track* find_track(uint32_t id);
    // Where a track's file is: as the latest walk found it, else its folder's
    // path and its own; empty when its folder is unknown.
    std::string track_file_path(const Track& track) const;
    // Adds the track at its place by id, replacing one with the same id.
    void insert_track(Track track);

    // --- changes ----------------------------------------------------------------

    // One result of the loudness measuring: a value sets the track's loudness
    // as measured, none marks the measuring failed. Unknown ids change nothing.
    void apply_loudness(const LoudnessResult& result);
    // Marks the index changed.
    void touch_index() {
        index_dirty = true;
        ++change_counter;
    }

    // --- the derived index ------------------------------------------------------

    // Derives albums, artists, the listing, search texts and the id maps anew
    // from the tracks.
    void rebuild_index();
    // Removes the library folder with the key and everything in it; the
    // stored covers only it used are deleted at the next save.
    void remove_root(std::string_view key);
    // Every non-zero art key of a track and poster key of a video, ascending,
    // each once.
    std::set<uint64_t> art_in_use() const;
    // Forgets every key that was in use before a change and is not now: its
    // stored item goes at the next save, even when it was never read back.
    void forget_unused_art(const std::set<uint64_t>& in_use_before);

    // --- the scan (defined with it) ---------------------------------------------

    // Turns one read result into the track of (root, file): replaced in place
    // under its id, or appended with a new one. A file that could not be
    // opened or read keeps the record it had, or adds none.
    void put_scanned_track(uint16_t root, const FoundFile& file, const MediaResult<AudioInfo>& info);
    // The art key of picture bytes, with the thumbnail made when it is not
    // held or stored yet; 0 when the bytes do not decode.
    uint64_t add_art_picture(std::span<const uint8_t> bytes);
    // The nearest folder of the track, itself or above, that has folder art.
    std::optional<std::string> art_folder_of(const Track& track) const;
    // The folder pictures that a track without its own cover still needs.
    std::vector<ArtRead> pending_art_reads() const;
    // The read of one folder picture: its art key, or 0 without a picture.
    void set_folder_art(uint16_t root, const std::string& folder, const std::optional<std::vector<uint8_t>>& bytes);
    // (id, file path) of every readable, reachable track still to measure.
    std::vector<std::pair<uint32_t, std::string>> loudness_candidates() const;
    // Applies edited tags to the track; false when no track has the id.
    bool update_track_tags(uint32_t id, const TrackTagUpdate& update);

    // --- queries for the screens (browse/) ---------------------------------------

    const Album* find_album(uint32_t id) const;
    const Artist* find_artist(uint32_t id) const;
    // The summed duration of the listed tracks, µs.
    int64_t total_duration() const;
    // The track's and its album's loudness; none when neither is known.
    std::optional<LevelLoudness> loudness_for(uint32_t track_id) const;
    // The first album value a track carries, else the tracks' values averaged
    // as powers weighted by length; none while a track is unmeasured.
    std::optional<float> album_loudness(uint32_t album_id) const;
    // The ids of the listed tracks in the order of the mode.
    std::vector<uint32_t> sorted_track_keys(SortMode mode, bool ascending) const;
    // The ids of the readable videos in the order of the mode.
    std::vector<uint32_t> video_list(VideoSort mode, bool ascending) const;
    // The tracks, albums, artists and videos whose texts hold every word.
    SearchResult search(std::string_view query) const;

    // --- playlists (plist/) ------------------------------------------------------

    uint32_t create_playlist(std::string_view name);
    void rename_playlist(uint32_t id, std::string_view name);
    void delete_playlist(uint32_t id);
    void add_to_playlist(uint32_t id, std::span<const uint32_t> track_ids);
    // Moves the item by `step` places, stopping at either end.
    void move_playlist_item(uint32_t id, uint64_t index, int32_t step);
    // Removes one item; the playlists count as changed even when there is
    // no such item, so the store is written again either way.
    void remove_playlist_item(uint32_t id, uint64_t index);
    // The playlist to be saved as an M3U8 or a PLS file, its tracks named by
    // their absolute paths; none for an unknown id.
    std::optional<ListExport> export_playlist(uint32_t id, bool pls) const;
    // A new playlist from a list file's text; relative entries are taken
    // from the folder of `list_path`.
    uint32_t import_playlist(std::string_view name, std::string_view text, std::string_view list_path);
    // Resolves every item that names no readable track anew.
    void resolve_playlist_items();
    // The track a path names: the one whose file it is, else the one with
    // the most trailing components in common.
    std::optional<uint32_t> track_id_for_path(std::string_view path) const;
    const Playlist* find_playlist(uint32_t id) const;

    // --- favourites and history (keep/) ------------------------------------------

    std::optional<std::string> favorite_key(uint32_t id) const;
    // The key and whether the id is a video's.
    std::optional<std::pair<std::string, bool>> history_key(uint32_t id) const;
    bool is_favorite(uint32_t id) const;
    // Whether the item is now a favourite; UnknownItem, with nothing changed,
    // when no track or video has the id.
    FavoriteState set_favorite(uint32_t id, bool on);
    std::vector<uint32_t> favorite_tracks() const;
    std::vector<uint32_t> favorite_videos() const;
    void set_favorites_loaded(std::set<std::string> keys);
    struct Recorded {
        bool recorded = false;
        uint64_t seq = 0;
        bool operator==(const Recorded&) const = default;
    };
    Recorded record_play(uint32_t id, int64_t played_at, uint32_t listened_ms, bool completed);
    bool remove_history_entry(uint64_t seq);
    void clear_history();
    void rebuild_play_stats();
    // Plays of tracks (or videos), newest first.
    std::vector<HistoryRow> history_rows(bool videos) const;
    uint32_t play_count(uint32_t id) const;
    std::optional<PlayStats> play_stats_of(uint32_t id) const;
    // Sets the entry's listened time and completed flag, marking the history
    // changed when they differ; false when the entry is gone.
    bool update_history_entry(uint64_t seq, uint32_t listened_ms, bool completed);

    // --- videos (defined with them) ---------------------------------------------

    // Turns one video read result into the entry of (root, file), as
    // put_scanned_track does for tracks; a replaced entry loses its poster.
    void upsert_video(uint16_t root, const FoundFile& file, const MediaResult<VideoInfo>& info);
    // The poster job's outcome: the thumbnail kept under the video's poster
    // key, or none, which marks the video so it is not tried again.
    void apply_poster(uint32_t id, std::optional<Thumb> poster);
    // (id, file path) of every readable, reachable video without a poster.
    std::vector<std::pair<uint32_t, std::string>> videos_needing_posters() const;
    // The video with the id, by binary search; null when absent.
    const VideoEntry* find_video(uint32_t id) const;
    VideoEntry* find_video(uint32_t id);

    // --- saving -------------------------------------------------------------------

    // Writes every dirty store: the new thumbnails (one sync for all of them)
    // before the index, so a stored index never names a cover that is not
    // stored, and the removal of unused covers after it. A failed write keeps
    // its store dirty; it is tried again from 5 s after the failure on.
    void save_all(ItemStore& store, int64_t now_us);
    // Writes the unsaved thumbnails and, when no index is waiting to be
    // written, removes the stored items of forgotten ones.
    void save_thumbs(ItemStore& store, int64_t now_us);
    // The playlists, when they changed.
    void save_playlists(ItemStore& store, int64_t now_us);
    // Step 6 of save_all alone, when the favourites changed.
    void save_favorites(ItemStore& store, int64_t now_us);
    // Writes the history, changed or not.
    void save_history(ItemStore& store, int64_t now_us);
    // The listen's final time and completed flag into its entry, then the
    // history written when it changed.
    void flush_listen_progress(const ListenRecord& listen, ItemStore& store, int64_t now_us);

    // --- stored: "library/index" -------------------------------------------------
    std::vector<LibraryRoot> roots;
    std::vector<Track> tracks;  // by id, rising
    std::map<FolderArtKey, FolderArt> folder_art;
    uint32_t next_id = 1;
    // --- stored: "library/videos" --------------------------------------------------
    std::vector<VideoEntry> videos;  // by id, rising

    ThumbCache thumbs;

    // --- stored: "library/playlists", "library/favorites", "library/history" ----
    std::vector<Playlist> playlists;
    std::set<std::string> favorites;
    std::vector<HistoryEntry> history;  // oldest first
    std::map<std::string, PlayStats> play_stats;

    // --- derived -------------------------------------------------------------------
    std::vector<Album> albums;
    std::vector<Artist> artists;
    std::vector<std::string> search_text;  // one per entry of `listed`
    std::vector<size_t> listed;            // indices into `tracks` of the readable tracks
    std::map<uint32_t, size_t> album_by_id;
    std::map<uint32_t, size_t> artist_by_id;
    std::map<uint32_t, size_t> album_of_track;
    std::map<std::string, std::vector<uint32_t>> tracks_by_name;

    // --- the other stores' marks and counters ------------------------------------------
    uint64_t next_history_seq = 0;
    uint32_t next_playlist_id = 1;
    uint64_t change_counter = 0;
    uint64_t clock_secs = 0;
    int32_t utc_offset = 0;
    uint64_t scan_added = 0;
    uint64_t scan_updated = 0;
    uint64_t scan_removed = 0;
    uint64_t scan_unchanged = 0;
    uint64_t scan_unreadable = 0;
    uint64_t scan_art_found = 0;
    // The folder being scanned: its root, its tracks' and videos' ids by
    // relative path, and the covers in use before its collect.
    struct ScanState {
        uint16_t root = 0;
        std::map<std::string, uint32_t> ids;
        std::map<std::string, uint32_t> video_ids;
        std::set<uint64_t> art_before;
    };
    std::optional<ScanState> scan;

    bool index_dirty = false;
    bool videos_dirty = false;
    bool playlists_dirty = false;
    bool favorites_dirty = false;
    bool history_dirty = false;

private:
    // No write is tried before this time after one failed (µs of the caller's clock).
    int64_t retry_at_us_ = 0;
    bool write_thumbs(ItemStore& store);
    // Writes one store's bytes; a failure keeps it dirty and holds every
    // write back for the retry interval.
    bool write_store(ItemStore& store, std::string_view key, const std::vector<uint8_t>& bytes, bool& dirty,
                     int64_t now_us);
    void delete_forgotten_thumbs(ItemStore& store);
    std::string absolute_item_path(const PlaylistItem& item) const;
};

namespace library {

// Whether track a goes before track b within an album: disc (0 as 1), track
// number (0 after all numbered ones), then the natural folded file name.
bool album_track_order(const std::vector<Track>& tracks, size_t a, size_t b);

}  // namespace library
}  // namespace slx

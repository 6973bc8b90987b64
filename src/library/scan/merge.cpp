// Read results becoming tracks, folder pictures, and the end of a folder's
// scan.

#include <algorithm>

#include "core/fnv1a.hpp"
#include "library/art/art.hpp"
#include "library/index/names.hpp"
#include "library/scan/scan.hpp"

namespace slx {
namespace {

void copy_info(Track& t, const AudioInfo& info) {
    t.title = info.title;
    t.artist = info.artist;
    t.album_artist = info.album_artist;
    t.album = info.album;
    t.genre = info.genre;
    t.codec = info.codec;
    t.duration = info.duration;
    t.year = info.year;
    t.sample_rate = info.sample_rate;
    t.channels = info.channels;
    t.track_no = info.track_no;
    t.track_total = info.track_total;
    t.disc_no = info.disc_no;
    t.disc_total = info.disc_total;
    t.track_loudness = info.track_loudness;
    t.album_loudness = info.album_loudness;
}

}  // namespace

// Looks the path up in the running scan's path-to-id map when this root is the one being scanned,
// and otherwise searches every track. A known id keeps the record's identity; a host error returns
// before anything changes, so a new file is not added and an old one keeps its old size and time.
void Library::put_scanned_track(uint16_t root, const FoundFile& file, const MediaResult<AudioInfo>& info) {
    std::optional<uint32_t> known;
    if (scan && scan->root == root) {
        if (const auto it = scan->ids.find(file.relative); it != scan->ids.end()) known = it->second;
    } else {
        const auto it =
            std::ranges::find_if(tracks, [&](const Track& t) { return t.root == root && t.path == file.relative; });
        if (it != tracks.end()) known = it->id;
    }
    Track* existing = known ? find_track(*known) : nullptr;
    if (!info && info.error().kind() == MediaError::Kind::Host) {
        // A file that could not be opened or read now keeps what it had; its
        // old size and time bring it back at the next scan.
        ++scan_unreadable;
        return;
    }

    // The record is built from scratch and then replaces the old one whole, so any field not set
    // below goes back to a default-constructed Track's value; a measured loudness of -5 becomes
    // the file's tagged -8 after a re-read.
    Track t;
    // Only a path with no record takes a fresh id; a changed file keeps its old id.
    t.id = existing != nullptr ? existing->id : give_out_id();
    t.root = root;
    t.path = file.relative;
    t.file_path = file.path;
    t.size = file.size;
    t.mtime = file.modified_ms;
    if (info) {
        copy_info(t, *info);
        // A cover that cannot be made into a thumbnail gives 0, which leaves embedded_art false so
        // the folder's picture can still fill in.
        t.art = info->cover ? add_art_picture(info->cover->data) : 0;
        t.embedded_art = t.art != 0;
    } else {
        t.unreadable = true;
        ++scan_unreadable;
    }
    if (existing != nullptr) {
        *existing = std::move(t);
        ++scan_updated;
    } else {
        // Recording the new path in the scan's map makes a second result for the same path during
        // this scan update the record instead of inserting a duplicate.
        if (scan && scan->root == root) scan->ids.emplace(t.path, t.id);
        insert_track(std::move(t));
        ++scan_added;
    }
    index_dirty = true;
}

// The key is the FNV-1a hash of the picture's bytes, with 0 moved to 1 because 0 means "no cover"
// on a track. A key already held or evicted returns without decoding; a picture that cannot be
// decoded returns 0.
uint64_t Library::add_art_picture(std::span<const uint8_t> bytes) {
    uint64_t key = fnv1a::hash(bytes);
    if (key == 0) key = 1;
    if (thumbs.holds(key) || thumbs.was_evicted(key)) return key;
    auto thumb = art::thumb_from_picture(bytes);
    if (!thumb) return 0;
    thumbs.insert(key, std::move(*thumb));
    thumbs.mark_unsaved(key);
    thumbs.trim();
    return key;
}

// Climbs from the track's own folder towards the root and answers the first folder that has a
// folder_art entry; for "A/B/C/x.flac" it tries "A/B/C", "A/B", "A", then "". An entry counts even
// before its picture is read, so a nearer folder hides any higher one.
std::optional<std::string> Library::art_folder_of(const Track& track) const {
    std::string folder(library::folder_of(track.path));
    for (;;) {
        if (folder_art.contains({track.root, folder})) return folder;
        if (folder.empty()) return std::nullopt;
        folder = std::string(library::folder_of(folder));
    }
}

// Only folders that are the nearest picture folder of some readable track without its own cover
// are read; a folder whose picture was already read, or that has no file path, is skipped.
std::vector<ArtRead> Library::pending_art_reads() const {
    std::set<FolderArtKey> needed;
    for (const Track& t : tracks) {
        if (t.embedded_art || t.unreadable) continue;
        if (auto folder = art_folder_of(t)) needed.insert({t.root, std::move(*folder)});
    }
    std::vector<ArtRead> reads;
    for (const auto& [key, art] : folder_art) {
        if (art.art_read || art.file_path.empty() || !needed.contains(key)) continue;
        reads.push_back({key.second, art.file_path, key.first, art.size});
    }
    return reads;
}

void Library::set_folder_art(uint16_t root, const std::string& folder,
                             const std::optional<std::vector<uint8_t>>& bytes) {
    // A read that gave no bytes stores 0 but still marks the folder read, so pending_art_reads
    // does not ask for it again.
    const uint64_t key = bytes ? add_art_picture(*bytes) : 0;
    const auto it = folder_art.find({root, folder});
    if (it == folder_art.end()) return;
    it->second.art = key;
    it->second.art_read = true;
    ++scan_art_found;
    index_dirty = true;
}

// A track qualifies only when it is readable, has no track loudness, has not failed a measurement
// before and has a file to open.
std::vector<std::pair<uint32_t, std::string>> Library::loudness_candidates() const {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const Track& t : tracks) {
        if (!t.unreadable && !t.track_loudness && !t.loudness_failed && !t.file_path.empty()) {
            out.emplace_back(t.id, t.file_path);
        }
    }
    return out;
}

// Unknown ids answer false without touching the index. The take lambda overwrites a field only
// when the update carries a value, and the index is rebuilt at once rather than at the end of a
// scan.
bool Library::update_track_tags(uint32_t id, const TrackTagUpdate& update) {
    Track* t = find_track(id);
    if (t == nullptr) return false;
    const auto take = [](auto& field, const auto& value) {
        if (value) field = *value;
    };
    take(t->title, update.title);
    take(t->artist, update.artist);
    take(t->album, update.album);
    take(t->album_artist, update.album_artist);
    take(t->genre, update.genre);
    take(t->year, update.year);
    take(t->track_no, update.track_no);
    take(t->track_total, update.track_total);
    take(t->disc_no, update.disc_no);
    take(t->disc_total, update.disc_total);
    index_dirty = true;
    rebuild_index();
    return true;
}

std::vector<std::pair<uint32_t, std::string>> library::queue_path_updates(const Library& library,
                                                                          std::span<const QueueEntry> entries) {
    std::vector<std::pair<uint32_t, std::string>> updates;
    for (const QueueEntry& entry : entries) {
        if (!entry.library_id) continue;
        const Track* track = library.find_track(*entry.library_id);
        if (track == nullptr || track->file_path.empty() || track->file_path == entry.path) continue;
        // Same file name only: after a lost index the ids start again at 1, so an id alone may
        // point at another file.
        if (file_name(track->file_path) != file_name(entry.path)) continue;
        updates.emplace_back(entry.id, track->file_path);
    }
    return updates;
}

// Runs once per scan, after every read result has been put in: first settles each track's cover,
// then drops unused thumbnails, then clears the scan state and rebuilds the index.
void scan::merge_into_index(Library& library) {
    bool changed = false;
    for (Track& t : library.tracks) {
        if (t.embedded_art || t.unreadable) continue;
        const auto folder = library.art_folder_of(t);
        // at() cannot miss here, because art_folder_of only answers folders present in folder_art;
        // a folder whose read gave nothing yields 0.
        const uint64_t wanted = folder ? library.folder_art.at({t.root, *folder}).art : 0;
        if (t.art != wanted) {
            t.art = wanted;
            changed = true;
        }
    }
    if (changed) library.index_dirty = true;

    // Covers nothing uses: those held or evicted, and those in use before
    // the scan even when this run never read them back.
    std::set<uint64_t> candidates = library.scan ? library.scan->art_before : std::set<uint64_t>{};
    for (const uint64_t key : library.thumbs.held_keys()) candidates.insert(key);
    candidates.insert(library.thumbs.evicted().begin(), library.thumbs.evicted().end());
    const std::set<uint64_t> in_use = library.art_in_use();
    for (const uint64_t key : candidates) {
        if (!in_use.contains(key)) library.thumbs.forget(key);
    }
    // With the scan state gone, put_scanned_track goes back to searching the track list by path.
    library.scan.reset();
    library.rebuild_index();
}

}  // namespace slx

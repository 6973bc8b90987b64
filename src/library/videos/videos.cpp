// The library's videos: read results and posters applied, and the videos
// still without a poster.

#include <algorithm>

#include "library/library.hpp"
#include "library/scan/results.hpp"
#include "library/videos/videos.hpp"

namespace slx {
namespace {

// Binary search on id that returns the first entry whose id is not below it, so it serves both as
// a lookup and as the insertion point that keeps videos sorted by id.
auto video_at(std::vector<VideoEntry>& videos, uint32_t id) {
    return std::ranges::lower_bound(videos, id, {}, &VideoEntry::id);
}

}  // namespace

void Library::upsert_video(uint16_t root, const FoundFile& file, const MediaResult<VideoInfo>& info) {
    std::optional<uint32_t> known;
    // While this root is being scanned, the scan's path-to-id map finds the id; for any other root
    // the list is searched linearly by root and path.
    if (scan && scan->root == root) {
        if (const auto it = scan->video_ids.find(file.relative); it != scan->video_ids.end()) known = it->second;
    } else {
        const auto it = std::ranges::find_if(
            videos, [&](const VideoEntry& v) { return v.root == root && v.path == file.relative; });
        if (it != videos.end()) known = it->id;
    }
    VideoEntry* existing = known ? find_video(*known) : nullptr;
    // Only Host errors leave things untouched; any other failure falls through and stores the
    // entry marked unreadable.
    if (!info && info.error().kind() == MediaError::Kind::Host) {
        // As with tracks: a file that could not be opened or read now keeps
        // its entry, and its old size and time bring it back next time.
        ++scan_unreadable;
        return;
    }

    VideoEntry v;
    // An existing entry keeps its id; a new one takes the next id given out.
    v.id = existing != nullptr ? existing->id : give_out_id();
    v.root = root;
    v.path = file.relative;
    v.file_path = file.path;
    v.size = file.size;
    v.mtime = file.modified_ms;
    if (info) {
        v.title = info->title;
        v.duration = info->duration;
        v.width = info->width;
        v.height = info->height;
        v.video_codec = info->video_codec;
        v.audio_codec = info->audio_codec;
    } else {
        v.unreadable = true;
        ++scan_unreadable;
    }
    // The whole entry is replaced, so poster and poster_failed go back to their defaults and the
    // video is asked for a poster again.
    if (existing != nullptr) {
        *existing = std::move(v);
        ++scan_updated;
    } else {
        // Registering the path lets a later upsert of the same file in this scan find its id
        // instead of adding a second entry.
        if (scan && scan->root == root) scan->video_ids.emplace(v.path, v.id);
        const auto at = video_at(videos, v.id);
        videos.insert(at, std::move(v));
        ++scan_added;
    }
    videos_dirty = true;
}

void Library::apply_poster(uint32_t id, std::optional<Thumb> poster) {
    VideoEntry* video = find_video(id);
    if (video == nullptr) return;
    if (poster) {
        // The key depends on root, path, mtime and size, so a file that changed size or time gets
        // a new key.
        const uint64_t key = videos::poster_key(video->root, video->path, video->mtime, video->size);
        const bool held = thumbs.holds(key);
        thumbs.insert(key, std::move(*poster));
        // Only a key that was not held already is marked unsaved.
        if (!held) thumbs.mark_unsaved(key);
        thumbs.trim();
        video->poster = key;
    } else {
        video->poster_failed = true;
    }
    videos_dirty = true;
    // A result for an id that is no longer present returns earlier, leaving both the dirty flag
    // and the counter unchanged.
    ++change_counter;
}

std::vector<std::pair<uint32_t, std::string>> Library::videos_needing_posters() const {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const VideoEntry& v : videos) {
        // file_path is empty for videos loaded from the index until a walk has been merged, so
        // those videos wait until then.
        if (!v.unreadable && v.poster == 0 && !v.poster_failed && !v.file_path.empty()) {
            out.emplace_back(v.id, v.file_path);
        }
    }
    return out;
}

// Repeats video_at's search because video_at takes a non-const vector.
const VideoEntry* Library::find_video(uint32_t id) const {
    const auto it = std::ranges::lower_bound(videos, id, {}, &VideoEntry::id);
    return it != videos.end() && it->id == id ? &*it : nullptr;
}

VideoEntry* Library::find_video(uint32_t id) {
    const auto it = video_at(videos, id);
    return it != videos.end() && it->id == id ? &*it : nullptr;
}

}  // namespace slx

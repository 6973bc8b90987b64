/*
 * Turns one folder walk into a scan plan. It registers or reconnects the walk's library folder,
 * then matches found files to that folder's known tracks and videos by relative path. Files that
 * are new, or whose size or modification time changed, are queued in the plan. Entries whose files
 * are gone are removed only where the walk listed everything. One picture per folder becomes its
 * art, reusing art already read when that file is unchanged. The ids of what remains are left in
 * library.scan with the plan.
 */
#include <algorithm>
#include <array>

#include "core/ascii.hpp"
#include "library/index/names.hpp"
#include "library/scan/scan.hpp"

namespace slx::scan {
namespace {

constexpr std::array<std::string_view, 11> audio_extensions = {"mp3", "mp2", "ogg", "oga",  "wav", "m4a",
                                                               "m4b", "aac", "mka", "flac", "opus"};
constexpr std::array<std::string_view, 4> video_extensions = {"mp4", "m4v", "mkv", "webm"};
constexpr std::array<std::string_view, 6> picture_names = {"cover", "folder", "front", "albumart", "album", "art"};

// "a." and "a" have no extension, while ".hidden" has the extension "hidden". The result is
// lower-cased, so "X.FLAC" counts as audio.
std::optional<std::string> extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    return ascii::lower(name.substr(dot + 1));
}

template <size_t N>
bool has_extension(std::string_view name, const std::array<std::string_view, N>& list) {
    const auto extension = extension_of(name);
    return extension && std::ranges::find(list, *extension) != list.end();
}

// Whether the walk saw everything below `path`'s folders.
bool fully_listed(const WalkResult& walk, std::string_view path) {
    // A limited walk removes nothing. The '/' check stops "A/xy/f" from counting as below an
    // unlisted folder "A/x".
    if (walk.limited) return false;
    return std::ranges::none_of(walk.unlisted, [path](const std::string& folder) {
        return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
    });
}

bool holds_anything(const Library& library, uint16_t root) {
    return std::ranges::any_of(library.tracks, [root](const Track& t) { return t.root == root; }) ||
           std::ranges::any_of(library.videos, [root](const VideoEntry& v) { return v.root == root; });
}

struct Picture {
    int rank;
    const FoundFile* file;
};

}  // namespace

bool is_audio_name(std::string_view name) { return has_extension(name, audio_extensions); }

bool is_video_name(std::string_view name) { return has_extension(name, video_extensions); }

// The rank is the stem's position in picture_names, so "Cover.JPG" is 0 and "art.png" is 5. A
// lower rank wins when a folder has several pictures.
std::optional<int> picture_rank(std::string_view name) {
    const auto extension = extension_of(name);
    if (!extension || (*extension != "jpg" && *extension != "jpeg" && *extension != "png")) return std::nullopt;
    const std::string stem = ascii::lower(name.substr(0, name.rfind('.')));
    const auto found = std::ranges::find(picture_names, stem);
    if (found == picture_names.end()) return std::nullopt;
    return static_cast<int>(found - picture_names.begin());
}

bool refuses_new_folder(const Library& library, const WalkResult& walk) {
    // Only folders not yet known are refused at max_roots, so a folder already known can still be
    // rescanned.
    return library.roots.size() >= max_roots &&
           std::ranges::find(library.roots, walk.key, &LibraryRoot::key) == library.roots.end();
}

std::string refused_folder_text(const WalkResult& walk) {
    return walk.path + " is not added: the library already has " + std::to_string(max_roots) + " folders";
}

std::optional<ScanPlan> collect_found(Library& library, const WalkResult& walk) {
    if (!walk.listed || refuses_new_folder(library, walk)) return std::nullopt;
    auto root_it = std::ranges::find(library.roots, walk.key, &LibraryRoot::key);
    // A walk that found no files never empties a folder that still holds tracks or videos.
    if (root_it != library.roots.end() && walk.files.empty() &&
        holds_anything(library, static_cast<uint16_t>(root_it - library.roots.begin()))) {
        return std::nullopt;
    }
    if (root_it == library.roots.end()) {
        library.roots.push_back({walk.key, walk.canonical, true});
        library.index_dirty = true;
        root_it = library.roots.end() - 1;
    }
    const auto r = static_cast<uint16_t>(root_it - library.roots.begin());
    root_it->connected = true;
    root_it->path = walk.canonical;

    // The per-scan counters start from zero for every walk that gets this far.
    library.scan_added = library.scan_updated = library.scan_removed = 0;
    library.scan_unchanged = library.scan_unreadable = library.scan_art_found = 0;

    Library::ScanState state{r, {}, {}, library.art_in_use()};
    // These keys are views into the tracks' own path strings. They stay valid until erase_if
    // below, after which `unseen` is no longer read.
    std::map<std::string_view, size_t> unseen;
    for (size_t i = 0; i < library.tracks.size(); ++i) {
        const Track& t = library.tracks[i];
        if (t.root != r) continue;
        unseen.emplace(t.path, i);
        state.ids.emplace(t.path, t.id);
    }
    std::map<std::string_view, size_t> unseen_videos;
    for (size_t i = 0; i < library.videos.size(); ++i) {
        const VideoEntry& v = library.videos[i];
        if (v.root != r) continue;
        unseen_videos.emplace(v.path, i);
        state.video_ids.emplace(v.path, v.id);
    }

    ScanPlan plan;
    plan.root = r;
    std::map<std::string, Picture> pictures;
    for (const FoundFile& file : walk.files) {
        const std::string_view name = library::file_name(file.relative);
        if (is_audio_name(name)) {
            const auto it = unseen.find(file.relative);
            if (it == unseen.end()) {
                plan.audio.push_back(file);
                continue;
            }
            Track& track = library.tracks[it->second];
            unseen.erase(it);
            track.file_path = file.path;
            // The file path is refreshed even when nothing changed. A file is counted unchanged
            // only when both size and modification time match.
            if (track.size == file.size && track.mtime == file.modified_ms) {
                ++library.scan_unchanged;
            } else {
                plan.audio.push_back(file);
            }
        } else if (is_video_name(name)) {
            const auto it = unseen_videos.find(file.relative);
            if (it == unseen_videos.end()) {
                plan.video.push_back(file);
                continue;
            }
            VideoEntry& video = library.videos[it->second];
            unseen_videos.erase(it);
            video.file_path = file.path;
            if (video.size == file.size && video.mtime == file.modified_ms) {
                ++library.scan_unchanged;
            } else {
                plan.video.push_back(file);
            }
        } else if (const auto rank = picture_rank(name); rank && file.size <= max_picture_bytes) {
            const std::string folder(library::folder_of(file.relative));
            const auto [it, added] = pictures.try_emplace(folder, Picture{*rank, &file});
            if (!added && *rank < it->second.rank) it->second = Picture{*rank, &file};
        }
    }

    // Flags are indexed by position in library.tracks, and the counter in the erase_if predicate
    // pairs each track with its flag by position.
    std::vector<bool> vanished(library.tracks.size(), false);
    uint64_t removed = 0;
    for (const auto& [path, index] : unseen) {
        // A track not found under an unlisted folder may still exist, so it is kept.
        if (!fully_listed(walk, path)) continue;
        vanished[index] = true;
        state.ids.erase(std::string(path));
        ++removed;
    }
    if (removed > 0) {
        size_t i = 0;
        std::erase_if(library.tracks, [&](const Track&) { return vanished[i++]; });
        library.index_dirty = true;
    }
    std::vector<bool> vanished_videos(library.videos.size(), false);
    uint64_t removed_videos = 0;
    for (const auto& [path, index] : unseen_videos) {
        if (!fully_listed(walk, path)) continue;
        vanished_videos[index] = true;
        state.video_ids.erase(std::string(path));
        ++removed_videos;
    }
    if (removed_videos > 0) {
        size_t i = 0;
        std::erase_if(library.videos, [&](const VideoEntry&) { return vanished_videos[i++]; });
        library.videos_dirty = true;
    }
    library.scan_removed = removed + removed_videos;

    std::map<FolderArtKey, FolderArt> refreshed;
    for (auto& [key, art] : library.folder_art) {
        // Entries below folders the walk could not see stay as they were.
        if (key.first != r || !fully_listed(walk, key.second + "/")) refreshed.emplace(key, std::move(art));
    }
    for (const auto& [folder, picture] : pictures) {
        FolderArt art{
            picture.file->relative, picture.file->path, picture.file->size, picture.file->modified_ms, 0, false};
        const auto old = library.folder_art.find({r, folder});
        // Art already read is reused only when path, size and modification time are all unchanged.
        // Otherwise the entry starts with art 0 and art_read false.
        if (old != library.folder_art.end() && old->second.path == art.path && old->second.size == art.size &&
            old->second.mtime == art.mtime) {
            art.art = old->second.art;
            art.art_read = old->second.art_read;
        }
        refreshed.insert_or_assign({r, folder}, std::move(art));
    }
    library.folder_art = std::move(refreshed);
    library.scan = std::move(state);
    return plan;
}

}  // namespace slx::scan

#pragma once

// A walked library folder becomes tracks and folder pictures: collecting
// what changed, turning read results into tracks, choosing and reading the
// folder pictures, and finishing with covers assigned and the index rebuilt.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/library.hpp"
#include "library/scan/results.hpp"
#include "library/scan/walk_result.hpp"
#include "player/playlist.hpp"

namespace slx {

// The files of one walked folder that need reading: new, or changed in size
// or time; in the walk's order.
struct ScanPlan {
    std::vector<FoundFile> audio;
    std::vector<FoundFile> video;
    uint16_t root = 0;
};

// One folder picture to read now.
struct ArtRead {
    std::string folder;
    std::string file_path;
    uint16_t root = 0;
    uint64_t size = 0;
    bool operator==(const ArtRead&) const = default;
};

// The tag changes of an edit; an absent member keeps its field.
struct TrackTagUpdate {
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    std::optional<std::string> album_artist{};
    std::optional<std::string> genre{};
    std::optional<uint32_t> year{};
    std::optional<uint16_t> track_no{};
    std::optional<uint16_t> track_total{};
    std::optional<uint16_t> disc_no{};
    std::optional<uint16_t> disc_total{};
};

namespace scan {

// A folder picture is no larger than this.
inline constexpr uint64_t max_picture_bytes = 16777216;

bool is_audio_name(std::string_view name);
bool is_video_name(std::string_view name);
// The rank of a folder picture's name (0 for "cover" best); none for others.
std::optional<int> picture_rank(std::string_view name);

// Library folders are numbered in 16 bits, and the index stores their count
// in 16 bits too.
inline constexpr size_t max_roots = 65535;

// The walk names a folder the library does not hold, and it holds as many
// as it can.
bool refuses_new_folder(const Library& library, const WalkResult& walk);
// The line that says so.
std::string refused_folder_text(const WalkResult& walk);

// Registers the walked folder, drops the tracks whose files are gone and
// refreshes its folder pictures; answers the files to read. A folder that
// was missing or not listed, or an empty walk of a folder that holds tracks
// (an unplugged drive, an empty mount point), is not collected: none, and
// the folder keeps everything, unconnected; so is a folder the library
// refuses. Files vanish only below folders listed completely by a walk that
// no limit cut short.
std::optional<ScanPlan> collect_found(Library& library, const WalkResult& walk);

// Gives every track without a cover of its own its nearest folder's
// picture, forgets covers nothing uses and rebuilds the index.
void merge_into_index(Library& library);

}  // namespace scan

namespace library {

// (queue entry id, new path) of every queue entry whose library track was
// found at another path. Only a file of the same name counts: ids start
// again at 1 after an index was lost, so an id alone may name another track.
std::vector<std::pair<uint32_t, std::string>> queue_path_updates(const Library& library,
                                                                 std::span<const QueueEntry> entries);

}  // namespace library
}  // namespace slx

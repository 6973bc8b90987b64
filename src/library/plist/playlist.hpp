#pragma once

// The user's playlists: named lists of files, each item keeping its own path,
// title and duration so it survives rescans and files outside the library,
// and resolved by path to the library track it names while the program runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx {

struct Track;

struct PlaylistItem {
    // A library track's relative path, or an imported entry's resolved text.
    std::string path;
    std::optional<std::string> title;
    std::optional<double> duration_secs;
    // The track the path resolved to; never stored.
    std::optional<uint32_t> track_id;

    // The item of a library track ("Artist - Title", whole seconds); none
    // for an id no track has. `tracks` is sorted by id.
    static std::optional<PlaylistItem> from_track(std::span<const Track> tracks, uint32_t id);
    bool operator==(const PlaylistItem&) const = default;
};

struct Playlist {
    uint32_t id = 0;
    std::string name;
    std::vector<PlaylistItem> items;

    // The resolved items' track ids, in item order.
    std::vector<uint32_t> track_ids() const;
    bool operator==(const Playlist&) const = default;
};

namespace plist {

inline constexpr std::string_view new_playlist_name = "New playlist";

// A path as it is compared: "file://" URLs made paths, backslashes as "/",
// empty and "." pieces dropped; a leading "/" kept.
std::string normal_path(std::string_view path);
// The folded components of the normal path.
std::vector<std::string> path_components(std::string_view path);

}  // namespace plist
}  // namespace slx

#pragma once

// "library/videos": the library's videos as "SLXV" version 1, and the key of
// a video's poster thumbnail.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "library/library.hpp"
#include "library/persist/encoding.hpp"

namespace slx::videos {

inline constexpr std::string_view index_key = "library/videos";
inline constexpr persist::Error not_a_video_index = "not a video index";
inline constexpr persist::Error duplicate_video_id = "duplicate video id";

// The FNV-1a 64 hash of the file's place, time and size and "poster"; never
// 0 (no poster) nor 1, so it cannot be taken for "none".
uint64_t poster_key(uint16_t root, std::string_view path, uint64_t mtime, uint64_t size);

// The item's bytes; clears videos_dirty.
std::vector<uint8_t> write_index(Library& library);

// Replaces the library's videos with the item's, whose roots must be loaded
// already: videos of folders the library does not know are dropped. On a
// failure the videos stay as they were.
persist::Result<void> read_index(Library& library, std::span<const uint8_t> bytes);

}  // namespace slx::videos

#pragma once

// The stores of what the user keeps: "library/playlists" ("SLXP"),
// "library/favorites" ("SLXF") and "library/history" ("SLXH"), each version 1.
// A reader that fails leaves the library as it was; one that succeeds
// replaces that store in the library, not dirty, and moves the change counter.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "library/library.hpp"
#include "library/persist/encoding.hpp"

namespace slx::persist {

inline constexpr std::string_view playlists_key = "library/playlists";
inline constexpr std::string_view favorites_key = "library/favorites";
inline constexpr std::string_view history_key = "library/history";

inline constexpr Error not_a_playlist_file = "not a playlist file";
inline constexpr Error not_a_favorites_file = "not a favorites file";
inline constexpr Error not_a_history_file = "not a history file";
inline constexpr Error missing_file = "a play names a missing file";

Result<void> read_playlists(Library& library, std::span<const uint8_t> bytes);
// The item's bytes; clears playlists_dirty.
std::vector<uint8_t> write_playlists(Library& library);

Result<void> read_favorites(Library& library, std::span<const uint8_t> bytes);
// The item's bytes; clears favorites_dirty.
std::vector<uint8_t> write_favorites(Library& library);

Result<void> read_history(Library& library, std::span<const uint8_t> bytes);
// The item's bytes; clears history_dirty.
std::vector<uint8_t> write_history(Library& library);

}  // namespace slx::persist

#pragma once

// "library/index": the library folders, every track, the next library id
// and the folder art, as "SLXL" version 2 (version 1 is read too).

#include <cstdint>
#include <span>
#include <vector>

#include "library/library.hpp"
#include "library/persist/encoding.hpp"

namespace slx::persist {

inline constexpr std::string_view index_key = "library/index";
inline constexpr Error not_an_index = "not a library index";
inline constexpr Error ids_out_of_order = "track ids out of order";
inline constexpr Error unknown_root = "track in an unknown root";

// The whole library the item holds, already rebuilt and not dirty.
Result<Library> read_index(std::span<const uint8_t> bytes);

// The item's bytes; clears index_dirty.
std::vector<uint8_t> write_index(Library& library);

}  // namespace slx::persist

#pragma once

// The names the index derives from a track's path and tags.

#include <string>
#include <string_view>

#include "library/library.hpp"

namespace slx::library {

inline constexpr std::string_view unknown_artist = "Unknown Artist";
inline constexpr std::string_view unknown_album = "Unknown Album";
inline constexpr std::string_view various_artists = "Various Artists";

// The part of the path after its last "/".
std::string_view file_name(std::string_view path);
// The part of the path before its last "/"; empty without one.
std::string_view folder_of(std::string_view path);
// The title tag, or the file name without an extension of at most 5 bytes.
std::string_view display_title(const Track& track);
// The title, or when it is empty the file name of the path without an
// extension of at most 5 bytes.
std::string_view title_or_file_name(std::string_view title, std::string_view path);
std::string_view artist_text(const Track& track);
std::string_view album_text(const Track& track);

}  // namespace slx::library

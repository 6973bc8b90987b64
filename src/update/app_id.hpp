#pragma once

#include <string_view>

namespace slx::update {

// The application identifier: the app-menu entry's and its icons' file
// name stem, the window's class name, the desktop id's stem in
// mimeapps.list, and the tail of the media-controls bus name.
inline constexpr std::string_view app_id = "org.solvane.Solvane";

}  // namespace slx::update

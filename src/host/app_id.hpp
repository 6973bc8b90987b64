#pragma once

#include <string_view>

namespace slx::host {

// The application identifier: the window's class name, the desktop id, and
// the tail of the media-controls bus name "org.mpris.MediaPlayer2.…".
inline constexpr std::string_view app_id = "org.solvane.Solvane";

}  // namespace slx::host

#pragma once

// Whether a theme text is one link to fetch rather than CSS.

#include <string_view>

namespace slx::theme_ui {

// After trimming white space: starts with "http://" or "https://" and holds
// no white space and no "{".
bool is_link(std::string_view text);

}  // namespace slx::theme_ui

#pragma once

// Readability fix-ups: a theme's text, accents and focus ring are moved
// toward white (dark page) or black (light page) until they stand out from
// their backgrounds, and every change is told to the user in one line.

#include <string>
#include <vector>

#include "ui/theming/theme_colors.hpp"

namespace slx::theme {

// Tints surfaces apart from the page, runs the nine readability checks in
// order and turns button labels to the opposite shade when they vanish on
// the main accent. Appends one notice per change.
void fix_contrast(ThemeColors& colors, bool dark, std::vector<std::string>& notices);

}  // namespace slx::theme

#pragma once

// Readability fix-ups: a theme's text, accents and focus ring are moved
// toward white (dark page) or black (light page) until they stand out from
// their backgrounds, and every change is told to the user in one line.

#include <optional>
#include <string>
#include <vector>

#include "ui/theming/theme_colors.hpp"

namespace slx::theme {

// Tints surfaces apart from the page, runs the nine readability checks in
// order and turns button labels to the opposite shade when they vanish on
// the main accent. Appends one notice per change.
void fix_contrast(ThemeColors& colors, bool dark, std::vector<std::string>& notices);

// The contrast the checks ask of the colour of this key against its page or
// surface; 3.0 for a key they do not check.
float readable_minimum(ColorKey key);

// The first of the checks' ten steps from the foreground toward white (dark)
// or black that reaches the minimum against the background; none when not
// even pure white or black does. The foreground's alpha is kept.
std::optional<Rgba> readable_step(Rgba foreground, Rgba background, float minimum, bool dark);

}  // namespace slx::theme

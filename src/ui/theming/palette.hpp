#pragma once

// The live palette: the process-wide 37 colours (0xRRGGBBAA words, one per
// ThemeColors key) and the corner-radius scale that every draw call reads at
// the moment it draws. Main thread only; before any theme is installed it
// holds the defaults and the scale 1.0.

#include <cstdint>

#include "ui/theming/theme_colors.hpp"

namespace slx::theme {

// Stores every colour of the theme into the palette word of the same key.
// The radius scale is left alone.
void install(const ThemeColors& colors);

uint32_t palette_word(ColorKey key);
// The same colour as a draw word, ready for a draw call.
uint32_t draw_word(ColorKey key);

float radius_scale();
// Keeps the scale within 0..2; a NaN leaves it unchanged.
void set_radius_scale(float scale);

}  // namespace slx::theme

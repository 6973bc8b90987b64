#pragma once

// Moving one colour toward another, the step both the palette rules and
// the contrast fix-ups shade with.

#include <string>

#include "ui/rgba.hpp"

namespace slx::theme {

// Moves a toward b by the fraction t, per channel in 32-bit floats,
// clamped and rounded halves away from zero; the alpha is a's.
Rgba mix(Rgba a, Rgba b, float t);

// "#rrggbb" in lower case, with "aa" added when alpha is not 255.
std::string hex_text(Rgba color);

}  // namespace slx::theme

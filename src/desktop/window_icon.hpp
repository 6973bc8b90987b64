#pragma once

// The window icon, carried inside the program: assets/icon/solvane-256.png,
// made by the script beside it.

#include <cstdint>
#include <span>

namespace slx::desktop {

// The icon's PNG bytes.
std::span<const uint8_t> window_icon_png();

}  // namespace slx::desktop

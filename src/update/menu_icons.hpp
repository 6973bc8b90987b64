#pragma once

// The app-menu icons, built into the program from assets/icon.

#include <cstdint>
#include <span>

namespace slx::menu_entry {

// The PNG file of one of the sizes in `icon_sizes`.
std::span<const uint8_t> icon_png(int size);

}  // namespace slx::menu_entry

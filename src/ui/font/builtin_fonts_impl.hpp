#pragma once

// The six font files carried in the program's read-only data: faces 0 to 4
// and then the first fallback face, Noto Sans Regular.

#include <cstddef>
#include <cstdint>
#include <span>

namespace slx::font {

inline constexpr size_t builtin_font_count = 6;

std::span<const uint8_t> builtin_font(size_t i);

}  // namespace slx::font

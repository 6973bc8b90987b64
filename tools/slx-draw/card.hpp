#pragma once

#include <cstdint>
#include <string>

#include "ui/gfx/canvas.hpp"

namespace slx {
class Fonts;
}

namespace slx::draw {

inline constexpr uint32_t card_width = 1280;
inline constexpr uint32_t card_height = 720;

// The test card in the live palette; the cover is read from cover_path.
Canvas test_card(Fonts& fonts, const std::string& cover_path);

}  // namespace slx::draw

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace slx::draw {

// Writes one PNG per sample player screen into `dir`; the first failure's text.
std::optional<std::string> write_player_screens(const std::string& dir, uint32_t width, uint32_t height, float scale);

}  // namespace slx::draw

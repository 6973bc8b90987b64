#pragma once

// The application logo as premultiplied RGBA squares, 64 and 192 pixels a side.

#include <array>
#include <cstdint>

namespace slx::logo {

extern const std::array<uint8_t, 64 * 64 * 4> small;
extern const std::array<uint8_t, 192 * 192 * 4> large;

}  // namespace slx::logo

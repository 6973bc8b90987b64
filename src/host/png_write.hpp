#pragma once

// The PNG encoder for screenshots and review pictures.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace slx::png {

// Writes rgba (width x height pixels, R, G, B, A bytes, rows top to bottom)
// as an 8-bit RGBA PNG with only IHDR, IDAT and IEND chunks, creating or
// truncating the file. Nothing on success, else the error's text.
std::optional<std::string> write_rgba(const std::string& path, uint32_t width, uint32_t height,
                                      std::span<const uint8_t> rgba);

}  // namespace slx::png

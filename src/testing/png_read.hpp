#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slx::test {

struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// A PNG file as 8-bit RGB; nothing when it cannot be read.
std::optional<RgbImage> read_png_rgb(const std::string& path);

}  // namespace slx::test

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace slx::viz {

inline constexpr uint8_t scene_count = 10;
inline constexpr uint8_t palette_count = 4;

struct Rgb {
    uint8_t r, g, b;
};

// A scene by number: its name and the factor its render size is divided by.
struct SceneEntry {
    std::string_view name;
    uint64_t factor;
};

struct PaletteEntry {
    std::string_view name;
    std::array<Rgb, 8> stops;
    uint8_t stop_count;
};

// Numbers past the tables wrap onto them.
const SceneEntry& scene_entry(uint8_t scene);
const PaletteEntry& palette_entry(uint8_t palette);

// The names the App shows in its messages and the library screen.
std::string_view scene_name(uint8_t scene);
std::string_view palette_name(uint8_t palette);

}  // namespace slx::viz

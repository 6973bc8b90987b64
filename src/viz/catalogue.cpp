/*
 * Looks up fixed tables of scenes and palettes by number. Each lookup reduces the number modulo
 * its table's size, so every uint8_t names an entry, and the name functions read those same
 * entries.
 */
#include "viz/catalogue.hpp"

namespace slx::viz {

namespace {

constexpr std::array<SceneEntry, scene_count> scenes{{
    {"Spectrum", 2},
    {"Scope", 2},
    {"Tunnel", 4},
    {"Starfield", 2},
    {"Plasma", 4},
    {"Bass machine", 3},
    {"Moonflax", 2},
    {"Disco ball", 2},
    {"Bass cathedral", 6},
    {"Sun Ship 3000", 3},
}};

// Each palette fills stop_count of its eight stop slots; the four-stop palettes leave the
// remaining slots zero.
constexpr std::array<PaletteEntry, palette_count> palettes{{
    {"Moonflax", {{{255, 43, 214}, {157, 78, 255}, {25, 227, 255}, {157, 78, 255}}}, 4},
    {"Sunset", {{{38, 26, 66}, {255, 43, 214}, {255, 194, 77}, {255, 43, 214}}}, 4},
    {"Aurora", {{{157, 78, 255}, {25, 227, 255}, {77, 255, 90}, {25, 227, 255}}}, 4},
    {"Rainbow",
     {{{255, 59, 74},
       {255, 142, 36},
       {255, 214, 51},
       {86, 224, 92},
       {34, 211, 224},
       {66, 120, 255},
       {152, 96, 255},
       {236, 64, 200}}},
     8},
}};

}  // namespace

// Scene 13 gives 13 % 10 = 3, Starfield.
const SceneEntry& scene_entry(uint8_t scene) { return scenes[scene % scene_count]; }
const PaletteEntry& palette_entry(uint8_t palette) { return palettes[palette % palette_count]; }
std::string_view scene_name(uint8_t scene) { return scene_entry(scene).name; }
std::string_view palette_name(uint8_t palette) { return palette_entry(palette).name; }

}  // namespace slx::viz

#pragma once

// Text and accents every library painter shares: a text fitted to a width
// on a centre line, right-aligned texts, text colours for the backdrop,
// counts with their word, lengths in minutes and hours, and the playing
// accent.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/kit/paint_kit_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace kit = ui::kit;

// Draws `text` shortened to `max_width` (none: unlimited) at x on centre
// line cy; returns the pen after it.
inline float text_at(UiState& ui, Canvas& c, uint8_t face, std::string_view text, uint32_t color, float size, float x,
                     float cy, float max_width = -1, float opacity = 1, float spacing = 0) {
    if (text.empty()) return x;
    Fonts& fonts = ui.caches.fonts;
    if (max_width >= 0) {
        const std::string fitted = fonts.fit_text(face, text, size, max_width);
        return fonts.draw_text(c, face, fitted, color, size, x, kit::baseline(cy, size), opacity, spacing);
    }
    return fonts.draw_text(c, face, text, color, size, x, kit::baseline(cy, size), opacity, spacing);
}

// Draws `text` so that it ends at `right`.
inline void text_right(UiState& ui, Canvas& c, uint8_t face, std::string_view text, uint32_t color, float size,
                       float right, float cy, float opacity = 1) {
    const float w = ui.caches.fonts.measure_text(face, text, size);
    ui.caches.fonts.draw_text(c, face, text, color, size, right - w, kit::baseline(cy, size), opacity, 0);
}

// A little brighter than the visualizer's ground gets under any theme;
// Now playing dims it further.
inline constexpr Rgba visualizer_ground{0x23, 0x1A, 0x3E, 0xFF};

// Colours for text drawn right on the backdrop: the theme's own over its
// night gradient; over the visualizer's picture, ones that stand out from it.
struct BackdropInk {
    bool visualizer_behind;
    uint32_t operator()(ColorKey key) const {
        return visualizer_behind ? kit::on_dark(key, visualizer_ground) : kit::at(key);
    }
};

// "1 track", "2 tracks".
inline std::string count_text(uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "{} min" below an hour, "{} h {} min" from one on. Anything that plays
// counts at least 1 min; nothing (an empty list, negative sums) is 0 min.
inline std::string length_text(int64_t us) {
    constexpr int64_t minute = 60'000'000;
    constexpr int64_t hour = 60 * minute;
    if (us <= 0) return "0 min";
    if (us < hour) return std::to_string(us < minute ? 1 : us / minute) + " min";
    return std::to_string(us / hour) + " h " + std::to_string(us / minute % 60) + " min";
}

// The 3 × 28 bar at a row's left edge marking the item that plays.
inline void playing_accent(UiState& ui, Canvas& c, float x, float cy) {
    const float s = ui.scale;
    const Gradient3 g{{{{0.0f, kit::rgba_at(ColorKey::moonflax_v0)},
                        {0.55f, kit::rgba_at(ColorKey::moonflax_v1)},
                        {1.0f, kit::rgba_at(ColorKey::moonflax_v2)}}}};
    c.fill_rounded_rect({x, cy - 14 * s, 3 * s, 28 * s}, Paint::angled(g, 180), 1.5f * s, 1);
}

// The horizontal gradient of played parts and progress bars.
inline Paint progress_paint() {
    return Paint::horizontal(kit::rgba_at(ColorKey::magenta_500), kit::rgba_at(ColorKey::violet_400));
}

}  // namespace slx::lib_ui

/*
 * Keeps the process-wide palette as packed words indexed by ColorKey. The words are filled through
 * color_fields, so word i holds field i. The corner-radius scale is stored beside the words.
 */
#include "ui/theming/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace slx::theme {

namespace {

std::array<uint32_t, ThemeColors::count> words_of(const ThemeColors& colors) {
    std::array<uint32_t, ThemeColors::count> words{};
    for (size_t i = 0; i < words.size(); ++i) words[i] = (colors.*color_fields[i]).palette_word();
    return words;
}

struct LivePalette {
    std::array<uint32_t, ThemeColors::count> words = words_of(ThemeColors{});
    float radius_scale = 1.0f;
};

LivePalette& live() {
    // A function-local static, built on first use with the default colours, so any read before an
    // install sees the defaults.
    static LivePalette palette;
    return palette;
}

}  // namespace

void install(const ThemeColors& colors) { live().words = words_of(colors); }

uint32_t palette_word(ColorKey key) { return live().words[size_t(key)]; }

uint32_t draw_word(ColorKey key) { return gfx::swap_word(palette_word(key)); }

float radius_scale() { return live().radius_scale; }

void set_radius_scale(float scale) {
    // This check comes before the clamp because std::clamp would hand a NaN back unchanged.
    if (std::isnan(scale)) return;
    live().radius_scale = std::clamp(scale, 0.0f, 2.0f);
}

}  // namespace slx::theme

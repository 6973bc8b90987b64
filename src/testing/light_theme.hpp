#pragma once

// A light theme as a design system's style sheet gives it (a cream page,
// near-black text), installed for the length of a test, and the contrast of
// drawn text measured from the canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/color.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/theming/palette.hpp"
#include "ui/theming/token_import.hpp"

namespace slx::test {

inline const std::string light_theme_css = ":root { --background: #f4f1ea; --foreground: #1b1b1f; }";

// The light theme in the live palette; the built-in one again afterwards.
class LightTheme {
public:
    LightTheme() {
        const std::vector<std::string> sheets{light_theme_css};
        const auto theme = theme::import_tokens(sheets, "Light");
        EXPECT_TRUE(theme.has_value());
        if (theme) theme::install(theme->colors);
    }
    ~LightTheme() { theme::install(ThemeColors{}); }
    LightTheme(const LightTheme&) = delete;
    LightTheme& operator=(const LightTheme&) = delete;
};

inline Rgba canvas_pixel(const Canvas& c, uint32_t x, uint32_t y) {
    const uint8_t* p = c.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// The highest contrast of a drawn pixel in the area against what lay behind
// it: the text's most solid ink, when the area holds text.
template <class Behind>
float strongest_contrast_over(const Canvas& drawn, const Rect& area, Behind behind) {
    const auto from = [](float v) { return uint32_t(std::max(v, 0.0f)); };
    const uint32_t x1 = std::min(from(area.x + area.width), drawn.width());
    const uint32_t y1 = std::min(from(area.y + area.height), drawn.height());
    float best = 1.0f;
    for (uint32_t y = from(area.y); y < y1; ++y)
        for (uint32_t x = from(area.x); x < x1; ++x)
            best = std::max(best, color::contrast_ratio(canvas_pixel(drawn, x, y), behind(x, y)));
    return best;
}

// Against one ground colour.
inline float strongest_contrast(const Canvas& drawn, const Rect& area, Rgba ground) {
    return strongest_contrast_over(drawn, area, [&](uint32_t, uint32_t) { return ground; });
}

// Against the same pixels of a canvas holding what lay behind.
inline float strongest_contrast(const Canvas& drawn, const Rect& area, const Canvas& behind) {
    return strongest_contrast_over(drawn, area, [&](uint32_t x, uint32_t y) { return canvas_pixel(behind, x, y); });
}

}  // namespace slx::test

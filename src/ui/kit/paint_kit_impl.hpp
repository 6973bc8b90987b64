#pragma once

// Small helpers every player-screen drawing file shares: palette colours
// faded by a factor, fixed colours, text colours for surfaces that stay dark
// under every theme, the brand gradient, circles, text on a centre line and
// the keyboard focus ring.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "ui/color.hpp"
#include "ui/font/fonts.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/theming/contrast.hpp"
#include "ui/theming/palette.hpp"

namespace slx::ui::kit {

// Face numbers of the built-in faces.
inline constexpr uint8_t regular = 0;
inline constexpr uint8_t medium = 1;
inline constexpr uint8_t bold = 2;
inline constexpr uint8_t mono = 3;
inline constexpr uint8_t mono_bold = 4;

// A palette colour with its alpha multiplied by k (rounded, clamped), as Rgba.
inline Rgba rgba_at(ColorKey key, float k = 1.0f) {
    Rgba c = Rgba::from_palette_word(theme::palette_word(key));
    const float a = std::round(float(c.a) * k);
    c.a = a >= 255.0f ? 255 : (a > 0.0f ? uint8_t(a) : 0);
    return c;
}

// The same as a draw word.
inline uint32_t at(ColorKey key, float k = 1.0f) { return rgba_at(key, k).draw_word(); }

inline Paint solid(ColorKey key, float k = 1.0f) { return Paint::solid(rgba_at(key, k)); }

// A fixed colour #RRGGBB with an alpha.
inline Rgba fixed(uint32_t rgb, uint8_t alpha) { return Rgba::from_palette_word(rgb << 8 | alpha); }

// A palette colour for text on a surface that stays dark whatever the theme
// (a light theme's text is dark too): the theme's own when it stands out
// there as much as the readability checks ask of it on the page, else
// lightened in their steps until it does.
inline uint32_t on_dark(ColorKey key, Rgba surface) {
    const Rgba c = rgba_at(key);
    const float minimum = theme::readable_minimum(key);
    if (color::contrast_ratio(c, surface) >= minimum) return c.draw_word();
    return theme::readable_step(c, surface, minimum, true).value_or(Rgba{255, 255, 255, c.a}).draw_word();
}

// The angled brand gradient at an alpha factor.
inline Paint brand_gradient(float fade = 1.0f) {
    const Gradient3 g{{{{0.0f, rgba_at(ColorKey::moonflax0)},
                        {0.5f, rgba_at(ColorKey::moonflax1)},
                        {1.0f, rgba_at(ColorKey::moonflax2)}}}};
    return fade >= 1.0f ? Paint::angled(g, 120.0f) : Paint::angled_faded(g, 120.0f, fade);
}

// The baseline of a text of that pixel size on centre line y.
inline float baseline(float centre_y, float size) { return centre_y + 0.36f * size; }

inline void circle(Canvas& c, float cx, float cy, float d, const Paint& paint, float opacity) {
    c.fill_rounded_rect({cx - d / 2, cy - d / 2, d, d}, paint, d / 2, opacity);
}

// A text centred on x, drawn on centre line y.
inline void text_centred(Fonts& fonts, Canvas& c, uint8_t face, std::string_view text, uint32_t color, float size,
                         float x, float centre_y, float opacity, float spacing) {
    // Letter spacing counts once per character.
    size_t chars = 0;
    for (unsigned char b : text) chars += (b & 0xC0) != 0x80;
    const float width = fonts.measure_text(face, text, size) + spacing * float(chars);
    fonts.draw_text(c, face, text, color, size, x - width / 2, baseline(centre_y, size), opacity, spacing);
}

// The keyboard focus ring around r at opacity o: pill (radius r.h/2) or box.
inline void focus_ring(Canvas& c, const Rect& r, float s, float o, bool pill) {
    const float glow_radius = pill ? r.height / 2 : 10 * s;
    const float ring_radius = pill ? r.height / 2 + 2 * s : 12 * s;
    c.drop_shadow({r.x - s, r.y - s, r.width + 2 * s, r.height + 2 * s}, at(ColorKey::cyan_500), glow_radius, 0, 12 * s,
                  0.35f * o);
    c.stroke_rounded_rect({r.x - 2 * s, r.y - 2 * s, r.width + 4 * s, r.height + 4 * s}, at(ColorKey::focus_ring),
                          ring_radius, 2 * s, o);
}

// r shrunk to `k` of its width and height about its centre.
inline Rect shrink(const Rect& r, float k) {
    return {r.x + r.width * (1 - k) / 2, r.y + r.height * (1 - k) / 2, r.width * k, r.height * k};
}

}  // namespace slx::ui::kit

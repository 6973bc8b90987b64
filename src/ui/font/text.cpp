// One line of text: glyph after glyph from the cached advances, no kerning,
// no shaping.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/utf8.hpp"
#include "ui/font/fonts.hpp"
#include "ui/font/glyph_walk.hpp"
#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {
namespace {

constexpr std::string_view ellipsis = "\u2026";

}  // namespace

float Fonts::draw_text(Canvas& canvas, uint8_t face, std::string_view text, uint32_t color, float size, float x,
                       float y, float opacity, float spacing) {
    return font::for_each_glyph(*this, face, text, size, x, y, spacing,
                                [&](const CachedGlyph& g, char32_t, int64_t left, int64_t top) {
                                    // Wholly off the canvas, or beyond what blend_mask's 32-bit corner can say.
                                    if (left < int64_t(canvas.width()) && top < int64_t(canvas.height()) &&
                                        left + g.width > 0 && top + g.height > 0)
                                        canvas.blend_mask(int32_t(left), int32_t(top), int32_t(g.width),
                                                          int32_t(g.height), g.coverage, opacity, color);
                                });
}

float Fonts::draw_text_slanted(Canvas& canvas, uint8_t face, std::string_view text, uint32_t color, float size, float x,
                               float y, float opacity, float slant) {
    const float alpha = float(color >> 24) * gfx::inv255;
    const size_t stride = size_t(canvas.width()) * 4;
    return font::for_each_glyph_row(
        *this, face, text, size, x, y, slant, canvas.width(), canvas.height(),
        [&](const uint8_t* coverage, uint32_t i, uint32_t j, size_t count) {
            gfx::blend_mask_block({coverage, count, canvas.pixel(i, j), stride, count, 1}, color, opacity, alpha);
        });
}

float Fonts::measure_text(uint8_t face, std::string_view text, float size) {
    float width = 0.0f;
    for (size_t pos = 0; pos < text.size();) width = width + glyph(face, utf8::next(text, pos), size).advance;
    return width;
}

std::string Fonts::fit_text(uint8_t face, std::string_view text, float size, float max_width) {
    if (text.empty()) return max_width >= 0.0f ? std::string() : std::string(ellipsis);
    // prefix[k] is the width of the first k characters, added left to right
    // as a full measurement would, so candidate k's width is prefix[k] plus
    // the ellipsis: the same floats in linear time.
    std::vector<size_t> ends;  // byte offset after each character
    std::vector<float> prefix{0.0f};
    for (size_t pos = 0; pos < text.size();) {
        const float advance = glyph(face, utf8::next(text, pos), size).advance;
        prefix.push_back(prefix.back() + advance);
        ends.push_back(pos);
    }
    if (max_width >= prefix.back()) return std::string(text);
    const float dots = glyph(face, U'\u2026', size).advance;
    for (size_t k = ends.size(); k-- > 0;) {
        if (prefix[k] + dots <= max_width)
            return std::string(text.substr(0, k == 0 ? 0 : ends[k - 1])) + std::string(ellipsis);
    }
    return std::string(ellipsis);
}

}  // namespace slx

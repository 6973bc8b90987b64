// One line of text: glyph after glyph from the cached advances, no kerning,
// no shaping.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/arith.hpp"
#include "core/utf8.hpp"
#include "ui/font/fonts.hpp"
#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {
namespace {

constexpr std::string_view ellipsis = "\u2026";

// Nearest integer, halves away from zero, as truncation of v ± 0.49999997;
// saturating, NaN gives 0. Kept in 64 bits so the offsets added to it
// cannot overflow.
int64_t round_px(float v) { return sat_cast<int32_t>(v < 0.0f ? v - 0.49999997f : v + 0.49999997f); }

}  // namespace

float Fonts::draw_text(Canvas& canvas, uint8_t face, std::string_view text, uint32_t color, float size, float x,
                       float y, float opacity, float spacing) {
    const int64_t baseline = round_px(y);
    float pen = x;
    for (size_t pos = 0; pos < text.size();) {
        const CachedGlyph& g = glyph(face, utf8::next(text, pos), size);
        if (g.width != 0) {
            const int64_t left = round_px(pen) + g.xmin;
            const int64_t top = baseline - (int64_t(g.ymin) + g.height);
            // Wholly off the canvas, or beyond what blend_mask's 32-bit corner can say.
            if (left < int64_t(canvas.width()) && top < int64_t(canvas.height()) && left + g.width > 0 &&
                top + g.height > 0)
                canvas.blend_mask(int32_t(left), int32_t(top), int32_t(g.width), int32_t(g.height), g.coverage,
                                  opacity, color);
        }
        pen = pen + (g.advance + spacing);
    }
    return pen;
}

float Fonts::draw_text_slanted(Canvas& canvas, uint8_t face, std::string_view text, uint32_t color, float size,
                               float x, float y, float opacity, float slant) {
    const int64_t baseline = round_px(y);
    const float alpha = float(color >> 24) * gfx::inv255;
    const int64_t w = canvas.width();
    const int64_t h = canvas.height();
    float pen = x;
    for (size_t pos = 0; pos < text.size();) {
        const CachedGlyph& g = glyph(face, utf8::next(text, pos), size);
        for (uint32_t r = 0; r < g.height && g.width != 0; ++r) {
            const int64_t j = baseline - int64_t(g.height) - g.ymin + r;
            if (j >= h || j < 0) continue;
            const int64_t shift = round_px(float(baseline - j) * slant);
            const int64_t start = round_px(pen) + g.xmin + shift;
            const uint8_t* row = &g.coverage[size_t(r) * g.width];
            // The row's columns that land on the canvas.
            const int64_t k0 = std::clamp<int64_t>(-start, 0, g.width);
            const int64_t k1 = std::clamp<int64_t>(w - start, 0, g.width);
            if (k1 > k0)
                gfx::blend_mask_block({row + k0, g.width, canvas.pixel(uint32_t(start + k0), uint32_t(j)),
                                       size_t(w) * 4, size_t(k1 - k0), 1},
                                      color, opacity, alpha);
        }
        pen = pen + g.advance;
    }
    return pen;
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
        if (prefix[k] + dots <= max_width) return std::string(text.substr(0, k == 0 ? 0 : ends[k - 1])) + std::string(ellipsis);
    }
    return std::string(ellipsis);
}

}  // namespace slx

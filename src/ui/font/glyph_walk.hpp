#pragma once

// Where the text calls put each glyph: one walk that draw_text,
// draw_text_slanted and whoever must know their pixels share, so every
// caller lands on the same pixels with the same coverage.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/arith.hpp"
#include "core/utf8.hpp"
#include "ui/font/fonts.hpp"

namespace slx::font {

// Nearest integer, halves away from zero, as truncation of v ± 0.49999997;
// saturating, NaN gives 0. Kept in 64 bits so the offsets added to it
// cannot overflow.
inline int64_t round_px(float v) { return sat_cast<int32_t>(v < 0.0f ? v - 0.49999997f : v + 0.49999997f); }

// Calls visit(glyph, character, left, top) for every glyph with ink of one
// line whose pen starts at x on baseline y, left and top being the canvas
// pixel of its mask's top-left corner; spacing is added after every
// advance. Returns the pen after the last character.
template <class Visit>
float for_each_glyph(Fonts& fonts, uint8_t face, std::string_view text, float size, float x, float y, float spacing,
                     Visit&& visit) {
    const int64_t baseline = round_px(y);
    float pen = x;
    for (size_t pos = 0; pos < text.size();) {
        const char32_t ch = utf8::next(text, pos);
        const CachedGlyph& g = fonts.glyph(face, ch, size);
        if (g.width != 0) visit(g, ch, round_px(pen) + g.xmin, baseline - (int64_t(g.ymin) + g.height));
        pen = pen + (g.advance + spacing);
    }
    return pen;
}

// Calls visit(coverage, x, row, count) for the part of every mask row of
// one glyph that lands on a width x height canvas, each row shifted sideways
// by (baseline - row) x slant. Rows of one glyph never share a pixel.
template <class Visit>
void for_each_row_of(const CachedGlyph& g, int64_t left, int64_t top, int64_t baseline, float slant, uint32_t width,
                     uint32_t height, Visit&& visit) {
    for (uint32_t r = 0; r < g.height; ++r) {
        const int64_t j = top + r;
        if (j >= int64_t(height) || j < 0) continue;
        const int64_t start = left + round_px(float(baseline - j) * slant);
        const uint8_t* row = &g.coverage[size_t(r) * g.width];
        const int64_t k0 = std::clamp<int64_t>(-start, 0, g.width);
        const int64_t k1 = std::clamp<int64_t>(int64_t(width) - start, 0, g.width);
        if (k1 > k0) visit(row + k0, uint32_t(start + k0), uint32_t(j), size_t(k1 - k0));
    }
}

// The mask rows of a line as draw_text_slanted draws them, glyph after
// glyph (a slant of 0 gives draw_text's pixels).
template <class Visit>
float for_each_glyph_row(Fonts& fonts, uint8_t face, std::string_view text, float size, float x, float y, float slant,
                         uint32_t width, uint32_t height, Visit&& visit) {
    const int64_t baseline = round_px(y);
    return for_each_glyph(fonts, face, text, size, x, y, 0.0f,
                          [&](const CachedGlyph& g, char32_t, int64_t left, int64_t top) {
                              for_each_row_of(g, left, top, baseline, slant, width, height, visit);
                          });
}

// The same rows with the glyphs taken last first, leaving out a glyph when
// keep(x0, y0, x1, y1) says the pixels of its box [x0, x1) x [y0, y1) no
// longer matter; `placed` is scratch space.
struct PlacedGlyph {
    char32_t ch;
    int64_t left, top;
};

template <class Keep, class Visit>
void for_each_glyph_row_last_first(Fonts& fonts, uint8_t face, std::string_view text, float size, float x, float y,
                                   float slant, uint32_t width, uint32_t height, std::vector<PlacedGlyph>& placed,
                                   Keep&& keep, Visit&& visit) {
    const int64_t baseline = round_px(y);
    placed.clear();
    for_each_glyph(fonts, face, text, size, x, y, 0.0f,
                   [&](const CachedGlyph&, char32_t ch, int64_t left, int64_t top) {
                       placed.push_back({ch, left, top});
                   });
    for (size_t k = placed.size(); k-- > 0;) {
        const CachedGlyph& g = fonts.glyph(face, placed[k].ch, size);
        const int64_t left = placed[k].left;
        const int64_t top = placed[k].top;
        const int64_t bottom = top + int64_t(g.height);
        // The row shifts grow from the bottom row to the top one, or shrink.
        const int64_t shift_top = round_px(float(baseline - top) * slant);
        const int64_t shift_bottom = round_px(float(baseline - (bottom - 1)) * slant);
        if (!keep(left + std::min(shift_top, shift_bottom), top,
                  left + int64_t(g.width) + std::max(shift_top, shift_bottom), bottom))
            continue;
        for_each_row_of(g, left, top, baseline, slant, width, height, visit);
    }
}

// The box a line's glyph masks cover, relative to its pen start and its
// baseline (y down), with the pen at each glyph taken unrounded; empty when
// no glyph has ink.
struct InkBox {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool empty = true;
};

inline InkBox ink_box(Fonts& fonts, uint8_t face, std::string_view text, float size) {
    InkBox box;
    float pen = 0.0f;
    for (size_t pos = 0; pos < text.size();) {
        const CachedGlyph& g = fonts.glyph(face, utf8::next(text, pos), size);
        if (g.width != 0) {
            const float left = pen + float(g.xmin);
            const float top = -float(int64_t(g.ymin) + g.height);
            const float right = left + float(g.width);
            const float bottom = -float(g.ymin);
            if (box.empty) box = {left, right, top, bottom, false};
            box = {std::min(box.left, left), std::max(box.right, right), std::min(box.top, top),
                   std::max(box.bottom, bottom), false};
        }
        pen = pen + g.advance;
    }
    return box;
}

}  // namespace slx::font

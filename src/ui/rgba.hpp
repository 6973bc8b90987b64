#pragma once

// Colours as the drawing code passes them around. A palette word is
// 0xRRGGBBAA (red in the top byte); a draw word holds the bytes r, g, b, a
// from the least significant up, so storing it little-endian gives the
// canvas's byte order. Every draw call takes draw words.

#include <cstdint>

namespace slx {

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    static constexpr Rgba from_draw_word(uint32_t w) {
        return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    }
    static constexpr Rgba from_palette_word(uint32_t w) {
        return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
    }
    constexpr uint32_t draw_word() const {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }
    constexpr uint32_t palette_word() const {
        return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
    }
    constexpr bool operator==(const Rgba&) const = default;
};

namespace gfx {

// Palette word to draw word and back: all four bytes reversed.
constexpr uint32_t swap_word(uint32_t w) { return __builtin_bswap32(w); }

// The draw word of a palette colour with its alpha replaced, for fading.
constexpr uint32_t with_alpha(uint32_t palette_word, uint8_t alpha) {
    return (swap_word(palette_word) & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

}  // namespace gfx
}  // namespace slx

#pragma once

// The two blending rules of every blending draw call. Both leave the pixel's
// alpha byte at 255; they may differ by one step of a channel on the same
// input, and each draw call says which one it uses.

#include <cstdint>
#include <span>

namespace slx::gfx {

// Blends the source draw word into one RGBA pixel with weight a (coverage x
// opacity x source alpha / 255). Up to 0.002, and for NaN, the pixel is left
// untouched; from 0.998 the source is copied.
inline void blend_pixel(uint8_t* pixel, uint32_t source, float a) {
    if (!(a > 0.002f)) return;
    const uint8_t src[3] = {uint8_t(source), uint8_t(source >> 8), uint8_t(source >> 16)};
    if (a >= 0.998f) {
        pixel[0] = src[0];
        pixel[1] = src[1];
        pixel[2] = src[2];
    } else {
        for (int c = 0; c < 3; ++c) {
            const float d = pixel[c];
            const float v = d + (float(src[c]) - d) * a + 0.5f;
            pixel[c] = uint8_t(v > 255.0f ? 255.0f : v);
        }
    }
    pixel[3] = 255;
}

// Blends one colour into a run of RGBA pixels with the integer weight
// (alpha x opacity x coverage, rounded). Weights up to 0 write nothing;
// weights above 255 act as 255.
void blend_span(std::span<uint8_t> run, uint32_t source, int32_t weight);

}  // namespace slx::gfx

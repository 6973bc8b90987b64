// Coverage masks (glyphs, icons) blended in one colour.

#include <algorithm>

#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {

void Canvas::blend_mask(int32_t x, int32_t y, int32_t mask_width, int32_t mask_height, std::span<const uint8_t> mask,
                        float opacity, uint32_t color) {
    if (mask_width < 1 || mask_height < 1) return;
    const size_t mw = size_t(mask_width);
    if (mask.size() / mw < size_t(mask_height)) return;
    // Only the mask rows and columns that land on the canvas.
    const int64_t r0 = std::max<int64_t>(0, -int64_t(y));
    const int64_t r1 = std::min<int64_t>(mask_height, int64_t(height_) - y);
    const int64_t c0 = std::max<int64_t>(0, -int64_t(x));
    const int64_t c1 = std::min<int64_t>(mask_width, int64_t(width_) - x);
    const float alpha = float(color >> 24) * gfx::inv255;
    for (int64_t r = r0; r < r1; ++r) {
        const uint8_t* coverage = &mask[size_t(r) * mw];
        for (int64_t c = c0; c < c1; ++c) {
            const uint8_t k = coverage[c];
            if (k == 0) continue;
            gfx::blend_pixel(pixel(uint32_t(x + c), uint32_t(y + r)), color, float(k) * gfx::inv255 * opacity * alpha);
        }
    }
}

}  // namespace slx

// Coverage masks (glyphs, icons) blended in one colour.

#include <algorithm>

#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {

// Clips the mask to the canvas and blends the block that lands on it through the kernel table. The
// mask is read row by row with a stride of mask_width bytes.
void Canvas::blend_mask(int32_t x, int32_t y, int32_t mask_width, int32_t mask_height, std::span<const uint8_t> mask,
                        float opacity, uint32_t color) {
    if (mask_width < 1 || mask_height < 1) return;
    const size_t mw = size_t(mask_width);
    // The mask must hold mask_height full rows. Dividing rather than multiplying cannot overflow:
    // a size of 10 with width 4 gives 2 rows.
    if (mask.size() / mw < size_t(mask_height)) return;
    // Only the mask rows and columns that land on the canvas.
    const int64_t r0 = std::max<int64_t>(0, -int64_t(y));
    const int64_t r1 = std::min<int64_t>(mask_height, int64_t(height_) - y);
    const int64_t c0 = std::max<int64_t>(0, -int64_t(x));
    const int64_t c1 = std::min<int64_t>(mask_width, int64_t(width_) - x);
    const float alpha = float(color >> 24) * gfx::inv255;
    if (c1 <= c0 || r1 <= r0) return;
    gfx::MaskBlock block;
    block.coverage = &mask[size_t(r0) * mw + size_t(c0)];
    block.coverage_stride = mw;
    block.pixels = pixel(uint32_t(x + c0), uint32_t(y + r0));
    block.pixel_stride = size_t(width_) * 4;
    block.width = size_t(c1 - c0);
    block.height = size_t(r1 - r0);
    gfx::blend_mask_block(block, color, opacity, alpha);
}

}  // namespace slx

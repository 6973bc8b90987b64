/*
 * Sizes the canvas and clears it to the clear colour by painting the first row pixel by pixel and
 * copying that row down to every later row.
 */
#include "ui/gfx/canvas.hpp"

#include <algorithm>
#include <limits>

#include "core/panic.hpp"

namespace slx {

Canvas::Canvas() { resize(1, 1); }

void Canvas::resize(uint32_t width, uint32_t height) {
    // Each side must fit a signed 32-bit integer; require fails otherwise.
    constexpr uint32_t limit = std::numeric_limits<int32_t>::max();
    require(width <= limit && height <= limit, "canvas side beyond the signed 32-bit range");
    width_ = width;
    height_ = height;
    pixels_.clear();
    pixels_.resize(size_t(width) * height * 4);
    // A zero side gives no bytes and so no first row to copy.
    if (pixels_.empty()) return;
    const size_t row = size_t(width) * 4;
    for (size_t i = 0; i < row; i += 4) {
        pixels_[i] = clear_color.r;
        pixels_[i + 1] = clear_color.g;
        pixels_[i + 2] = clear_color.b;
        pixels_[i + 3] = clear_color.a;
    }
    // Every later row copies row 0: width 3 gives 12-byte rows copied to offsets 12, 24 and so on.
    for (size_t at = row; at < pixels_.size(); at += row) std::copy_n(pixels_.begin(), row, pixels_.begin() + at);
}

}  // namespace slx

// The full-canvas radial gradient behind the library.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/gfx/canvas.hpp"

namespace slx {

void Canvas::fill_radial_gradient(const RadialGradient& gradient) {
    const float w = float(width_);
    const float h = float(height_);
    const float rx = std::max(gradient.radius_x * 0.01f * w, 1.0f);
    const float ry = std::max(gradient.radius_y * 0.01f * h, 1.0f);
    const float cx = gradient.centre_x * 0.01f * w;
    const float cy = gradient.centre_y * 0.01f * h;
    // u^2 depends on the column only; the sums below are the same floats
    // as when computed per pixel.
    std::vector<float> u2(width_);
    for (uint32_t i = 0; i < width_; ++i) {
        const float u = (float(i) + 0.5f - cx) / rx;
        u2[i] = u * u;
    }
    for (uint32_t j = 0; j < height_; ++j) {
        const float v = (float(j) + 0.5f - cy) / ry;
        const float v2 = v * v;
        uint8_t* row = pixel(0, j);
        for (uint32_t i = 0; i < width_; ++i) {
            const float t = std::clamp(std::sqrt(u2[i] + v2), 0.0f, 1.0f);
            const uint32_t c = gradient.gradient.color_at(t) | 0xFF000000u;
            std::memcpy(row + size_t(i) * 4, &c, 4);
        }
    }
}

}  // namespace slx

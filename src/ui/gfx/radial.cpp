// The full-canvas radial gradient behind the library.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/gfx/canvas.hpp"
#include "ui/gfx/gradient_impl.hpp"

namespace slx {

void Canvas::fill_radial_gradient(const RadialGradient& gradient) {
    if (pixels_.empty()) return;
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
    std::vector<float> t(width_);
    std::vector<uint32_t> colors(width_);
    for (uint32_t j = 0; j < height_; ++j) {
        const float v = (float(j) + 0.5f - cy) / ry;
        const float v2 = v * v;
        for (uint32_t i = 0; i < width_; ++i) t[i] = std::clamp(std::sqrt(u2[i] + v2), 0.0f, 1.0f);
        gfx::gradient_colors(gradient.gradient, t.data(), colors.data(), width_);
        for (uint32_t& c : colors) c |= 0xFF000000u;
        std::memcpy(pixel(0, j), colors.data(), size_t(width_) * 4);
    }
}

}  // namespace slx

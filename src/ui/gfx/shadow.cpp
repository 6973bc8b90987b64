// Soft drop shadows: a logistic edge evaluated on a coarse grid and
// interpolated bilinearly in between.

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {

void Canvas::drop_shadow(const Rect& rect, uint32_t color, float radius, float offset_y, float blur, float opacity) {
    using namespace gfx;
    const Rect r{rect.x, rect.y + offset_y, rect.width, rect.height};
    const float e = 1.5f * blur + 1.0f;
    const PixelRange cols = clip_range(floor_i32(r.x - e), int64_t(trunc_i32(r.x + r.width + e)) + 1, width_);
    const PixelRange rows = clip_range(floor_i32(r.y - e), int64_t(trunc_i32(r.y + r.height + e)) + 1, height_);
    if (cols.empty() || rows.empty()) return;

    const int k = blur >= 16.0f ? 2 : (blur >= 8.0f ? 1 : 0);
    const int64_t step = int64_t(1) << k;
    const size_t gw = size_t((cols.end - cols.begin) >> k) + 2;
    const size_t gh = size_t((rows.end - rows.begin) >> k) + 2;
    const float m = corner_radius(radius, r.width, r.height);
    const float g = 1.702f / std::max(0.5f * blur, 0.5f);
    const float hw = r.width / 2.0f;
    const float hh = r.height / 2.0f;
    const float cx = r.x + hw;
    const float cy = r.y + hh;

    // 0.5 on the edge, towards 1 inside and 0 outside.
    std::vector<float> grid(gw * gh);
    for (size_t b = 0; b < gh; ++b) {
        const float py = float(rows.begin + int64_t(b) * step) + 0.5f;
        for (size_t a = 0; a < gw; ++a) {
            const float px = float(cols.begin + int64_t(a) * step) + 0.5f;
            const float d = rounded_distance(px, py, cx, cy, hw, hh, m) - m;
            grid[b * gw + a] = 1.0f / (std::exp(d * g) + 1.0f);
        }
    }

    const float alpha = float(color >> 24) * inv255;
    const float inv_step = 1.0f / float(step);
    // Each row first interpolates the grid vertically, then every pixel
    // between two of those values.
    std::vector<float> column(gw);
    for (int64_t j = rows.begin; j < rows.end; ++j) {
        const int64_t v = j - rows.begin;
        const float fy = float(v & (step - 1)) * inv_step;
        const float* top = &grid[size_t(v >> k) * gw];
        const float* bottom = top + gw;
        for (size_t a = 0; a < gw; ++a) column[a] = top[a] + (bottom[a] - top[a]) * fy;
        for (int64_t i = cols.begin; i < cols.end; ++i) {
            const int64_t u = i - cols.begin;
            const size_t a = size_t(u >> k);
            const float fx = float(u & (step - 1)) * inv_step;
            const float value = column[a] + (column[a + 1] - column[a]) * fx;
            if (value > 0.004f) blend_pixel(pixel(uint32_t(i), uint32_t(j)), color, value * opacity * alpha);
        }
    }
}

}  // namespace slx

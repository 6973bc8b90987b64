// Soft drop shadows: a logistic edge evaluated on a coarse grid and
// interpolated bilinearly in between.

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/kernels.hpp"
#include "ui/gfx/pixel_math_impl.hpp"
#include "ui/gfx/shadow_impl.hpp"

namespace slx {

void Canvas::drop_shadow(const Rect& rect, uint32_t color, float radius, float offset_y, float blur, float opacity,
                         const PixelBox& hidden) {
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

    // A grid point serves the pixels of the four cells around it; one that
    // serves hidden pixels only is not evaluated.
    const auto serves_hidden_only = [step](int64_t first, size_t index, int64_t lo, int64_t hi) {
        const int64_t from = first + (int64_t(index) - 1) * step;
        return from >= lo && from + 2 * step <= hi;
    };
    std::vector<uint8_t> hidden_column(gw);
    for (size_t a = 0; a < gw; ++a) hidden_column[a] = serves_hidden_only(cols.begin, a, hidden.x0, hidden.x1);

    // 0.5 on the edge, towards 1 inside and 0 outside.
    std::vector<float> grid(gw * gh);
    for (size_t b = 0; b < gh; ++b) {
        const float py = float(rows.begin + int64_t(b) * step) + 0.5f;
        const bool hidden_row = serves_hidden_only(rows.begin, b, hidden.y0, hidden.y1);
        for (size_t a = 0; a < gw; ++a) {
            if (hidden_row && hidden_column[a]) continue;
            const float px = float(cols.begin + int64_t(a) * step) + 0.5f;
            const float d = rounded_distance(px, py, cx, cy, hw, hh, m) - m;
            grid[b * gw + a] = 1.0f / (std::exp(d * g) + 1.0f);
        }
    }

    // Each row first interpolates the grid vertically, then every pixel
    // between two of those values; the weights of a run are blended at once.
    const float fy_step = 1.0f / float(step);
    std::vector<float> column(gw);
    std::vector<float> weights(size_t(cols.end - cols.begin));
    const ShadowRow row{column.data(), k, opacity, float(color >> 24) * inv255};
    for (int64_t j = rows.begin; j < rows.end; ++j) {
        const int64_t v = j - rows.begin;
        const float fy = float(v & (step - 1)) * fy_step;
        const float* top = &grid[size_t(v >> k) * gw];
        const float* bottom = top + gw;
        for (size_t a = 0; a < gw; ++a) column[a] = top[a] + (bottom[a] - top[a]) * fy;
        outside_box(hidden, j, cols.begin, cols.end, [&](int64_t begin, int64_t end) {
            float* out = &weights[size_t(begin - cols.begin)];
            kernels().shadow_weights(row, begin - cols.begin, end - cols.begin, out);
            const size_t count = size_t(end - begin);
            blend_pixels({pixel(uint32_t(begin), uint32_t(j)), count * 4}, color, std::span<const float>(out, count));
        });
    }
}

}  // namespace slx

/*
 * Computes the colours of one row of an angled paint: it projects each column centre onto the
 * paint's direction to get a gradient position, then has the selected kernel turn the whole run of
 * positions into colours.
 */
#include <algorithm>
#include <cmath>

#include "ui/gfx/gradient_impl.hpp"
#include "ui/gfx/kernels.hpp"

namespace slx::gfx {

void angled_row_colors(const PaintSampler& s, float py, int64_t begin, int64_t end, std::vector<float>& t,
                       std::vector<uint32_t>& out) {
    const Rect& r = s.rect;
    const size_t n = size_t(end - begin);
    t.resize(n);
    out.resize(n);
    const float cx = r.x + 0.5f * r.width;
    const float row = (py - (r.y + 0.5f * r.height)) * s.dy;
    for (size_t i = 0; i < n; ++i)
        t[i] = ((float(begin + int64_t(i)) + 0.5f - cx) * s.dx + row) * s.inverse_extent + 0.5f;
    gradient_colors(s.paint.gradient, t.data(), out.data(), n);
    if (s.paint.kind == Paint::Kind::AngledFaded)
        for (uint32_t& c : out) c = faded(c, s.paint.fade);
}

void gradient_colors(const Gradient3& gradient, const float* t, uint32_t* out, size_t n) {
    kernels().gradient_colors(gradient, t, out, n);
}

}  // namespace slx::gfx

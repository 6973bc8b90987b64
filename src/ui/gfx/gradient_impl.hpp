#pragma once

// Many colours of one three-stop gradient at once, for the full-width
// gradient fills. Every path gives exactly Gradient3::color_at's words.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/gfx/paint.hpp"

namespace slx::gfx {

// The colours of an Angled or AngledFaded sampler at the centres of columns
// [begin, end) of the row whose centre is py; t is scratch space.
void angled_row_colors(const PaintSampler& sampler, float py, int64_t begin, int64_t end, std::vector<float>& t,
                       std::vector<uint32_t>& out);

// A sampled colour with its alpha multiplied by the fade (clamped to 0..1).
uint32_t faded(uint32_t color, float fade);

// out[i] = gradient.color_at(t[i]) for i < n.
void gradient_colors(const Gradient3& gradient, const float* t, uint32_t* out, size_t n);

void gradient_colors_scalar(const Gradient3& gradient, const float* t, uint32_t* out, size_t n);

#ifdef __SSE2__
// Four at a time; lanes with a NaN, or stops with one, go the scalar way.
void gradient_colors_sse2(const Gradient3& gradient, const float* t, uint32_t* out, size_t n);
#endif

}  // namespace slx::gfx

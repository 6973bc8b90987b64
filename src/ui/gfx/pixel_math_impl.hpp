#pragma once

// The rasteriser's float-to-integer conversions. Geometry may come from
// layouts fed by file data, so every conversion saturates and NaN gives 0.

#include <cmath>
#include <cstdint>

#include "core/arith.hpp"
#include "ui/gfx/rect.hpp"

namespace slx::gfx {

inline int32_t trunc_i32(float v) { return sat_cast<int32_t>(v); }
inline int32_t floor_i32(float v) { return sat_cast<int32_t>(std::floor(v)); }
inline int32_t ceil_i32(float v) { return sat_cast<int32_t>(std::ceil(v)); }
// Halves away from zero.
inline int32_t round_i32(float v) { return sat_cast<int32_t>(std::round(v)); }

// A channel value: trunc(clamp(v, 0, 255)); NaN gives 0.
inline uint8_t channel(float v) { return uint8_t(sat_cast<int32_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v))); }

inline constexpr float inv255 = 0.003921569f;

// A half-open range of pixel indices, already clipped to the canvas.
struct PixelRange {
    int64_t begin = 0;
    int64_t end = 0;
    bool empty() const { return begin >= end; }
};

inline PixelRange clip_range(int64_t begin, int64_t end, uint32_t size) {
    return {begin < 0 ? 0 : begin, end > int64_t(size) ? int64_t(size) : end};
}

// Calls visit(begin, end) for the parts of columns [begin, end) of row j
// that lie outside the box, left part first.
template <class Visit>
void outside_box(const PixelBox& box, int64_t j, int64_t begin, int64_t end, Visit visit) {
    if (box.empty() || j < box.y0 || j >= box.y1) {
        if (begin < end) visit(begin, end);
        return;
    }
    const int64_t left_end = end < box.x0 ? end : box.x0;
    if (begin < left_end) visit(begin, left_end);
    const int64_t right_begin = begin > box.x1 ? begin : box.x1;
    if (right_begin < end) visit(right_begin, end);
}

// Distance from (px, py) to the rounded rectangle of corner radius m with
// centre (cx, cy) and half-size (hw, hh); below m means inside.
inline float rounded_distance(float px, float py, float cx, float cy, float hw, float hh, float m) {
    const float qx = std::fabs(px - cx) + (m - hw);
    const float qy = std::fabs(py - cy) + (m - hh);
    if (qx > 0.0f && qy > 0.0f) return std::sqrt(qx * qx + qy * qy);
    return qx > qy ? qx : qy;
}

// The corner radius actually used: min(radius, w / 2, h / 2), at least 0; a
// NaN among them is ignored.
inline float corner_radius(float radius, float w, float h) {
    return std::fmax(std::fmin(std::fmin(radius, w / 2.0f), h / 2.0f), 0.0f);
}

}  // namespace slx::gfx

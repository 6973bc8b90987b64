// Rounded fills, rounded outlines and plain rectangles.

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/gradient_impl.hpp"
#include "ui/gfx/kernels.hpp"
#include "ui/gfx/pixel_math_impl.hpp"
#include "ui/theming/palette.hpp"

namespace slx {

namespace {

// Columns and rows a rounded shape visits: its bounding box and a margin.
struct Box {
    gfx::PixelRange cols;
    gfx::PixelRange rows;
};

// Columns run from one left of floor(x) through trunc(right) + 1, and rows likewise, then are
// clipped to the canvas. For example, x = 10.3 with width 5 gives columns 9 to 16.
Box rounded_box(const Canvas& canvas, const Rect& r) {
    using namespace gfx;
    return {clip_range(int64_t(floor_i32(r.x)) - 1, int64_t(trunc_i32(r.x + r.width)) + 2, canvas.width()),
            clip_range(int64_t(floor_i32(r.y)) - 1, int64_t(trunc_i32(r.y + r.height)) + 2, canvas.height())};
}

}  // namespace

namespace gfx {

// Blends columns [begin, end) of row j of the rounded fill. Coverage is m - D + 0.5, capped at 1,
// where D is the pixel centre's rounded distance. A coverage of 0 or less leaves the pixel
// untouched.
void fill_rows(Canvas& canvas, const PaintSampler& sampler, float m, float opacity, uint32_t j, int64_t begin,
               int64_t end) {
    const Rect& r = sampler.rect;
    const float hw = r.width / 2.0f;
    const float hh = r.height / 2.0f;
    const float cx = r.x + hw;
    const float cy = r.y + hh;
    const float py = float(j) + 0.5f;
    const RoundedShape shape{cx, cy, hw, hh, m};
    // Distances and weights are worked out 256 columns at a time in stack buffers, so the row
    // length is not bounded by the buffer size.
    constexpr int64_t stretch = 256;
    float distances[stretch];
    // A paint that varies along the row is sampled per pixel, and only covered pixels are sampled
    // or blended.
    if (!sampler.paint.row_constant()) {
        for (int64_t at = begin; at < end; at += stretch) {
            const int64_t stop = std::min(end, at + stretch);
            kernels().rounded_distances(shape, py, at, stop, distances);
            for (int64_t i = at; i < stop; ++i) {
                const float c = m - distances[i - at] + 0.5f;
                if (!(c > 0.0f)) continue;
                const uint32_t color = sampler.color_at(float(i) + 0.5f, py);
                // The weight is the colour's alpha / 255 times coverage times opacity.
                const float weight = float(color >> 24) * inv255 * (std::min(c, 1.0f) * opacity);
                blend_pixel(canvas.pixel(uint32_t(i), j), color, weight);
            }
        }
        return;
    }
    // One colour for the row: the weights of a stretch are blended at once
    // (a weight of 0 leaves a pixel alone, as an uncovered one is).
    const uint32_t color = sampler.color_at(r.x, py);
    const float alpha = float(color >> 24) * inv255;
    const auto weight_of = [&](float c) { return c > 0.0f ? alpha * (std::min(c, 1.0f) * opacity) : 0.0f; };
    // In a row above or below the straight sides (qy > 0), a column between
    // the corners (qx <= 0) lies at distance qy whatever its x: those columns
    // are contiguous, as qx grows with |x - cx|, and share one weight.
    const float qy = std::fabs(py - cy) + (m - hh);
    const auto in_middle = [&](int64_t i) { return std::fabs(float(i) + 0.5f - cx) + (m - hw) <= 0.0f; };
    // When qy <= 0 the middle run stays empty at end, and every column gets its own distance.
    int64_t middle_begin = end;
    int64_t middle_end = end;
    if (qy > 0.0f) {
        middle_begin = begin;
        while (middle_begin < end && !in_middle(middle_begin)) ++middle_begin;
        while (middle_end > middle_begin && !in_middle(middle_end - 1)) --middle_end;
    }
    // In the middle the distance is exactly qy, so the coverage is m - qy + 0.5.
    const float middle_weight = weight_of(m - qy + 0.5f);
    float weights[stretch];
    for (int64_t at = begin; at < end; at += stretch) {
        const int64_t stop = std::min(end, at + stretch);
        // Only the columns outside the middle need their distances.
        const int64_t near_end = std::clamp(middle_begin, at, stop);
        const int64_t far_begin = std::clamp(middle_end, near_end, stop);
        kernels().rounded_distances(shape, py, at, near_end, distances);
        kernels().rounded_distances(shape, py, far_begin, stop, distances + (far_begin - at));
        for (int64_t i = at; i < stop; ++i)
            weights[i - at] =
                i >= middle_begin && i < middle_end ? middle_weight : weight_of(m - distances[i - at] + 0.5f);
        const size_t count = size_t(stop - at);
        blend_pixels({canvas.pixel(uint32_t(at), j), count * 4}, color, std::span<const float>(weights, count));
    }
}

}  // namespace gfx

// Fills a rounded rectangle. Edge pixels go through fill_rows with fractional coverage. For
// row-constant paints, the fully covered middle run of each inner row is blended as one span.
void Canvas::fill_rounded_rect(const Rect& r, const Paint& paint, float radius, float opacity) {
    using namespace gfx;
    const PaintSampler sampler = PaintSampler::prepare(paint, r);
    // The theme scale applies to the radius before it is limited to half the width and height.
    const float m = corner_radius(radius * theme::radius_scale(), r.width, r.height);
    const Box box = rounded_box(*this, r);
    if (box.cols.empty() || box.rows.empty()) return;

    // Rows of a row-constant paint have a fully covered middle run, blended
    // with the integer rule in one colour.
    PixelRange inner{0, 0};
    if (paint.row_constant()) {
        // Inner columns start at least m + 1 from the left side and end at least m + 1 before the
        // right side.
        const int32_t left = ceil_i32(r.x + m + 1.0f);
        const int32_t right = floor_i32(r.x + r.width - m - 1.0f);
        if (right > left) inner = {std::max<int64_t>(box.cols.begin, left), std::min<int64_t>(box.cols.end, right)};
    }
    // Inner rows lie at least one pixel inside the top and bottom edges.
    const int64_t inner_top = ceil_i32(r.y + 1.0f);
    const int64_t inner_bottom = floor_i32(r.y + r.height - 1.0f);
    for (int64_t j = box.rows.begin; j < box.rows.end; ++j) {
        const float centre = float(j) + 0.5f;
        // The centre must also sit between the corners, where the sides are straight.
        const bool inner_row =
            !inner.empty() && j >= inner_top && j < inner_bottom && r.y + m <= centre && centre <= r.y + r.height - m;
        if (!inner_row) {
            fill_rows(*this, sampler, m, opacity, uint32_t(j), box.cols.begin, box.cols.end);
            continue;
        }
        fill_rows(*this, sampler, m, opacity, uint32_t(j), box.cols.begin, inner.begin);
        const uint32_t color = sampler.color_at(r.x, centre);
        // The span rule takes an integer weight: alpha times opacity, rounded. For example, 255
        // times 0.5 plus 0.5 truncates to 128.
        const int32_t weight = trunc_i32(float(color >> 24) * opacity + 0.5f);
        const size_t at = (size_t(j) * width_ + size_t(inner.begin)) * 4;
        blend_span(std::span(pixels_).subspan(at, size_t(inner.end - inner.begin) * 4), color, weight);
        fill_rows(*this, sampler, m, opacity, uint32_t(j), inner.end, box.cols.end);
    }
}

// Strokes a ring of width line_width inward from the rounded edge. s is the distance past the
// edge; outer fades the outside, and inner fades out at line_width inside it.
void Canvas::stroke_rounded_rect(const Rect& r, uint32_t color, float radius, float line_width, float opacity) {
    using namespace gfx;
    const float m = corner_radius(radius * theme::radius_scale(), r.width, r.height);
    const Box box = rounded_box(*this, r);
    if (box.cols.empty() || box.rows.empty()) return;
    const float alpha = float(color >> 24) * inv255;
    const float hw = r.width / 2.0f;
    const float hh = r.height / 2.0f;
    const float cx = r.x + hw;
    const float cy = r.y + hh;

    // Deep inside the ring nothing is covered: those columns are not visited.
    const int64_t n = ceil_i32(2.0f + line_width);
    const float s_min = std::max(2.0f + line_width, m);
    // The skip applies only to rectangles wider than 2(n + 2).
    const bool skip_interior = r.width > 2.0f * float(n + 2);
    const int64_t skip_begin = box.cols.begin + n + 1;
    const int64_t skip_end = box.cols.end - n - 1;

    const RoundedShape shape{cx, cy, hw, hh, m};
    const auto visit = [&](int64_t j, int64_t begin, int64_t end) {
        const float py = float(j) + 0.5f;
        constexpr int64_t stretch = 256;
        float distances[stretch];
        float weights[stretch];
        for (int64_t at = begin; at < end; at += stretch) {
            const int64_t stop = std::min(end, at + stretch);
            kernels().rounded_distances(shape, py, at, stop, distances);
            for (int64_t i = at; i < stop; ++i) {
                const float s = distances[i - at] - m;
                const float outer = std::clamp(0.5f - s, 0.0f, 1.0f);
                const float inner = std::clamp(s + line_width + 0.5f, 0.0f, 1.0f);
                // With line_width 2, s = -1 gives outer 1 and inner 1, so coverage is 1; s = -3
                // gives inner 0.
                const float c = inner * outer;
                // A weight of 0 leaves the pixel alone, as an uncovered one is.
                weights[i - at] = c > 0.0f ? c * opacity * alpha : 0.0f;
            }
            const size_t count = size_t(stop - at);
            blend_pixels({pixel(uint32_t(at), uint32_t(j)), count * 4}, color, std::span<const float>(weights, count));
        }
    };
    // Between the straight top and bottom sides (a pill's middle), columns
    // at least s_min in from the sides are as deep inside: their distance
    // is at most m - 2 - line_width.
    const int64_t middle_begin = std::max<int64_t>(box.cols.begin, ceil_i32(r.x + s_min - 0.5f));
    // One past the last column whose centre is at least s_min left of the right side.
    const int64_t middle_end = std::min<int64_t>(box.cols.end, int64_t(floor_i32(r.x + r.width - s_min - 0.5f)) + 1);
    const float side = 2.0f + line_width;
    for (int64_t j = box.rows.begin; j < box.rows.end; ++j) {
        const float centre = float(j) + 0.5f;
        // Rows at least s_min from the top and bottom visit only the two side bands.
        if (skip_interior && skip_begin < skip_end && r.y + s_min <= centre && centre <= r.y + r.height - s_min) {
            visit(j, box.cols.begin, skip_begin);
            visit(j, skip_end, box.cols.end);
        } else if (middle_begin < middle_end && r.y + side <= centre && centre <= r.y + r.height - side) {
            visit(j, box.cols.begin, middle_begin);
            visit(j, middle_end, box.cols.end);
        } else {
            visit(j, box.cols.begin, box.cols.end);
        }
    }
}

// Returns the pixel box that an opaque solid fill of r fully overwrites. The box is empty when the
// paint is not solid, its colour is not fully opaque, opacity is below 1 or NaN, or r is not
// finite.
PixelBox Canvas::fill_cover(const Rect& r, const Paint& paint, float radius, float opacity) const {
    using namespace gfx;
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    if (paint.kind != Paint::Kind::Solid || paint.from.a != 255 || !(opacity >= 1.0f) || !finite) return {};
    // Pixel centres a pixel inside the straight sides and m below and above
    // the corners have coverage m - D + 0.5 >= 1.5: the fill copies its
    // colour there, in the edge worker and in the interior run alike.
    const float m = corner_radius(radius * theme::radius_scale(), r.width, r.height);
    const float e = std::max(m, 1.0f);
    // For x = 10, width 20, y = 0, height 30 and m = 4, the box is columns 11 to 28 and rows 4 to
    // 25.
    return {ceil_i32(r.x + 0.5f), ceil_i32(r.y + e - 0.5f), int64_t(floor_i32(r.x + r.width - 1.5f)) + 1,
            int64_t(floor_i32(r.y + r.height - e - 0.5f)) + 1};
}

// Fills a plain rectangle. Columns snap to rounded edges with no horizontal coverage, while each
// row gets its vertical coverage c. Pixels inside hidden are skipped.
void Canvas::fill_rect_paint(const Rect& r, const Paint& paint, float opacity, const PixelBox& hidden) {
    using namespace gfx;
    const int64_t w = width_;
    const int64_t x0 = std::clamp<int64_t>(round_i32(r.x), 0, w);
    const int64_t x1 = std::clamp<int64_t>(round_i32(r.x + r.width), 0, w);
    const PixelRange rows = clip_range(floor_i32(r.y), int64_t(trunc_i32(r.y + r.height)) + 1, height_);
    if (x0 >= x1 || rows.empty()) return;
    const PaintSampler sampler = PaintSampler::prepare(paint, r);
    const float bottom = r.y + r.height;
    std::vector<float> positions;
    // The colour buffer is used only by paints that vary along the row.
    std::vector<uint32_t> colors(paint.row_constant() ? 0 : size_t(x1 - x0));
    for (int64_t j = rows.begin; j < rows.end; ++j) {
        // c is the row's overlap with r. For example, y = 10.25 with height 2 gives 0.75 for row
        // 10, 1 for row 11 and 0.25 for row 12.
        const float c = std::max(std::min(float(j + 1), bottom) - std::max(r.y, float(j)), 0.0f);
        if (!(c > 0.0f)) continue;
        const float centre = float(j) + 0.5f;
        if (paint.row_constant()) {
            const uint32_t color = sampler.color_at(r.x, centre);
            // Row-constant paints blend one integer weight per row: coverage times alpha times
            // opacity, rounded.
            const int32_t weight = trunc_i32(c * float(color >> 24) * opacity + 0.5f);
            outside_box(hidden, j, x0, x1, [&](int64_t begin, int64_t end) {
                const size_t at = (size_t(j) * width_ + size_t(begin)) * 4;
                blend_span(std::span(pixels_).subspan(at, size_t(end - begin) * 4), color, weight);
            });
            continue;
        }
        if (paint.kind == Paint::Kind::Horizontal) {
            for (int64_t i = x0; i < x1; ++i) colors[size_t(i - x0)] = sampler.color_at(float(i) + 0.5f, centre);
        } else {
            // The remaining kinds here are Angled and AngledFaded.
            angled_row_colors(sampler, centre, x0, x1, positions, colors);
        }
        const float coverage = c * opacity;
        outside_box(hidden, j, x0, x1, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) {
                const uint32_t color = colors[size_t(i - x0)];
                // The per-pixel weight is the colour's own alpha / 255 times coverage and opacity.
                blend_pixel(pixel(uint32_t(i), uint32_t(j)), color, float(color >> 24) * inv255 * coverage);
            }
        });
    }
}

}  // namespace slx

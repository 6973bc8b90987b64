// Icon masks: every segment stroked by its distance to the pixel centre,
// the play icon also filled by the non-zero rule on a 4 x 4 grid.

#include <algorithm>
#include <cmath>

#include "ui/gfx/pixel_math_impl.hpp"
#include "ui/icon/icon.hpp"
#include "ui/icon/raster_impl.hpp"

namespace slx::icon {

namespace {

// Projects p onto ab with t clamped to [0, 1] and returns the distance to that point; a segment
// that is nearly a single point measures from a. For p (5, 3) on (0, 0)–(10, 0): t = 0.5 and the
// distance is 3.
float segment_distance(Point p, Point a, Point b) {
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float length2 = abx * abx + aby * aby;
    float t = 0.0f;
    if (length2 >= 1e-9f) t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / length2, 0.0f, 1.0f);
    const float dx = p.x - (a.x + abx * t);
    const float dy = p.y - (a.y + aby * t);
    return std::sqrt(dx * dx + dy * dy);
}

// Keeps the larger coverage; a NaN never replaces a value.
void keep_max(float& cell, float value) {
    if (value > cell) cell = value;
}

// Coverage is hw + 0.5 - d clamped to [0, 1], a one-pixel ramp at the stroke edge: with hw 1, a
// centre 1 away gets 0.5. Only the segment's bounding box widened by hw + 1 and clipped to the
// mask is visited.
void stroke_segment(std::vector<float>& buffer, int32_t n, Point a, Point b, float hw) {
    using namespace gfx;
    const int64_t x0 = std::max<int64_t>(floor_i32(std::min(a.x, b.x) - hw - 1.0f), 0);
    const int64_t x1 = std::min<int64_t>(ceil_i32(std::max(a.x, b.x) + hw + 1.0f), n);
    const int64_t y0 = std::max<int64_t>(floor_i32(std::min(a.y, b.y) - hw - 1.0f), 0);
    const int64_t y1 = std::min<int64_t>(ceil_i32(std::max(a.y, b.y) + hw + 1.0f), n);
    for (int64_t row = y0; row < y1; ++row) {
        for (int64_t col = x0; col < x1; ++col) {
            const float d = segment_distance({float(col) + 0.5f, float(row) + 0.5f}, a, b);
            keep_max(buffer[size_t(row) * size_t(n) + size_t(col)], std::clamp(hw + 0.5f - d, 0.0f, 1.0f));
        }
    }
}

// Casts a ray towards +x from the sample point and sums crossings, +1 for edges going down the y
// axis and -1 for edges going up. Each subpath is wrapped back to its first point whether or not
// it is closed.
int winding(const std::vector<Subpath>& paths, float sx, float sy) {
    int w = 0;
    for (const Subpath& path : paths) {
        const std::vector<Point>& p = path.points;
        for (size_t i = 0; i < p.size(); ++i) {
            const Point a = p[i];
            const Point b = p[(i + 1) % p.size()];
            // One end counts as below and the other as above the line, so a vertex on the scan
            // line counts once and a flat edge never reaches the division.
            if (!((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))) continue;
            const float cross = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
            if (cross > sx) w += b.y > a.y ? 1 : -1;
        }
    }
    return w;
}

// Sixteen samples on a 4 x 4 grid inside each pixel; the share with a non-zero winding is the fill
// coverage, merged with the stroke by keep_max.
void fill(std::vector<float>& buffer, int32_t n, const std::vector<Subpath>& paths) {
    static constexpr float offsets[4] = {0.125f, 0.375f, 0.625f, 0.875f};
    for (int32_t row = 0; row < n; ++row) {
        for (int32_t col = 0; col < n; ++col) {
            int inside = 0;
            for (const float oy : offsets)
                for (const float ox : offsets) inside += winding(paths, float(col) + ox, float(row) + oy) != 0;
            keep_max(buffer[size_t(row) * size_t(n) + size_t(col)], float(inside) / 16.0f);
        }
    }
}

}  // namespace

std::vector<uint8_t> rasterize_subpaths(std::vector<Subpath> paths, uint32_t pixels, bool filled) {
    const int32_t n = int32_t(std::min(pixels, max_pixel_size));
    // Paths are in 24-unit coordinates, so a 48-pixel mask scales them by 2.
    const float scale = float(n) / 24.0f;
    for (Subpath& path : paths)
        for (Point& p : path.points) p = {p.x * scale, p.y * scale};

    std::vector<float> buffer(size_t(n) * size_t(n), 0.0f);
    // Half the stroke width follows the scale but never drops below 0.7 pixel; at 24 pixels it is
    // 1.
    const float hw = std::max(scale, 0.7f);
    for (const Subpath& path : paths) {
        const std::vector<Point>& p = path.points;
        for (size_t i = 0; i + 1 < p.size(); ++i) stroke_segment(buffer, n, p[i], p[i + 1], hw);
        // Only closed subpaths get the segment back to their first point.
        if (path.closed && !p.empty()) stroke_segment(buffer, n, p.back(), p.front(), hw);
    }
    if (filled) fill(buffer, n, paths);

    std::vector<uint8_t> mask(buffer.size());
    // Adding 0.5 rounds the 0–255 coverage to the nearest level.
    for (size_t i = 0; i < buffer.size(); ++i) mask[i] = gfx::channel(buffer[i] * 255.0f + 0.5f);
    return mask;
}

std::vector<uint8_t> rasterize(Icon icon, uint32_t n, bool filled) {
    std::vector<Subpath> paths;
    // All path texts of the icon go into one list, so the fill winds over every subpath together.
    for (const std::string_view text : path_texts(icon)) parse_path(text, paths);
    return rasterize_subpaths(std::move(paths), n, filled);
}

void render(MaskCache& cache, Canvas& canvas, Icon icon, float x, float y, float size, uint32_t color, bool filled,
            float opacity) {
    // Size rounds to whole pixels; a size below 0.5 gives 0 and nothing is drawn.
    const uint32_t n = std::min(sat_cast<uint32_t>(size + 0.5f), max_pixel_size);
    if (n == 0 || size_t(icon) >= icon_count) return;
    const MaskKey key{icon, n, filled};
    auto found = cache.find(key);
    // Masks are cached per icon, pixel size and fill, so each one is rasterized once.
    if (found == cache.end()) found = cache.emplace(key, rasterize(icon, n, filled)).first;
    const float half = float(n) / 2.0f;
    // Places the n x n mask centred on (x, y).
    canvas.blend_mask(gfx::trunc_i32(x - half + 0.5f), gfx::trunc_i32(y - half + 0.5f), int32_t(n), int32_t(n),
                      found->second, opacity, color);
}

}  // namespace slx::icon

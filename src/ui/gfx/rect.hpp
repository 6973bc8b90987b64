#pragma once

#include <cstdint>

namespace slx {

// Window pixels; may be fractional and lie partly or wholly off the canvas.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Whole pixels: columns [x0, x1) of rows [y0, y1); empty when either range is.
struct PixelBox {
    int64_t x0 = 0;
    int64_t y0 = 0;
    int64_t x1 = 0;
    int64_t y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Rectangles hold their left and top edges, not their right and bottom ones.
inline bool contains(const Rect& r, float x, float y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Whether the two share some area; touching edges do not count.
inline bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace slx

#pragma once

namespace slx {

// Window pixels; may be fractional and lie partly or wholly off the canvas.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

}  // namespace slx

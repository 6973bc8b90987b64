#pragma once

// The drop shadow's per-pixel weights along one row.

#include <cstdint>

namespace slx::gfx {

// One row of the shadow: its value at every grid column (already
// interpolated between two grid rows), the grid step 2^k and what a value
// is multiplied by.
struct ShadowRow {
    const float* column = nullptr;
    int k = 0;
    float opacity = 1.0f;
    float alpha = 1.0f;  // the colour's alpha / 255
};

// The weights of pixels u0 <= u < u1 (counted from the shadow's first
// column) into out[u - u0]: the value between grid columns u >> k and
// (u >> k) + 1, times opacity and alpha where it is above 0.004, else 0.
void shadow_weights_scalar(const ShadowRow& row, int64_t u0, int64_t u1, float* out);

#ifdef __SSE2__
// The same, byte for byte; whole cells of a step-4 grid four at a time.
void shadow_weights_sse2(const ShadowRow& row, int64_t u0, int64_t u1, float* out);
#endif

}  // namespace slx::gfx

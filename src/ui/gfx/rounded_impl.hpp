#pragma once

// The distances of a row's pixel centres to a rounded rectangle: the inner
// loop of rounded fills and outlines.

#include <cstdint>

namespace slx::gfx {

// A rounded rectangle by its centre, half-size and corner radius.
struct RoundedShape {
    float cx = 0.0f;
    float cy = 0.0f;
    float hw = 0.0f;
    float hh = 0.0f;
    float m = 0.0f;
};

// out[i - begin] = rounded_distance(i + 0.5, py, ...) of the shape for
// begin <= i < end (0 <= begin, end < 2^31).
void rounded_distances_scalar(const RoundedShape& shape, float py, int64_t begin, int64_t end, float* out);

#ifdef __SSE2__
// The same, byte for byte, four pixels a step.
void rounded_distances_sse2(const RoundedShape& shape, float py, int64_t begin, int64_t end, float* out);
// The same eight pixels a step, for processors with AVX2 only.
void rounded_distances_avx2(const RoundedShape& shape, float py, int64_t begin, int64_t end, float* out);
#endif

}  // namespace slx::gfx

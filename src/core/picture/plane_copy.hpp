#pragma once

// Copies between strided picture planes and packed byte vectors.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/media_types.hpp"

namespace slx {

// `rows` rows of `row_bytes` bytes each, read `stride` bytes apart from `src`,
// packed back to back.
std::vector<uint8_t> pack_rows(const uint8_t* src, ptrdiff_t stride, size_t row_bytes, size_t rows);

// The frame's Y, Cb and Cr samples packed without row padding, in that order.
// Chroma planes of the 4:2:0 formats are ceil(width/2) x ceil(height/2).
std::vector<uint8_t> pack_planes(const VideoFrame& frame);

}  // namespace slx

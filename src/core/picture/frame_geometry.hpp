#pragma once

// The largest picture a decoder accepts, and checks that a frame's planes
// hold every sample its size and strides say, so that pixel loops can index
// them without further checks.

#include <cstddef>
#include <cstdint>

#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx {

// The most pixels a decoded picture may have (8192 x 4352); decoders refuse larger ones.
inline constexpr uint64_t max_picture_pixels = 35'651'584;

// Bytes one sample takes in plane 0 (4 for Rgba8, whose pixels are packed).
size_t bytes_per_sample(PixelFormat format);

// Each plane must hold at least (rows - 1) x stride + row bytes; Rgba8 rows
// are read with a pitch of at least width x 4. Also refuses formats and
// matrices outside their enumerations.
MediaResult<void> check_frame_geometry(const VideoFrame& frame);

// Bytes between rows of an Rgba8 frame's plane 0.
size_t rgba_pitch(const VideoFrame& frame);

}  // namespace slx

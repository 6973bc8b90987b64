#pragma once

// Copying a decoded picture from its GPU surface into a VideoFrame, cropped
// to the window of the SPS it was decoded with; PQ and HLG pictures in the
// BT.2020 matrix come out tone-mapped to RGBA.

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "hevc/decoder/picture.hpp"
#include "vaapi/context.hpp"
#include "vaapi/surfaces.hpp"

namespace slx::vaapi {

// `format` is the picture's own: its window, depth and video signal. The
// frame's pts is 0. Any failure is "reading a decoded picture back from the
// GPU failed".
MediaResult<VideoFrame> read_back(VaDecoderState& state, const SurfaceLease& lease, const hevc::OutputFormat& format);

}  // namespace slx::vaapi

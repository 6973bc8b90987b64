#pragma once

// Tone mapping of HDR pictures (BT.2020 primaries, PQ or HLG transfer) to
// 8-bit sRGB RGBA for an SDR display, in the layout of color::frame_to_rgba.

#include <array>
#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx::hdr {

// What every band of one call reads.
struct ToneMapContext {
    uint32_t band_rows = 16;
    uint32_t width = 0;
    const VideoFrame* frame = nullptr;
    // Linear light (1.0 = 203 cd/m2) for a non-linear value quantised to 1023 steps.
    const std::array<float, 1024>* linear = nullptr;
    // 8-bit sRGB encoding of linear i / 4095.
    const std::array<uint8_t, 4096>* srgb = nullptr;
    bool narrow_range = true;
    bool hlg = false;
};

// transfer is the stream's transfer characteristics code (ITU-T H.273): 18
// selects HLG, every other value PQ. The frame must be Yuv420p10 and out must
// hold width x height x 4 bytes; a frame whose planes are too small for its
// size is refused.
MediaResult<void> tone_map_to_rgba(const VideoFrame& frame, uint8_t transfer, std::span<uint8_t> out);

// Whether the screen gets a frame through the tone map: 10-bit PQ or HLG in
// the BT.2020 matrix.
bool wants_tone_map(const VideoFrame& frame);

// The transfer characteristics code tone_map_to_rgba takes for a curve.
uint8_t transfer_code(TransferCurve curve);

// The Rgba8 frame (one plane of width x height x 4 bytes, stride width x 4)
// standing for a frame that wants the tone map, with its size, pts, range and
// matrix: what a decoder that converts at output hands on. The samples are
// sRGB, so its transfer is Other.
MediaResult<VideoFrame> tone_map_frame(const VideoFrame& frame);

// Band i: rows band_rows x i onward, as many whole rows as band holds.
void tone_map_band(const ToneMapContext& context, size_t i, std::span<uint8_t> band);

}  // namespace slx::hdr

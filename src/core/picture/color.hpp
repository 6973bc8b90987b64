#pragma once

// Turns decoded frames into packed RGBA: four bytes per pixel (R, G, B, 255),
// rows of exactly width x 4 bytes.

#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx {

// Fixed-point YCbCr to RGB factors for one frame; scales are 16.16.
struct YuvCoefficients {
    int32_t bits = 8;
    int32_t y_offset = 0;
    int32_t y_scale = 0;
    int32_t cr_to_r = 0;
    int32_t cb_to_b = 0;
    int32_t cb_to_g = 0;
    int32_t cr_to_g = 0;

    // From the frame's format, matrix and range.
    static YuvCoefficients for_frame(const VideoFrame& frame);
    bool operator==(const YuvCoefficients&) const = default;
};

namespace color {

// Converts the whole frame into the first width x height x 4 bytes of out,
// in bands on the worker pool when the frame is large; 10-bit PQ and HLG
// frames go through the tone map (core/picture/hdr.hpp). A frame whose planes
// are too small for its size is refused. out must be large enough.
MediaResult<void> frame_to_rgba(const VideoFrame& frame, std::span<uint8_t> out);

// Converts rows first..end-1 into band, row first at its start. first must be
// even and end at most the height; band must be exactly the rows' bytes.
MediaResult<void> convert_rows(const VideoFrame& frame, std::span<uint8_t> band, uint32_t first, uint32_t end);

// The reference kernel for the 4:2:0 formats: converts columns first_column..
// width-1 of rows first..end-1, leaving the band's other columns alone. Same
// preconditions as convert_rows.
MediaResult<void> convert_rows_scalar(const VideoFrame& frame, const YuvCoefficients& k, std::span<uint8_t> band,
                                      uint32_t first, uint32_t end, uint32_t first_column);

}  // namespace color
}  // namespace slx

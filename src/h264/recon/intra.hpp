#pragma once

// Intra prediction of 4x4, 8x8, 16x16 and chroma blocks (clause 8.3), written
// straight into the picture plane.

#include <cstddef>
#include <cstdint>

#include "h264/error.hpp"

namespace slx::h264 {

// Which neighbour samples exist.
enum IntraNeighbours : uint8_t { Top = 1, Left = 2, TopLeft = 4 };

namespace intra {

// top: 8 samples (4 above, 4 above right); left: 4.
H264Result<void> predict_4x4(uint8_t* dst, size_t stride, int mode, const uint8_t* top, const uint8_t* left,
                             uint8_t top_left, uint8_t available);
// top: 16 samples (8 above, 8 above right); left: 8. Expects filtered references.
H264Result<void> predict_8x8(uint8_t* dst, size_t stride, int mode, const uint8_t* top, const uint8_t* left,
                             uint8_t top_left, uint8_t available);
// Filters the references of an 8x8 block in place; parts whose neighbour is missing stay.
void filter_8x8_references(uint8_t* top, uint8_t* left, uint8_t& top_left, uint8_t available);
H264Result<void> predict_16x16(uint8_t* dst, size_t stride, int mode, const uint8_t* top, const uint8_t* left,
                               uint8_t top_left, uint8_t available);
H264Result<void> predict_chroma(uint8_t* dst, size_t stride, int mode, const uint8_t* top, const uint8_t* left,
                                uint8_t top_left, uint8_t available);

}  // namespace intra
}  // namespace slx::h264

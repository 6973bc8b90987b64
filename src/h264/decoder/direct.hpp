#pragma once

// Direct prediction of B macroblocks: spatial and temporal.

#include <cstdint>

#include "h264/decoder/records.hpp"

namespace slx::h264::direct {

// Sets the motion of both lists for the 8x8 blocks of the current
// macroblock whose bits are set in `blocks`.
void predict_direct(SliceContext& ctx, uint8_t blocks);

}  // namespace slx::h264::direct

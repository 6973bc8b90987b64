#pragma once

// Direct prediction of B macroblocks: spatial and temporal.

#include <cstdint>

#include "h264/error.hpp"
#include "h264/records.hpp"

namespace slx::h264::direct {

// Sets the motion of both lists for the 8x8 blocks of the current
// macroblock whose bits are set in `blocks`: for all four it is stored in the
// motion field, for some left in the motion cache beside the macroblock's
// other partitions. True when that is the whole macroblock with one vector
// and reference per list.
H264Result<bool> predict_direct(SliceContext& ctx, uint8_t blocks);
// currPOC - POC0 or POC1 - POC0 clipped to -128..127, formed without overflow.
int poc_distance(int32_t a, int32_t b);

}  // namespace slx::h264::direct

#pragma once

// Picture order count of frames (clause 8.2.1).

#include <cstdint>

#include "h264/params/slice_header.hpp"
#include "h264/params/sps.hpp"

namespace slx::h264 {

// The previous picture's values that the next count depends on.
struct PocState {
    int32_t prev_pic_order_cnt_msb = 0;
    int32_t prev_pic_order_cnt_lsb = 0;
    int32_t prev_frame_num_offset = 0;
    uint32_t prev_frame_num = 0;
};

struct PocValues {
    int32_t top_field_order_cnt = 0;
    int32_t bottom_field_order_cnt = 0;
    int32_t frame_num_offset = 0;
    int32_t pic_order_cnt = 0;
};

namespace poc {

// Computed modulo 2^32, as the counts wrap.
PocValues compute(const PocState& state, const H264Sps& sps, const H264SliceHeader& header);

}  // namespace poc
}  // namespace slx::h264

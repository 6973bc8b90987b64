#pragma once

// Scaling lists as coded in an SPS or PPS.

#include <array>
#include <cstdint>

#include "core/error.hpp"
#include "hevc/bits.hpp"

namespace slx::hevc {

// Each list in coded (up-right diagonal) order; matrix 0..2 intra Y, Cb, Cr,
// 3..5 inter. The 32x32 lists keep the intra and the inter luma matrix.
struct HevcScalingLists {
    std::array<std::array<uint8_t, 16>, 6> lists_4x4{};
    std::array<std::array<uint8_t, 64>, 6> lists_8x8{};
    std::array<std::array<uint8_t, 64>, 6> lists_16x16{};
    std::array<std::array<uint8_t, 64>, 2> lists_32x32{};
    std::array<uint8_t, 6> dc_16x16{};
    std::array<uint8_t, 2> dc_32x32{};
};

namespace hevc_ps {

HevcScalingLists default_scaling_lists();
MediaResult<HevcScalingLists> parse_scaling_list_data(HevcBitReader& reader);

}  // namespace hevc_ps
}  // namespace slx::hevc

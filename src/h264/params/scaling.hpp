#pragma once

// Scaling matrices with the standard's fall-back rules, and the
// dequantisation tables derived from them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "h264/params/sps.hpp"

namespace slx::h264 {

// The six 8x8 matrices (list indices 6..11) then the six 4x4 ones (0..5),
// each in zig-zag order.
using ScalingMatrices = std::array<uint8_t, 480>;

// LevelScale8x8 for Intra Y and Inter Y, then LevelScale4x4 for the six 4x4
// matrices, each by qP % 6, in raster order.
struct LevelScaleTables {
    int32_t scale8x8[2][6][64];
    int32_t scale4x4[6][6][16];
};

namespace h264_scaling {

// Offset of list index i in ScalingMatrices.
size_t matrix_offset(size_t i);
ScalingMatrices resolve_lists(std::span<const ScalingListEntry> set, const std::optional<ScalingMatrices>& fallback);
ScalingMatrices build_matrices(const std::optional<std::vector<ScalingListEntry>>& sps_set,
                               const std::optional<std::vector<ScalingListEntry>>& pps_set);

}  // namespace h264_scaling

namespace h264_params {

LevelScaleTables build_level_scale(const ScalingMatrices& matrices);
bool scaling_lists_equal(std::span<const ScalingListEntry> a, std::span<const ScalingListEntry> b);

}  // namespace h264_params
}  // namespace slx::h264

#pragma once

// The fixed tables of HEVC decoding.

#include <array>
#include <cstdint>

namespace slx::hevc {

// Context variables of one slice segment.
inline constexpr int context_count = 167;

namespace tables {

struct ScanPos {
    uint8_t x;
    uint8_t y;
};

// initValue per initType and context position.
extern const std::array<std::array<uint8_t, context_count>, 3> init_values;
// The 32-point DCT, row k holding basis function k.
extern const std::array<std::array<int8_t, 32>, 32> trans_matrix;
// The default 8x8 scaling lists in coded order.
extern const std::array<uint8_t, 64> default_intra_8x8;
extern const std::array<uint8_t, 64> default_inter_8x8;
// sig_coeff_flag contexts of 4x4 blocks by (yC << 2) + xC.
extern const std::array<uint8_t, 16> ctx_idx_map;
// Scan orders by scanIdx: 0 up-right diagonal, 1 horizontal, 2 vertical.
extern const std::array<std::array<ScanPos, 4>, 3> scan_2x2;
inline constexpr std::array<std::array<ScanPos, 16>, 3> scan_4x4 = {{
    {{{0, 0},
      {0, 1},
      {1, 0},
      {0, 2},
      {1, 1},
      {2, 0},
      {0, 3},
      {1, 2},
      {2, 1},
      {3, 0},
      {1, 3},
      {2, 2},
      {3, 1},
      {2, 3},
      {3, 2},
      {3, 3}}},
    {{{0, 0},
      {1, 0},
      {2, 0},
      {3, 0},
      {0, 1},
      {1, 1},
      {2, 1},
      {3, 1},
      {0, 2},
      {1, 2},
      {2, 2},
      {3, 2},
      {0, 3},
      {1, 3},
      {2, 3},
      {3, 3}}},
    {{{0, 0},
      {0, 1},
      {0, 2},
      {0, 3},
      {1, 0},
      {1, 1},
      {1, 2},
      {1, 3},
      {2, 0},
      {2, 1},
      {2, 2},
      {2, 3},
      {3, 0},
      {3, 1},
      {3, 2},
      {3, 3}}},
}};
extern const std::array<std::array<ScanPos, 64>, 3> scan_8x8;

inline constexpr std::array<std::array<int8_t, 4>, 4> dst_matrix = {{
    {29, 55, 74, 84},
    {74, 74, 0, -74},
    {84, -29, -74, 55},
    {55, -84, 74, -29},
}};
inline constexpr std::array<uint8_t, 6> level_scale = {40, 45, 51, 57, 64, 72};

}  // namespace tables
}  // namespace slx::hevc

#pragma once

// The probability model of the binary arithmetic decoder, the same in H.264
// and HEVC: written once here, and laid out on the state byte
// (pStateIdx << 1) | valMps that both engines keep per context.

#include <array>
#include <cstddef>
#include <cstdint>

namespace slx::cabac {

// rangeTabLps by pStateIdx and qRangeIdx.
inline constexpr std::array<std::array<uint8_t, 4>, 64> range_tab_lps = {{
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
    {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
    {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
    {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
    {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
    {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
    {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
    {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
    {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
    {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2},
}};

// transIdxLps by pStateIdx. After an MPS the state rises by one up to 62;
// 63 stays where it is either way.
inline constexpr std::array<uint8_t, 64> trans_idx_lps = {
    0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
    18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
    31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63,
};

// rangeTabLps by ((range & 0xc0) << 1) + the state byte: qRangeIdx * 128 +
// state, an index of two operations on the range.
inline constexpr std::array<uint8_t, 512> lps_range_by_state = [] {
    std::array<uint8_t, 512> table{};
    for (size_t q = 0; q < 4; ++q)
        for (size_t state = 0; state < 128; ++state) table[q * 128 + state] = range_tab_lps[state >> 1][q];
    return table;
}();

// The next state byte after an MPS.
inline constexpr std::array<uint8_t, 128> mps_next = [] {
    std::array<uint8_t, 128> table{};
    for (unsigned state = 0; state < 128; ++state) {
        const unsigned p = state >> 1;
        table[state] = static_cast<uint8_t>(((p < 62 ? p + 1 : p) << 1) | (state & 1));
    }
    return table;
}();

// The next state byte after an LPS: valMps flips at pStateIdx 0.
inline constexpr std::array<uint8_t, 128> lps_next = [] {
    std::array<uint8_t, 128> table{};
    for (unsigned state = 0; state < 128; ++state) {
        const unsigned p = state >> 1;
        const unsigned mps = p == 0 ? (state & 1) ^ 1 : state & 1;
        table[state] = static_cast<uint8_t>((trans_idx_lps[p] << 1) | mps);
    }
    return table;
}();

}  // namespace slx::cabac

#pragma once

// Value tables of ITU-T H.264 shared by several stages.

#include <cstdint>

namespace slx::h264::tables {

// Scan index to raster position, frame macroblocks (Tables 8-12, 8-13).
extern const uint8_t zigzag_4x4[16];
extern const uint8_t zigzag_8x8[64];
// Default scaling lists in zig-zag order (Tables 7-3, 7-4).
extern const uint8_t default_4x4_intra[16];
extern const uint8_t default_4x4_inter[16];
extern const uint8_t default_8x8_intra[64];
extern const uint8_t default_8x8_inter[64];
// normAdjust values by qP % 6 (clause 8.5.9).
extern const uint8_t norm_adjust_4x4[6][3];
extern const uint8_t norm_adjust_8x8[6][6];
// alpha' and beta' by indexA and indexB (Table 8-16); tC0 by bS 1..3 and indexA (Table 8-17).
extern const uint8_t alpha_table[52];
extern const uint8_t beta_table[52];
extern const uint8_t tc0_table[3][52];

// QP'c of the chroma quantiser index qPI 0..51 (Table 8-15).
int chroma_qp(int qpi);

}  // namespace slx::h264::tables

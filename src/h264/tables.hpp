#pragma once

// Value tables of ITU-T H.264 shared by several stages.

#include <cstdint>

namespace slx::h264::tables {

// Scan index to raster position, frame macroblocks (Tables 8-12, 8-13).
extern const uint8_t kZigzag4x4[16];
extern const uint8_t kZigzag8x8[64];
// Default scaling lists in zig-zag order (Tables 7-3, 7-4).
extern const uint8_t kDefault4x4Intra[16];
extern const uint8_t kDefault4x4Inter[16];
extern const uint8_t kDefault8x8Intra[64];
extern const uint8_t kDefault8x8Inter[64];
// normAdjust values by qP % 6 (clause 8.5.9).
extern const uint8_t kNormAdjust4x4[6][3];
extern const uint8_t kNormAdjust8x8[6][6];
// alpha' and beta' by indexA and indexB (Table 8-16); tC0 by bS 1..3 and indexA (Table 8-17).
extern const uint8_t kAlpha[52];
extern const uint8_t kBeta[52];
extern const uint8_t kTc0[3][52];

// QP'c of the chroma quantiser index qPI 0..51 (Table 8-15).
int chroma_qp(int qpi);

}  // namespace slx::h264::tables

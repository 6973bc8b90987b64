#pragma once

// The Intra_16x16 luma DC transform (clause 8.5.10). The other inverse
// transforms and the residual adds are entries of the kernel table.

#include <cstdint>
#include <span>

namespace slx::h264::transform {

// The Intra_16x16 luma DC: inverse Hadamard, then scaling with qP and
// LevelScale4x4(qP % 6, 0, 0), saturated to 16 bits. Raster order in and out.
void hadamard_luma_dc(std::span<int32_t, 16> block, int qp, int32_t scale);

}  // namespace slx::h264::transform

#pragma once

// Coefficient levels of one transform block.

#include <cstdint>

#include "core/error.hpp"
#include "hevc/decoder/ctu.hpp"

namespace slx::hevc {

// The extent of the nonzero levels and whether the block skips the transform.
struct ResidualInfo {
    uint32_t max_x = 0;
    uint32_t max_y = 0;
    bool transform_skip_flag = false;
};

namespace hevc_residual {

// How a level becomes a scaled transform coefficient:
// (level * m + round) >> shift clipped to 16 bits, m being multiplier times
// the scaling list's factor at the coefficient's place, or multiplier alone
// without a list. The default keeps levels as they are.
struct LevelScale {
    const uint8_t* factors = nullptr;
    int64_t multiplier = 1;
    int64_t round = 0;
    unsigned shift = 0;
};

// The scaling of a block of the coding unit at its QpY; the caller keeps the
// default for a block that bypasses transform and quantisation.
LevelScale level_scale(const CtuContext& ctx, int c_idx, unsigned log2_size);

// Decodes residual_coding into ctx.coefficients (row-major, the block's
// width as stride), which must be zero on entry, each level scaled as it is
// written.
MediaResult<ResidualInfo> residual_coding(CtuContext& ctx, unsigned log2_size, int c_idx, unsigned scan_idx,
                                          const LevelScale& scale);

}  // namespace hevc_residual

namespace hevc_transform {

// Inverse-transforms the scaled ctx.coefficients and adds the residual to
// the block at (x, y) of the component's plane, then sets the coefficients
// back to zero for the next block.
void reconstruct_residual(CtuContext& ctx, int c_idx, uint32_t x, uint32_t y, unsigned log2_size,
                          const ResidualInfo& info);

}  // namespace hevc_transform

namespace hevc_intra {

// Predicts the block at (x, y) of the component's plane (chroma positions in
// chroma samples) in the given mode and writes it into the plane.
void predict(CtuContext& ctx, int c_idx, uint32_t x, uint32_t y, unsigned log2_size, unsigned mode);

}  // namespace hevc_intra
}  // namespace slx::hevc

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

// Decodes residual_coding into ctx.coefficients (row-major, the block's
// width as stride), which must be zero on entry.
MediaResult<ResidualInfo> residual_coding(CtuContext& ctx, unsigned log2_size, int c_idx, unsigned scan_idx);

}  // namespace hevc_residual

namespace hevc_transform {

// Scales and inverse-transforms ctx.coefficients and adds the residual to the
// block at (x, y) of the component's plane, then sets the coefficients back
// to zero for the next block.
void reconstruct_residual(CtuContext& ctx, int c_idx, uint32_t x, uint32_t y, unsigned log2_size,
                          const ResidualInfo& info);

}  // namespace hevc_transform

namespace hevc_intra {

// Predicts the block at (x, y) of the component's plane (chroma positions in
// chroma samples) in the given mode and writes it into the plane.
void predict(CtuContext& ctx, int c_idx, uint32_t x, uint32_t y, unsigned log2_size, unsigned mode);

}  // namespace hevc_intra
}  // namespace slx::hevc

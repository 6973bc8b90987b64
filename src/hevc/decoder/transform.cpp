#include <algorithm>

#include "hevc/decoder/kernels.hpp"
#include "hevc/decoder/residual.hpp"

namespace slx::hevc::hevc_transform {

void reconstruct_residual(CtuContext& ctx, int c_idx, uint32_t x, uint32_t y, unsigned log2_size,
                          const ResidualInfo& info) {
    const HevcKernels& kernels = hevc_kernels();
    const uint32_t size = 1u << log2_size;
    HevcPlane& plane = ctx.picture->plane(c_idx);
    uint16_t* samples = plane.row(y) + x;
    int32_t residual[32 * 32];
    const int32_t* source = residual;
    if (ctx.cu_transquant_bypass) {
        source = ctx.coefficients.data();
    } else {
        const int32_t* d = ctx.coefficients.data();
        if (info.transform_skip_flag) {
            const unsigned shift = 20 - ctx.bit_depth;
            const int64_t round = int64_t{1} << (shift - 1);
            for (uint32_t i = 0; i < size * size; ++i)
                residual[i] = static_cast<int32_t>(((int64_t{d[i]} << (log2_size + 5)) + round) >> shift);
        } else if (log2_size == 2 && c_idx == 0 && ctx.intra) {
            kernels.inverse_dst_4x4(d, residual, ctx.bit_depth);
        } else if (info.max_x == 0 && info.max_y == 0) {
            // A lone DC coefficient: both passes multiply it by 64, so the
            // residual is one value.
            const int64_t middle = std::clamp<int64_t>((int64_t{d[0]} * 64 + 64) >> 7, -32768, 32767);
            const unsigned shift = 20 - ctx.bit_depth;
            const int64_t value = (middle * 64 + (int64_t{1} << (shift - 1))) >> shift;
            kernels.add_residual_dc(samples, plane.stride, static_cast<int32_t>(value), size, ctx.bit_depth);
            ctx.coefficients[0] = 0;
            return;
        } else {
            kernels.inverse_dct[log2_size - 2](d, residual, info.max_x, info.max_y, ctx.bit_depth);
        }
    }
    kernels.add_residual(samples, plane.stride, source, size, ctx.bit_depth);
    // Every coefficient written lies up to the last row that holds one, so
    // clearing those rows spares the next block zeroing all of its own; whole
    // rows make it one fill.
    std::fill_n(ctx.coefficients.data(), (info.max_y + 1) * size, 0);
}

}  // namespace slx::hevc::hevc_transform

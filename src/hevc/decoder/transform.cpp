#include <algorithm>

#include "hevc/decoder/kernels.hpp"
#include "hevc/decoder/residual.hpp"
#include "hevc/tables.hpp"

namespace slx::hevc::hevc_transform {
namespace {

// QpC of H.265 Table 8-10 for 4:2:0.
int chroma_qp(int qpi) {
    static constexpr int table[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
    if (qpi < 30) return qpi;
    if (qpi > 43) return qpi - 6;
    return table[qpi - 30];
}

int quantizer(const CtuContext& ctx, int c_idx) {
    const int qp_bd_offset = 6 * (static_cast<int>(ctx.bit_depth) - 8);
    if (c_idx == 0) return ctx.qp_y + qp_bd_offset;
    const int offset = c_idx == 1 ? ctx.pps->pps_cb_qp_offset + ctx.header->slice_cb_qp_offset
                                  : ctx.pps->pps_cr_qp_offset + ctx.header->slice_cr_qp_offset;
    const int qpi = std::clamp(ctx.qp_y + offset, -qp_bd_offset, 57);
    return chroma_qp(qpi) + qp_bd_offset;
}

void scale(CtuContext& ctx, int c_idx, unsigned log2_size, const ResidualInfo& info) {
    const uint32_t size = 1u << log2_size;
    const int qp = quantizer(ctx, c_idx);
    const int64_t scale = int64_t{tables::level_scale[qp % 6]} << (qp / 6);
    const unsigned bd_shift = ctx.bit_depth + log2_size - 5;
    const int64_t round = int64_t{1} << (bd_shift - 1);
    const uint8_t* factors = nullptr;
    if (ctx.scaling) {
        const unsigned matrix_id =
            log2_size == 5 ? (ctx.intra ? 0 : 1) : static_cast<unsigned>(c_idx) + (ctx.intra ? 0 : 3);
        factors = ctx.scaling->factors(log2_size, matrix_id);
    }
    // Without a scaling list every factor is 16. The extent is read once:
    // the stores to the levels could otherwise change it.
    const uint32_t max_x = info.max_x, max_y = info.max_y;
    auto scale_levels = [&](auto factor_at) {
        for (uint32_t y = 0; y <= max_y; ++y) {
            int32_t* row = ctx.coefficients.data() + y * size;
            for (uint32_t x = 0; x <= max_x; ++x) {
                if (row[x] == 0) continue;
                row[x] = static_cast<int32_t>(
                    std::clamp<int64_t>((row[x] * factor_at(y * size + x) + round) >> bd_shift, -32768, 32767));
            }
        }
    };
    if (factors) scale_levels([&](uint32_t i) { return int64_t{factors[i]} * scale; });
    else scale_levels([flat = 16 * scale](uint32_t) { return flat; });
}

}  // namespace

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
        scale(ctx, c_idx, log2_size, info);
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
    // Every coefficient written lies up to the last position, so clearing
    // that corner spares the next block zeroing all of its own.
    for (uint32_t row = 0; row <= info.max_y; ++row)
        std::fill_n(ctx.coefficients.data() + row * size, info.max_x + 1, 0);
}

}  // namespace slx::hevc::hevc_transform

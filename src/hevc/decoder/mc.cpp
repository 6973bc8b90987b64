// Motion compensation: the reference samples at a block's vectors, combined
// with default or explicit weights (H.265 8.5.3.3).

#include <algorithm>

#include "hevc/decoder/inter.hpp"
#include "hevc/decoder/kernels.hpp"

namespace slx::hevc::hevc_inter {
namespace {

constexpr unsigned max_footprint = 64 + 7;

// The block's samples with the filter's footprint around them: straight from
// the plane when the footprint lies inside it, else a copy with every
// coordinate clamped into the plane, so that vectors pointing outside the
// picture repeat its edge samples.
const uint16_t* footprint(const HevcPlane& plane, int64_t x, int64_t y, unsigned width, unsigned height, int before,
                          int after, uint16_t* buffer, ptrdiff_t& stride) {
    const int64_t x0 = x - before;
    const int64_t y0 = y - before;
    const auto plane_w = static_cast<int64_t>(plane.width);
    const auto plane_h = static_cast<int64_t>(plane.height);
    if (x0 >= 0 && y0 >= 0 && x + width + after <= plane_w && y + height + after <= plane_h) {
        stride = static_cast<ptrdiff_t>(plane.stride);
        return plane.row(static_cast<size_t>(y)) + x;
    }
    const unsigned span_w = width + static_cast<unsigned>(before + after);
    const unsigned span_h = height + static_cast<unsigned>(before + after);
    // Columns [0, inside) repeat the first sample, [inside, past) lie in the
    // plane, [past, span_w) repeat the last.
    const auto inside = static_cast<unsigned>(std::clamp<int64_t>(-x0, 0, span_w));
    const auto past = static_cast<unsigned>(std::clamp<int64_t>(plane_w - x0, inside, span_w));
    for (unsigned r = 0; r < span_h; ++r) {
        const uint16_t* row = plane.row(static_cast<size_t>(std::clamp<int64_t>(y0 + r, 0, plane_h - 1)));
        uint16_t* out = buffer + size_t{r} * span_w;
        std::fill(out, out + inside, row[0]);
        if (inside < past) std::copy(row + (x0 + inside), row + (x0 + past), out + inside);
        std::fill(out + past, out + span_w, row[plane_w - 1]);
    }
    stride = static_cast<ptrdiff_t>(span_w);
    return buffer + before * static_cast<ptrdiff_t>(span_w) + before;
}

// The explicit weights of list l for component c, when the slice uses them.
std::optional<PredWeight> explicit_weight(const CtuContext& ctx, const HevcMotion& motion, int l, int c) {
    const HevcSliceHeader& header = *ctx.header;
    const bool weighted =
        header.slice_type == SliceType::B ? ctx.pps->weighted_bipred_flag : ctx.pps->weighted_pred_flag;
    if (!weighted || !header.pred_weights) return std::nullopt;
    const HevcPredWeights& weights = *header.pred_weights;
    for (int list = 0; list < 2; ++list) {
        const auto& entries = list ? weights.l1 : weights.l0;
        if (motion.ref_idx[list] >= 0 && static_cast<size_t>(motion.ref_idx[list]) >= entries.size())
            return std::nullopt;
    }
    const HevcWeightEntry& entry = (l ? weights.l1 : weights.l0)[static_cast<size_t>(motion.ref_idx[l])];
    const unsigned scale = ctx.bit_depth - 8;
    if (c == 0) return PredWeight{weights.luma_log2_weight_denom, entry.luma_weight, entry.luma_offset * (1 << scale)};
    return PredWeight{weights.chroma_log2_weight_denom, entry.chroma_weight[c - 1],
                      entry.chroma_offset[c - 1] * (1 << scale)};
}

}  // namespace

void write_prediction(HevcPlane& plane, uint32_t x, uint32_t y, uint32_t width, uint32_t height, const int32_t* samples,
                      unsigned bit_depth, const std::optional<PredWeight>& weight) {
    uint16_t* out = plane.row(y) + x;
    const auto stride = static_cast<ptrdiff_t>(plane.stride);
    if (!weight) return hevc_kernels().put_uni(out, stride, samples, width, height, bit_depth);
    hevc_kernels().put_weighted_uni(out, stride, samples, width, height, bit_depth, weight->log2_denom + 14 - bit_depth,
                                    weight->weight, weight->offset);
}

MediaResult<void> predict_samples(CtuContext& ctx, const PredictionBlock& pb, const HevcMotion& motion) {
    if (motion.ref_idx[0] < 0 && motion.ref_idx[1] < 0) return fail_invalid("a prediction block with no reference");
    const HevcKernels& kernels = hevc_kernels();
    uint16_t buffer[max_footprint * max_footprint];
    for (int c = 0; c < 3; ++c) {
        const unsigned shift = c ? 1 : 0;
        const auto x = static_cast<uint32_t>(pb.x) >> shift;
        const auto y = static_cast<uint32_t>(pb.y) >> shift;
        const auto width = static_cast<unsigned>(pb.width) >> shift;
        const auto height = static_cast<unsigned>(pb.height) >> shift;
        for (int l = 0; l < 2; ++l) {
            if (motion.ref_idx[l] < 0) continue;
            const HevcPicture& ref =
                *ctx.refs.list[static_cast<size_t>(l)][static_cast<size_t>(motion.ref_idx[l])].picture;
            const HevcMv mv = motion.mv[l];
            // Luma vectors in quarter samples; the same vector in eighths of chroma samples.
            const unsigned frac_bits = c ? 3 : 2;
            const int64_t x_int = int64_t{x} + (mv.x >> frac_bits);
            const int64_t y_int = int64_t{y} + (mv.y >> frac_bits);
            const unsigned x_frac = static_cast<unsigned>(mv.x) & ((1u << frac_bits) - 1);
            const unsigned y_frac = static_cast<unsigned>(mv.y) & ((1u << frac_bits) - 1);
            ptrdiff_t stride = 0;
            int32_t* out = ctx.prediction[static_cast<size_t>(l)].data();
            if (c == 0) {
                const uint16_t* src = footprint(ref.luma, x_int, y_int, width, height, 3, 4, buffer, stride);
                kernels.interpolate_luma(out, src, stride, width, height, x_frac, y_frac, ctx.bit_depth);
            } else {
                const uint16_t* src = footprint(ref.plane(c), x_int, y_int, width, height, 1, 2, buffer, stride);
                kernels.interpolate_chroma(out, src, stride, width, height, x_frac, y_frac, ctx.bit_depth);
            }
        }
        HevcPlane& plane = ctx.picture->plane(c);
        if (motion.ref_idx[0] < 0 || motion.ref_idx[1] < 0) {
            const int l = motion.ref_idx[0] >= 0 ? 0 : 1;
            write_prediction(plane, x, y, width, height, ctx.prediction[static_cast<size_t>(l)].data(), ctx.bit_depth,
                             explicit_weight(ctx, motion, l, c));
            continue;
        }
        uint16_t* out = plane.row(y) + x;
        const auto stride = static_cast<ptrdiff_t>(plane.stride);
        const std::optional<PredWeight> w0 = explicit_weight(ctx, motion, 0, c);
        const std::optional<PredWeight> w1 = explicit_weight(ctx, motion, 1, c);
        if (!w0 || !w1) {
            kernels.put_bi(out, stride, ctx.prediction[0].data(), ctx.prediction[1].data(), width, height,
                           ctx.bit_depth);
        } else {
            kernels.put_weighted_bi(out, stride, ctx.prediction[0].data(), ctx.prediction[1].data(), width, height,
                                    ctx.bit_depth, w0->log2_denom + 14 - ctx.bit_depth, w0->weight, w1->weight,
                                    w0->offset, w1->offset);
        }
    }
    return {};
}

}  // namespace slx::hevc::hevc_inter

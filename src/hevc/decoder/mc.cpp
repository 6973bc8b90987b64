// Motion compensation: the reference samples at a block's vectors, combined
// with default or explicit weights (H.265 8.5.3.3).

#include <algorithm>
#include <cstring>

#include "hevc/decoder/inter.hpp"
#include "hevc/decoder/kernels.hpp"

namespace slx::hevc::hevc_inter {
namespace {

constexpr unsigned max_footprint = 64 + 7;

// How far the filter reads before and after a block along one axis: not at
// all where the vector's fraction along it is 0.
struct Reach {
    int before = 0;
    int after = 0;
};

Reach reach(unsigned frac, int taps) { return frac ? Reach{taps / 2 - 1, taps / 2} : Reach{}; }

// A copy of the footprint of a block that leaves the plane, every
// coordinate clamped into the plane, so that vectors pointing outside the
// picture repeat its edge samples; gives the block's place in the copy.
[[gnu::noinline]] const uint16_t* emulate_edges(const HevcPlane& plane, int64_t x0, int64_t y0, unsigned span_w,
                                                unsigned span_h, uint16_t* buffer) {
    const auto plane_w = static_cast<int64_t>(plane.width);
    const auto plane_h = static_cast<int64_t>(plane.height);
    // Columns [0, inside) repeat the first sample, [inside, past) lie in the
    // plane, [past, span_w) repeat the last.
    const auto inside = static_cast<unsigned>(std::clamp<int64_t>(-x0, 0, span_w));
    const auto past = static_cast<unsigned>(std::clamp<int64_t>(plane_w - x0, inside, span_w));
    // Rows [0, top) repeat the plane's first row and [bottom, span_h) its
    // last, so each of those is composed once and copied.
    const auto top = static_cast<unsigned>(std::clamp<int64_t>(-y0, 0, span_h - 1));
    const auto bottom = static_cast<unsigned>(std::clamp<int64_t>(plane_h - y0, top + 1, span_h));
    const size_t row_bytes = size_t{span_w} * sizeof(uint16_t);
    for (unsigned r = top; r < bottom; ++r) {
        const uint16_t* row = plane.row(static_cast<size_t>(std::clamp<int64_t>(y0 + r, 0, plane_h - 1)));
        uint16_t* out = buffer + size_t{r} * span_w;
        std::fill(out, out + inside, row[0]);
        if (inside < past) std::memcpy(out + inside, row + (x0 + inside), (past - inside) * sizeof(uint16_t));
        std::fill(out + past, out + span_w, row[plane_w - 1]);
    }
    for (unsigned r = 0; r < top; ++r)
        std::memcpy(buffer + size_t{r} * span_w, buffer + size_t{top} * span_w, row_bytes);
    for (unsigned r = bottom; r < span_h; ++r)
        std::memcpy(buffer + size_t{r} * span_w, buffer + size_t{bottom - 1} * span_w, row_bytes);
    return buffer;
}

// The block's samples with the filter's footprint around them: straight from
// the plane when the footprint lies inside it, else from a copy.
inline const uint16_t* footprint(const HevcPlane& plane, int64_t x, int64_t y, unsigned width, unsigned height,
                                 Reach rx, Reach ry, uint16_t* buffer, ptrdiff_t& stride) {
    const int64_t x0 = x - rx.before;
    const int64_t y0 = y - ry.before;
    if (x0 >= 0 && y0 >= 0 && x + width + rx.after <= static_cast<int64_t>(plane.width) &&
        y + height + ry.after <= static_cast<int64_t>(plane.height)) {
        stride = static_cast<ptrdiff_t>(plane.stride);
        return plane.row(static_cast<size_t>(y)) + x;
    }
    const unsigned span_w = width + static_cast<unsigned>(rx.before + rx.after);
    const unsigned span_h = height + static_cast<unsigned>(ry.before + ry.after);
    stride = static_cast<ptrdiff_t>(span_w);
    return emulate_edges(plane, x0, y0, span_w, span_h, buffer) + ry.before * stride + rx.before;
}

template <unsigned Width>
void copy_rows(uint16_t* out, ptrdiff_t stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
               unsigned height) {
    const size_t bytes = (Width ? Width : width) * sizeof(uint16_t);
    for (unsigned row = 0; row < height; ++row, out += stride, src += src_stride) std::memcpy(out, src, bytes);
}

// Copies a block of samples; the widths prediction blocks mostly have with
// a copy of fixed size per row, which needs no call.
void copy_block(uint16_t* out, ptrdiff_t stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                unsigned height) {
    switch (width) {
        case 4: return copy_rows<4>(out, stride, src, src_stride, width, height);
        case 8: return copy_rows<8>(out, stride, src, src_stride, width, height);
        case 16: return copy_rows<16>(out, stride, src, src_stride, width, height);
        case 32: return copy_rows<32>(out, stride, src, src_stride, width, height);
        case 64: return copy_rows<64>(out, stride, src, src_stride, width, height);
        default: return copy_rows<0>(out, stride, src, src_stride, width, height);
    }
}

// The explicit weights of a block per list and component, when its slice
// uses them.
struct BlockWeights {
    bool used = false;
    PredWeight of[2][3];

    std::optional<PredWeight> get(int l, int c) const {
        return used ? std::optional<PredWeight>(of[l][c]) : std::nullopt;
    }
};

BlockWeights explicit_weights(const CtuContext& ctx, const HevcMotion& motion) {
    const HevcSliceHeader& header = *ctx.header;
    const bool weighted =
        header.slice_type == SliceType::B ? ctx.pps->weighted_bipred_flag : ctx.pps->weighted_pred_flag;
    if (!weighted || !header.pred_weights) return {};
    const HevcPredWeights& weights = *header.pred_weights;
    BlockWeights block;
    const unsigned scale = ctx.bit_depth - 8;
    for (int l = 0; l < 2; ++l) {
        if (motion.ref_idx[l] < 0) continue;
        const auto& entries = l ? weights.l1 : weights.l0;
        const auto ref_idx = static_cast<size_t>(motion.ref_idx[l]);
        if (ref_idx >= entries.size()) return {};
        const HevcWeightEntry& entry = entries[ref_idx];
        block.of[l][0] = {weights.luma_log2_weight_denom, entry.luma_weight, entry.luma_offset * (1 << scale)};
        for (int c = 1; c < 3; ++c)
            block.of[l][c] = {weights.chroma_log2_weight_denom, entry.chroma_weight[c - 1],
                              entry.chroma_offset[c - 1] * (1 << scale)};
    }
    block.used = true;
    return block;
}

}  // namespace

void write_prediction(HevcPlane& plane, uint32_t x, uint32_t y, uint32_t width, uint32_t height, const int16_t* samples,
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
    const BlockWeights weights = explicit_weights(ctx, motion);
    const bool bi = motion.ref_idx[0] >= 0 && motion.ref_idx[1] >= 0;
    uint16_t buffers[2][max_footprint * max_footprint];
    for (int c = 0; c < 3; ++c) {
        const unsigned shift = c ? 1 : 0;
        const auto x = static_cast<uint32_t>(pb.x) >> shift;
        const auto y = static_cast<uint32_t>(pb.y) >> shift;
        const auto width = static_cast<unsigned>(pb.width) >> shift;
        const auto height = static_cast<unsigned>(pb.height) >> shift;
        const uint16_t* src[2] = {};
        ptrdiff_t src_stride[2] = {};
        unsigned x_frac[2] = {}, y_frac[2] = {};
        bool whole = !weights.used;
        for (int l = 0; l < 2; ++l) {
            if (motion.ref_idx[l] < 0) continue;
            const HevcPicture& ref =
                *ctx.refs.list[static_cast<size_t>(l)][static_cast<size_t>(motion.ref_idx[l])].picture;
            const HevcMv mv = motion.mv[l];
            // Luma vectors in quarter samples; the same vector in eighths of chroma samples.
            const unsigned frac_bits = c ? 3 : 2;
            const int taps = c ? 4 : 8;
            const int64_t x_int = int64_t{x} + (mv.x >> frac_bits);
            const int64_t y_int = int64_t{y} + (mv.y >> frac_bits);
            x_frac[l] = static_cast<unsigned>(mv.x) & ((1u << frac_bits) - 1);
            y_frac[l] = static_cast<unsigned>(mv.y) & ((1u << frac_bits) - 1);
            whole = whole && !x_frac[l] && !y_frac[l];
            src[l] = footprint(ref.plane(c), x_int, y_int, width, height, reach(x_frac[l], taps),
                               reach(y_frac[l], taps), buffers[l], src_stride[l]);
        }
        HevcPlane& plane = ctx.picture->plane(c);
        uint16_t* out = plane.row(y) + x;
        const auto stride = static_cast<ptrdiff_t>(plane.stride);
        // At whole samples without weights, rounding the intermediate samples
        // gives back the reference's: one list copies them, two average them.
        if (whole && bi) {
            kernels.average(out, stride, src[0], src_stride[0], src[1], src_stride[1], width, height);
            continue;
        }
        if (whole) {
            const int l = motion.ref_idx[0] >= 0 ? 0 : 1;
            copy_block(out, stride, src[l], src_stride[l], width, height);
            continue;
        }
        for (int l = 0; l < 2; ++l) {
            if (!src[l]) continue;
            int16_t* samples = ctx.prediction[static_cast<size_t>(l)].data();
            if (c == 0)
                kernels.interpolate_luma(samples, src[l], src_stride[l], width, height, x_frac[l], y_frac[l],
                                         ctx.bit_depth);
            else
                kernels.interpolate_chroma(samples, src[l], src_stride[l], width, height, x_frac[l], y_frac[l],
                                           ctx.bit_depth);
        }
        if (!bi) {
            const int l = motion.ref_idx[0] >= 0 ? 0 : 1;
            write_prediction(plane, x, y, width, height, ctx.prediction[static_cast<size_t>(l)].data(), ctx.bit_depth,
                             weights.get(l, c));
            continue;
        }
        if (!weights.used) {
            kernels.put_bi(out, stride, ctx.prediction[0].data(), ctx.prediction[1].data(), width, height,
                           ctx.bit_depth);
        } else {
            const PredWeight& w0 = weights.of[0][c];
            const PredWeight& w1 = weights.of[1][c];
            kernels.put_weighted_bi(out, stride, ctx.prediction[0].data(), ctx.prediction[1].data(), width, height,
                                    ctx.bit_depth, w0.log2_denom + 14 - ctx.bit_depth, w0.weight, w1.weight, w0.offset,
                                    w1.offset);
        }
    }
    return {};
}

}  // namespace slx::hevc::hevc_inter

/*
 * Decodes CABAC slice data macroblock by macroblock: decode_cabac_slice_data initialises the
 * arithmetic decoder for the slice type and cabac_init_idc, then reads each macroblock's skip flag
 * and mb_type and sends it to skip prediction, the inter path or the intra path. The two reader
 * classes adapt the CABAC syntax decoders to the residual and inter-prediction interfaces, so
 * residual::decode and inter_mb::decode_inter_pred set the order of the reads. Each coded
 * macroblock path ends by storing the macroblock's QP and flushing its coefficients.
 */
#include <algorithm>

#include "h264/cabac/cabac.hpp"
#include "h264/residual_store.hpp"
#include "h264/slice/inter_mb.hpp"
#include "h264/slice/slice_job.hpp"
#include "h264/try_read.hpp"

namespace slx::h264 {

namespace {

class CabacResidualReader final : public residual::ResidualReader {
public:
    CabacResidualReader(const SliceContext& ctx, CabacDecoder& d) : ctx_(ctx), d_(d) {}
    H264Result<void> block(int category, int index, int max_num_coeff, residual::BlockLevels& levels) override {
        TRY_READ(count, cabac_syntax::decode_residual_block(d_, ctx_, category, index, max_num_coeff, levels.index,
                                                            levels.level));
        levels.count = count;
        return {};
    }
    H264Result<int> block_4x4(int category, int index, int max_num_coeff, const residual::Scaling4x4& scaling,
                              int32_t* dst) override {
        return cabac_syntax::decode_residual_4x4(d_, ctx_, category, index, max_num_coeff, scaling, dst);
    }
    // Category 5 is read as one block of up to 64 coefficients.
    H264Result<void> block_8x8(int q, residual::BlockLevels& levels) override {
        TRY(block(5, 0, 64, levels));
        // The 8x8 block's count stands for each of its 4x4 blocks.
        MbInfo& mb = (*ctx_.mb_info)[ctx_.mb_address];
        // Each of quadrant q's four 4x4 entries gets the 8x8 count, so a later lookup of any of
        // those 4x4 blocks finds it.
        for (int i = 0; i < 4; ++i) mb.total_coeff[residual::quadrant_block(q, i)] = static_cast<uint8_t>(levels.count);
        return {};
    }

private:
    const SliceContext& ctx_;
    CabacDecoder& d_;
};

H264Result<void> read_qp_delta(SliceContext& ctx, CabacDecoder& d) {
    TRY_READ(delta, cabac_syntax::decode_mb_qp_delta(d, ctx));
    return slice::apply_qp_delta(ctx, delta);
}

// The CABAC forms of the prediction syntax elements.
class CabacInterReader final : public inter_mb::InterSyntaxReader {
public:
    CabacInterReader(CabacDecoder& d, const SliceContext& ctx) : d_(d), ctx_(ctx) {}
    H264Result<uint32_t> sub_mb_type() override {
        return static_cast<uint32_t>(cabac_syntax::decode_sub_mb_type(d_, ctx_));
    }
    H264Result<int> ref_idx(int list, int x8, int y8, uint32_t) override {
        return cabac_syntax::decode_ref_idx(d_, ctx_, list, x8, y8);
    }
    H264Result<int32_t> mvd(int list, int x4, int y4, int component) override {
        return cabac_syntax::decode_mvd(d_, ctx_, list, x4, y4, component);
    }

private:
    CabacDecoder& d_;
    const SliceContext& ctx_;
};

}  // namespace

namespace mb {

H264Result<void> decode_cabac_residual(SliceContext& ctx, CabacDecoder& d, bool intra, uint8_t cbp, bool transform_8x8,
                                       bool intra_16x16) {
    CabacResidualReader reader(ctx, d);
    return residual::decode(ctx, reader, intra, cbp, transform_8x8, intra_16x16);
}

H264Result<void> decode_cabac_inter(SliceContext& ctx, CabacDecoder& d, uint32_t mb_type) {
    MbInfo& mb = ctx.current();
    CabacInterReader reader(d, ctx);
    // Cleared before prediction, so any mvd entries the prediction does not write read as zero
    // wherever they are consulted later.
    std::fill_n(&mb.mvd_l0[0][0], sizeof mb.mvd_l0, uint8_t{0});
    std::fill_n(&mb.mvd_l1[0][0], sizeof mb.mvd_l1, uint8_t{0});
    TRY_READ(allows_8x8, inter_mb::decode_inter_pred(ctx, reader, mb_type));
    mb.flags |= MbMvd;
    const auto cbp = static_cast<uint8_t>(cabac_syntax::decode_coded_block_pattern(d, ctx));
    mb.cbp = cbp;
    bool transform_8x8 = false;
    // The transform size flag is read only when a luma 8x8 block has coefficients (a bit in cbp's
    // low 4), the PPS enables 8x8 transforms and the partitioning allows it; otherwise the 4x4
    // transform stands.
    if ((cbp & 15) && ctx.pps->transform_8x8_mode_flag && allows_8x8) {
        transform_8x8 = cabac_syntax::decode_transform_size_8x8_flag(d, ctx);
        if (transform_8x8) mb.flags |= MbTransform8x8;
    }
    // With cbp 0 no mb_qp_delta is read, and the flag is cleared for the next macroblock's reading
    // of mb_qp_delta.
    if (cbp == 0) {
        ctx.prev_qp_delta_nonzero = false;
    } else {
        TRY(read_qp_delta(ctx, d));
        TRY(decode_cabac_residual(ctx, d, false, cbp, transform_8x8, false));
    }
    slice::store_mb_qp(ctx);
    slice::flush_coefficients(ctx);
    return {};
}

}  // namespace mb

namespace slice {

namespace {

H264Result<void> decode_intra_mb(SliceContext& ctx, CabacDecoder& d, uint32_t mb_type) {
    MbInfo& mb = ctx.current();
    // mb_type 25 in I-slice numbering is I_PCM: 384 raw sample bytes start at the byte the engine
    // reports, and the engine restarts after them; this path returns before store_mb_qp and
    // flush_coefficients.
    if (mb_type == 25) {
        const size_t p = d.pcm_start();
        if (p + 384 > d.size) return fail_eof();
        store_pcm(ctx, d.data + p);
        d.init_engine(p + 384);
        return {};
    }
    // mb_type 0 is I_NxN: four prediction modes with 8x8 transforms, sixteen with 4x4.
    if (mb_type == 0) {
        bool transform_8x8 = false;
        if (ctx.pps->transform_8x8_mode_flag) transform_8x8 = cabac_syntax::decode_transform_size_8x8_flag(d, ctx);
        set_intra_nxn_flags(mb, transform_8x8);
        for (int i = 0; i < (transform_8x8 ? 4 : 16); ++i) {
            const cabac_syntax::IntraPredMode m = cabac_syntax::decode_intra_pred_mode(d);
            set_intra_mode(ctx, i, transform_8x8, m.prev_flag, m.rem);
        }
        mb.intra_chroma_pred_mode = static_cast<uint8_t>(cabac_syntax::decode_intra_chroma_pred_mode(d, ctx));
        const auto cbp = static_cast<uint8_t>(cabac_syntax::decode_coded_block_pattern(d, ctx));
        mb.cbp = cbp;
        if (cbp == 0) {
            ctx.prev_qp_delta_nonzero = false;
        } else {
            TRY(read_qp_delta(ctx, d));
            TRY(mb::decode_cabac_residual(ctx, d, true, cbp, transform_8x8, false));
        }
    } else {
        // The Intra 16x16 types carry their cbp in mb_type, and mb_qp_delta is read whatever that
        // cbp is.
        const uint8_t cbp = start_intra_16x16(ctx, mb_type);
        mb.intra_chroma_pred_mode = static_cast<uint8_t>(cabac_syntax::decode_intra_chroma_pred_mode(d, ctx));
        TRY(read_qp_delta(ctx, d));
        TRY(mb::decode_cabac_residual(ctx, d, true, cbp, false, true));
    }
    store_mb_qp(ctx);
    flush_coefficients(ctx);
    return {};
}

}  // namespace

H264Result<void> decode_cabac_slice_data(SliceContext& ctx, std::span<const uint8_t> data, size_t start) {
    const size_t size = ctx.width_mbs * ctx.height_mbs;
    size_t a = ctx.header->first_mb_in_slice;
    // A first macroblock beyond the picture is refused before the decoder is set up.
    if (a >= size) return fail_invalid(past_end);
    CabacDecoder d(data);
    const int column = ctx.slice_type == SliceI ? 0 : 1 + static_cast<int>(ctx.header->cabac_init_idc);
    d.init(ctx.qp, column, start);
    // Intra types start at 5 in P slices and 23 in B slices; subtracting the base gives I-slice
    // numbering, so B-slice mb_type 48 becomes 25, I_PCM.
    const uint32_t intra_base = ctx.slice_type == SliceP ? 5 : ctx.slice_type == SliceB ? 23 : 0;
    for (;;) {
        start_mb(ctx, a);
        if (ctx.slice_type != SliceI && cabac_syntax::decode_mb_skip_flag(d, ctx)) {
            TRY(inter_mb::predict_skip(ctx));
        } else {
            const auto mb_type = static_cast<uint32_t>(cabac_syntax::decode_mb_type(d, ctx));
            if (mb_type < intra_base) {
                TRY(mb::decode_cabac_inter(ctx, d, mb_type));
            } else {
                inter_mb::store_intra_motion(ctx);
                TRY(decode_intra_mb(ctx, d, mb_type - intra_base));
            }
        }
        // end_of_slice_flag is checked first; only a slice that has not ended fails on exhausted
        // data or on running past the last macroblock.
        if (cabac_syntax::decode_terminate(d)) return {};
        if (d.is_exhausted()) return fail_eof();
        if (++a == size) return fail_invalid(past_end);
    }
}

}  // namespace slice
}  // namespace slx::h264

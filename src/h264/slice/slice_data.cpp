/*
 * Parses the CAVLC slice data of H.264 slices into per-macroblock records. The slice loop reads
 * skip runs and mb_type, passes inter types to inter_mb and intra types to the intra decoders
 * here. Those decoders fill the current macroblock's flags, prediction modes and coded block
 * pattern, apply mb_qp_delta to the running QP, and then decode residuals; I_PCM copies raw
 * samples instead. SliceContext carries the QP and the previous-delta flag from one macroblock to
 * the next.
 */
#include "h264/cavlc/cavlc.hpp"
#include "h264/slice/inter_mb.hpp"
#include "h264/slice/slice_job.hpp"
#include "h264/try_read.hpp"

namespace slx::h264::slice {

uint8_t start_intra_16x16(SliceContext& ctx, uint32_t mb_type) {
    MbInfo& mb = ctx.current();
    // mb_type 1..24 becomes t 0..23: t % 4 is the prediction mode, (t / 4) % 3 the chroma CBP in
    // the upper bits, and t >= 12 sets all four luma bits. For example, mb_type 14 gives t 13,
    // mode 1, chroma 0 and cbp 15.
    const uint32_t t = mb_type - 1;
    mb.flags = MbIntra | MbIntra16x16;
    mb.intra16x16_pred_mode = static_cast<uint8_t>(t % 4);
    mb.cbp = static_cast<uint8_t>((t >= 12 ? 15 : 0) + 16 * ((t / 4) % 3));
    return mb.cbp;
}

void set_intra_nxn_flags(MbInfo& mb, bool transform_8x8) {
    mb.flags = transform_8x8 ? (MbIntra | MbTransform8x8 | MbIntra8x8) : (MbIntra | MbIntra4x4);
}

void set_intra_mode(SliceContext& ctx, int i, bool transform_8x8, bool prev_flag, int rem) {
    int x, y;
    if (transform_8x8) {
        x = 2 * (i % 2);
        y = 2 * (i / 2);
    } else {
        // Turns the 4x4 block index into its position in 4x4 units, so block 5 lands at x 3, y 0.
        x = (i & 1) | ((i >> 1) & 2);
        y = ((i >> 1) & 1) | ((i >> 2) & 2);
    }
    int mode = predict_intra_mode(ctx, x, y);
    // rem skips the predicted mode: with a prediction of 2, rem 1 stays 1 and rem 2 becomes 3.
    if (!prev_flag) mode = rem < mode ? rem : rem + 1;
    MbInfo& mb = ctx.current();
    if (transform_8x8) {
        for (int k = 0; k < 4; ++k) mb.intra_modes[x + (k % 2) + 4 * (y + k / 2)] = static_cast<int8_t>(mode);
    } else {
        mb.intra_modes[x + 4 * y] = static_cast<int8_t>(mode);
    }
}

void store_pcm(SliceContext& ctx, const uint8_t* samples) {
    MbInfo& mb = ctx.current();
    mb.coeff_offset = static_cast<uint32_t>(ctx.pcm->size());
    // Appends 384 samples; coeff_offset records where they start in the shared pcm buffer.
    ctx.pcm->insert(ctx.pcm->end(), samples, samples + 384);
    mb.flags = MbIntra | MbPcm;
    std::fill(std::begin(mb.total_coeff), std::end(mb.total_coeff), uint8_t{16});
    mb.nonzero_luma = 0xFFFF;
    set_mb_qp(mb, *ctx.pps, 0);
    mb.cbp = 0x2F;
    mb.dc_coded = 7;
    ctx.prev_qp_delta_nonzero = false;
}

H264Result<void> apply_qp_delta(SliceContext& ctx, int64_t value) {
    if (value < -26 || value > 25) return fail_invalid("mb_qp_delta out of range");
    ctx.prev_qp_delta_nonzero = value != 0;
    // Adding 52 before the modulo keeps the sum positive; qp 50 with delta 5 wraps to 3.
    ctx.qp = static_cast<int32_t>((ctx.qp + value + 52) % 52);
    return {};
}

namespace {

H264Result<void> read_chroma_pred_mode(SliceContext& ctx, RbspReader& r) {
    TRY_READ(mode, rbsp::read_ue(r));
    if (mode > 3) return fail_invalid("intra_chroma_pred_mode out of range");
    ctx.current().intra_chroma_pred_mode = static_cast<uint8_t>(mode);
    return {};
}

H264Result<void> decode_intra_16x16(SliceContext& ctx, RbspReader& r, uint32_t mb_type) {
    const uint8_t cbp = start_intra_16x16(ctx, mb_type);
    TRY(read_chroma_pred_mode(ctx, r));
    TRY(mb::read_mb_qp_delta(ctx, r));
    return mb::decode_cavlc_residual(ctx, r, true, cbp, false, true);
}

H264Result<void> decode_intra_nxn(SliceContext& ctx, RbspReader& r) {
    MbInfo& mb = ctx.current();
    bool transform_8x8 = false;
    if (ctx.pps->transform_8x8_mode_flag) {
        TRY_READ(flag, rbsp::read_flag(r));
        transform_8x8 = flag;
    }
    set_intra_nxn_flags(mb, transform_8x8);
    for (int i = 0; i < (transform_8x8 ? 4 : 16); ++i) {
        TRY_READ(prev_flag, rbsp::read_flag(r));
        uint32_t rem = 0;
        if (!prev_flag) {
            TRY_READ(bits, rbsp::read_bits(r, 3));
            rem = bits;
        }
        set_intra_mode(ctx, i, transform_8x8, prev_flag, static_cast<int>(rem));
    }
    TRY(read_chroma_pred_mode(ctx, r));
    TRY_READ(code_num, rbsp::read_ue(r));
    if (code_num >= 48) return fail_invalid("coded_block_pattern codeNum out of range");
    const uint8_t cbp = cavlc::cbp_intra(code_num);
    mb.cbp = cbp;
    // With no coded blocks, mb_qp_delta is absent, so the QP stays and the previous-delta flag
    // clears.
    if (cbp == 0) {
        ctx.prev_qp_delta_nonzero = false;
        return {};
    }
    TRY(mb::read_mb_qp_delta(ctx, r));
    return mb::decode_cavlc_residual(ctx, r, true, cbp, transform_8x8, false);
}

H264Result<void> decode_pcm(SliceContext& ctx, RbspReader& r) {
    // Rounds the bit position up to a byte boundary. The 3072 bits that follow are the 384 bytes
    // that store_pcm copies.
    r.position = (r.position + 7) & ~size_t{7};
    if (r.position + 3072 > r.bit_length()) return fail_eof();
    store_pcm(ctx, r.data + r.position / 8);
    r.position += 3072;
    return {};
}

H264Result<void> decode_intra_mb(SliceContext& ctx, RbspReader& r, uint32_t mb_type) {
    if (mb_type > 25) return fail_invalid("mb_type out of range");
    if (mb_type == 25) return decode_pcm(ctx, r);
    if (mb_type == 0) TRY(decode_intra_nxn(ctx, r));
    else TRY(decode_intra_16x16(ctx, r, mb_type));
    // PCM has already returned, so only the predicted intra types store their QP and flush
    // coefficients here.
    store_mb_qp(ctx);
    flush_coefficients(ctx);
    return {};
}

}  // namespace

H264Result<void> decode_cavlc_slice_data(SliceContext& ctx, RbspReader& r) {
    const size_t size = ctx.width_mbs * ctx.height_mbs;
    size_t a = ctx.header->first_mb_in_slice;
    if (a >= size) return fail_invalid(past_end);
    for (;;) {
        if (ctx.slice_type != SliceI) {
            TRY_READ(skip_run, rbsp::read_ue(r));
            // Each skipped macroblock is started and predicted in turn. Reaching the picture's end
            // is accepted only if the data also ends there.
            for (uint32_t i = 0; i < skip_run; ++i) {
                slice::start_mb(ctx, a);
                TRY(inter_mb::predict_skip(ctx));
                ++a;
                if (a == size) {
                    if (r.position >= r.stop) return {};
                    return fail_invalid(past_end);
                }
            }
            // A skip run that ends exactly at the end of the data finishes the slice without
            // reading an mb_type.
            if (skip_run > 0 && r.position >= r.stop) return {};
        }
        slice::start_mb(ctx, a);
        TRY_READ(mb_type, rbsp::read_ue(r));
        // mb_type values below the base are inter types; the rest are intra types counted from the
        // base, e.g. 7 in a P slice is intra type 2.
        const uint32_t intra_base = ctx.slice_type == SliceP ? 5 : ctx.slice_type == SliceB ? 23 : 0;
        if (mb_type < intra_base) {
            TRY(inter_mb::decode_cavlc_inter(ctx, r, mb_type));
        } else {
            inter_mb::store_intra_motion(ctx);
            TRY(decode_intra_mb(ctx, r, mb_type - intra_base));
        }
        if (r.position > r.bit_length()) return fail_eof();
        ++a;
        // The data ending here ends the slice. Otherwise another macroblock is due, which is
        // refused at the picture's end.
        if (r.position >= r.stop) return {};
        if (a == size) return fail_invalid(past_end);
    }
}

}  // namespace slx::h264::slice

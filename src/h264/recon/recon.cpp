#include "h264/recon/recon.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "h264/dsp/kernels.hpp"
#include "h264/recon/intra.hpp"
#include "h264/slice/direct.hpp"

namespace slx::h264::recon {

namespace {

uint8_t* luma_at(ReconContext& ctx, size_t x, size_t y) {
    return ctx.planes[0] + (y - 16 * ctx.first_row) * ctx.strides[0] + x;
}

uint8_t* chroma_at(ReconContext& ctx, int plane, size_t x, size_t y) {
    return ctx.planes[plane] + (y - 8 * ctx.first_row) * ctx.strides[plane] + x;
}

void unpack_coefficients(ReconContext& ctx, const MbInfo& mb) {
    ctx.coded_mask = mb.coded_mask;
    const int16_t* src = ctx.coefficients->data() + mb.coeff_offset;
    for (uint32_t mask = mb.coded_mask; mask != 0; mask &= mask - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        const size_t count = bit < luma_8x8_bit ? 16 : 64;
        int32_t* dst = ctx.scratch + (bit < luma_8x8_bit ? 16 * bit : 64 * (bit - luma_8x8_bit));
        for (size_t i = 0; i < count; ++i) dst[i] = *src++;
    }
}

void add_4x4(int32_t* coeffs, uint8_t* dst, size_t stride) {
    // An OR of the AC coefficients, which the compiler does in vectors.
    int32_t ac = 0;
    for (int i = 1; i < 16; ++i) ac |= coeffs[i];
    if (ac == 0) kernels().add_dc_4x4(coeffs[0], dst, stride);
    else kernels().idct_add_4x4(coeffs, dst, stride);
    std::fill_n(coeffs, 16, 0);
}

void copy_pcm(ReconContext& ctx, const MbInfo& mb, size_t mb_x, size_t mb_y) {
    const uint8_t* src = ctx.pcm->data() + mb.coeff_offset;
    for (size_t y = 0; y < 16; ++y, src += 16) std::memcpy(luma_at(ctx, 16 * mb_x, 16 * mb_y + y), src, 16);
    for (int plane = 1; plane < 3; ++plane)
        for (size_t y = 0; y < 8; ++y, src += 8) std::memcpy(chroma_at(ctx, plane, 8 * mb_x, 8 * mb_y + y), src, 8);
}

// Which neighbouring macroblocks intra prediction may read.
struct IntraNeighbourMbs {
    bool a = false, b = false, c = false, d = false;
};

IntraNeighbourMbs intra_neighbours(ReconContext& ctx, size_t address, size_t mb_x, size_t mb_y) {
    const size_t w = ctx.width_mbs;
    const uint16_t s = ctx.mb(address).slice_number;
    const bool constrained = ctx.slice && ctx.slice->constrained_intra_pred_flag;
    const auto counts = [&](size_t n) {
        const MbInfo& mb = ctx.mb(n);
        return mb.slice_number == s && (!constrained || (mb.flags & MbIntra));
    };
    IntraNeighbourMbs n;
    n.a = mb_x > 0 && counts(address - 1);
    if (mb_y > 0) {
        n.b = counts(address - w);
        n.c = mb_x + 1 < w && counts(address - w + 1);
        n.d = mb_x > 0 && counts(address - w - 1);
    }
    return n;
}

// Position of luma4x4BlkIdx i in 4x4 units.
int block_x(int i) { return 2 * ((i >> 2) & 1) + (i & 1); }
int block_y(int i) { return 2 * ((i >> 3) & 1) + ((i >> 1) & 1); }

// Gathers the neighbours of a size x size block at dst (128 where missing).
uint8_t gather(uint8_t* dst, size_t stride, int size, bool top, bool left, bool top_left, uint8_t* t, uint8_t* l,
               uint8_t& tl) {
    std::fill_n(t, size, 128);
    std::fill_n(l, size, 128);
    tl = 128;
    // Neighbours above and to the left lie before dst: indexed signed.
    const auto row = static_cast<ptrdiff_t>(stride);
    if (top) std::memcpy(t, dst - row, static_cast<size_t>(size));
    if (left)
        for (ptrdiff_t y = 0; y < size; ++y) l[y] = dst[y * row - 1];
    if (top_left) tl = dst[-row - 1];
    return static_cast<uint8_t>((top ? Top : 0) | (left ? Left : 0) | (top_left ? TopLeft : 0));
}

// The same with the n samples above right after the n above (2n in t), the
// last top sample repeated where they are missing.
uint8_t gather_with_above_right(uint8_t* dst, size_t stride, int n, bool top, bool left, bool top_left, bool top_right,
                                uint8_t* t, uint8_t* l, uint8_t& tl) {
    const uint8_t available = gather(dst, stride, n, top, left, top_left, t, l, tl);
    std::fill_n(t + n, n, 128);
    if (top && top_right) std::memcpy(t + n, dst - static_cast<ptrdiff_t>(stride) + n, static_cast<size_t>(n));
    else if (top) std::fill_n(t + n, n, t[n - 1]);
    return available;
}

H264Result<void> predict_intra_4x4(ReconContext& ctx, const MbInfo& mb, const IntraNeighbourMbs& n, size_t mb_x,
                                   size_t mb_y) {
    const size_t stride = ctx.strides[0];
    for (int i = 0; i < 16; ++i) {
        const int bx = block_x(i), by = block_y(i);
        const int mode = mb.intra_modes[bx + 4 * by];
        if (mode > 8 || mode < 0) return fail_invalid("intra NxN prediction mode out of range");
        const size_t px = 16 * mb_x + 4 * static_cast<size_t>(bx), py = 16 * mb_y + 4 * static_cast<size_t>(by);
        uint8_t* dst = luma_at(ctx, px, py);
        const bool left = bx > 0 || n.a;
        const bool top = by > 0 || n.b;
        const bool top_left = (bx > 0 && by > 0) || (bx == 0 && by > 0 && n.a) || (by == 0 && bx > 0 && n.b) ||
                              (bx == 0 && by == 0 && n.d);
        bool top_right;
        if (by == 0) top_right = bx < 3 ? n.b : n.c;
        else if (bx == 3) top_right = false;
        else {
            // The block above right is inside this macroblock: available once reconstructed.
            static constexpr int block_index[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
            top_right = block_index[by - 1][bx + 1] < i;
        }
        uint8_t t[8], l[4], tl;
        const uint8_t available = gather_with_above_right(dst, stride, 4, top, left, top_left, top_right, t, l, tl);
        if (auto p = intra::predict_4x4(dst, stride, mode, t, l, tl, available); !p) return p;
        add_residual_4x4(ctx, static_cast<unsigned>(bx + 4 * by), px, py);
    }
    return {};
}

H264Result<void> predict_intra_8x8(ReconContext& ctx, const MbInfo& mb, const IntraNeighbourMbs& n, size_t mb_x,
                                   size_t mb_y) {
    const size_t stride = ctx.strides[0];
    for (unsigned b = 0; b < 4; ++b) {
        const unsigned bx = b % 2, by = b / 2;
        const size_t px = 16 * mb_x + 8 * bx, py = 16 * mb_y + 8 * by;
        uint8_t* dst = luma_at(ctx, px, py);
        const bool left = bx > 0 || n.a;
        const bool top = by > 0 || n.b;
        const bool top_left = bx > 0 ? (by > 0 || n.b) : (by > 0 ? n.a : n.d);
        // Block 1 is decoded before block 2; block 3 has nothing above right.
        const bool top_right = by == 0 ? (bx == 0 ? n.b : n.c) : bx == 0;
        uint8_t t[16], l[8], tl;
        const uint8_t available = gather_with_above_right(dst, stride, 8, top, left, top_left, top_right, t, l, tl);
        intra::filter_8x8_references(t, l, tl, available);
        if (auto p = intra::predict_8x8(dst, stride, mb.intra_modes[2 * bx + 8 * by], t, l, tl, available); !p)
            return p;
        add_residual_8x8(ctx, b, px, py);
    }
    return {};
}

// The explicit weights of a list entry for the three planes, when the slice has them.
std::optional<std::array<PredWeights, 3>> explicit_weights(const ReconContext& ctx, int list, int ref_idx) {
    if (!ctx.slice || ctx.slice->weighted_mode != 1 || !ctx.slice->pred_weights) return std::nullopt;
    const PredWeightTable& t = *ctx.slice->pred_weights;
    const auto& entries = list == 0 ? t.l0 : t.l1;
    if (static_cast<size_t>(ref_idx) >= entries.size()) return std::nullopt;
    const PredWeight& w = entries[static_cast<size_t>(ref_idx)];
    const int luma_denom = static_cast<int>(t.luma_log2_weight_denom);
    const int chroma_denom = static_cast<int>(t.chroma_log2_weight_denom);
    return std::array{PredWeights{luma_denom, w.luma_weight, w.luma_offset},
                      PredWeights{chroma_denom, w.cb_weight, w.cb_offset},
                      PredWeights{chroma_denom, w.cr_weight, w.cr_offset}};
}

// Whether weighting with w leaves every sample as it is: the default weight
// of its denominator and no offset, as streams often signal for most entries.
bool is_identity(const PredWeights& w) { return w.weight == 1 << w.log_wd && w.offset == 0; }

// Whether bi-prediction with these weights is the plain average: equal
// default weights without offsets.
bool is_plain_average(const std::array<PredWeights, 2>& w) {
    return is_identity(w[0]) && w[1].log_wd == w[0].log_wd && is_identity(w[1]);
}

// The weighting of a block's three planes; only the flags are set up front,
// as most blocks have no weights.
void find_block_weights(const ReconContext& ctx, const ResolvedRef* const refs[2], const int ref_idx[2], int used,
                        BlockWeights& out) {
    out.weighted[0] = out.weighted[1] = out.weighted[2] = false;
    if (!ctx.slice) return;
    if (used == 2 && ctx.slice->weighted_mode == 2) {
        // Implicit weights depend on the pictures only, not on the plane.
        const auto w = recon::implicit_weights(ctx.slice->poc, *refs[0], *refs[1]);
        if (is_plain_average(w)) return;
        for (int plane = 0; plane < 3; ++plane) {
            out.weighted[plane] = true;
            out.weights[plane] = w;
        }
        return;
    }
    if (ctx.slice->weighted_mode != 1) return;
    if (used == 2) {
        const auto w0 = explicit_weights(ctx, 0, ref_idx[0]);
        const auto w1 = explicit_weights(ctx, 1, ref_idx[1]);
        if (!w0 || !w1) return;
        for (size_t plane = 0; plane < 3; ++plane) {
            const std::array<PredWeights, 2> pair{(*w0)[plane], (*w1)[plane]};
            out.weighted[plane] = !is_plain_average(pair);
            out.weights[plane] = pair;
        }
        return;
    }
    const int l = refs[0] ? 0 : 1;
    const auto w = explicit_weights(ctx, l, ref_idx[l]);
    if (!w) return;
    for (size_t plane = 0; plane < 3; ++plane) {
        out.weighted[plane] = !is_identity((*w)[plane]);
        out.weights[plane] = {(*w)[plane], (*w)[plane]};
    }
}

// Where the whole-sample block w x h at (rx, ry) of a reference begins in
// its three planes, when that block and its chroma lie inside the picture:
// a vector of whole chroma samples is one of whole luma samples too, and
// the chroma block then lies inside where the luma block does.
std::optional<PlaneRows<const uint8_t>> whole_source(const ResolvedRef& ref, int rx, int ry, MotionField::Mv mv, int w,
                                                     int h) {
    if (((mv.x | mv.y) & 7) != 0 || w < 8 || rx < 0 || ry < 0 || rx + w > ref.luma.width || ry + h > ref.luma.height)
        return std::nullopt;
    const size_t chroma_at = static_cast<size_t>(ry / 2) * ref.chroma.stride + static_cast<size_t>(rx / 2);
    return PlaneRows<const uint8_t>{ref.luma.data + static_cast<size_t>(ry) * ref.luma.stride + static_cast<size_t>(rx),
                                    ref.chroma.cb + chroma_at, ref.chroma.cr + chroma_at, ref.luma.stride,
                                    ref.chroma.stride};
}

// One list's prediction of the w x h luma block at (x, y) moved by mv, and
// of its chroma, into dst.
void predict_list(const Kernels& k, const ResolvedRef& ref, int x, int y, MotionField::Mv mv, int w, int h,
                  const PlaneRows<uint8_t>& dst, Store store) {
    const int rx = x + (mv.x >> 2), ry = y + (mv.y >> 2);
    if (const auto src = whole_source(ref, rx, ry, mv, w, h)) {
        k.put_whole(*src, dst, w, h, store);
        return;
    }
    k.luma_qpel(ref.luma, rx, ry, mv.x & 3, mv.y & 3, w, h, dst.luma, dst.luma_stride, store);
    k.chroma_mc(ref.chroma, x / 2 + (mv.x >> 3), y / 2 + (mv.y >> 3), mv.x & 7, mv.y & 7, w / 2, h / 2, dst.cb, dst.cr,
                dst.chroma_stride, store);
}

// The weighting of a block whose lists use these reference indices (-1
// for an unused list), or null where the slice weights none of its planes:
// without explicit weights a single list is never weighted, and without any
// weights nothing is.
const BlockWeights* block_weights(ReconContext& ctx, const ResolvedRef* const refs[2], int ref_idx0, int ref_idx1,
                                  int used) {
    const SliceEntry* slice = ctx.slice;
    if (!slice || slice->weighted_mode == 0 || (slice->weighted_mode == 2 && used == 1)) return nullptr;
    // The weights depend on the slice and the reference indices only.
    WeightMemo& memo = ctx.weight_memo;
    if (memo.slice != slice || memo.ref_idx[0] != ref_idx0 || memo.ref_idx[1] != ref_idx1) {
        const int ref_idx[2] = {ref_idx0, ref_idx1};
        find_block_weights(ctx, refs, ref_idx, used, memo.weights);
        memo.slice = slice;
        memo.ref_idx[0] = ref_idx0;
        memo.ref_idx[1] = ref_idx1;
    }
    const BlockWeights& w = memo.weights;
    return w.weighted[0] || w.weighted[1] || w.weighted[2] ? &w : nullptr;
}

// Both lists' weighted prediction, or one list's with its weights applied in place.
void predict_weighted(const Kernels& k, const ResolvedRef* const lists[2], const MotionField::Mv mv[2], int used, int x,
                      int y, int w, int h, const BlockWeights& weights, const PlaneRows<uint8_t>& dst) {
    const auto store = [](int list) { return list == 0 ? Store::Put : Store::Average; };
    // Weighted pairs are predicted into pred and weighted from there.
    uint8_t pred[2][max_block * max_block];
    {
        const bool via_pred = used == 2 && weights.weighted[0];
        for (int l = 0; l < used; ++l)
            k.luma_qpel(lists[l]->luma, x + (mv[l].x >> 2), y + (mv[l].y >> 2), mv[l].x & 3, mv[l].y & 3, w, h,
                        via_pred ? pred[l] : dst.luma, via_pred ? size_t{max_block} : dst.luma_stride,
                        via_pred ? Store::Put : store(l));
        if (via_pred) k.weighted(pred[0], pred[1], max_block, weights.weights[0], w, h, dst.luma, dst.luma_stride);
        else if (weights.weighted[0]) k.weight_single(weights.weights[0][0], w, h, dst.luma, dst.luma_stride);
    }
    const int cx = x / 2, cy = y / 2, cw = w / 2, ch = h / 2;
    uint8_t* const to[2] = {dst.cb, dst.cr};
    // Weighted pairs keep Cb in columns 0..7 of pred and Cr in 8..15; either
    // plane's weights then apply to both, the plain average being weights too.
    const bool via_pred = used == 2 && (weights.weighted[1] || weights.weighted[2]);
    for (int l = 0; l < used; ++l) {
        uint8_t* to_cb = via_pred ? pred[l] : dst.cb;
        uint8_t* to_cr = via_pred ? pred[l] + max_block / 2 : dst.cr;
        k.chroma_mc(lists[l]->chroma, cx + (mv[l].x >> 3), cy + (mv[l].y >> 3), mv[l].x & 7, mv[l].y & 7, cw, ch, to_cb,
                    to_cr, via_pred ? size_t{max_block} : dst.chroma_stride, via_pred ? Store::Put : store(l));
    }
    for (int c = 0; c < 2; ++c) {
        if (via_pred)
            k.weighted(pred[0] + c * max_block / 2, pred[1] + c * max_block / 2, max_block, weights.weights[c + 1], cw,
                       ch, to[c], dst.chroma_stride);
        else if (weights.weighted[c + 1]) k.weight_single(weights.weights[c + 1][0], cw, ch, to[c], dst.chroma_stride);
    }
}

// Predicts the luma block of w4 x h4 4x4 blocks at (x4, y4) of the picture
// and its chroma into dst, where the block begins in the three planes.
void predict_block(ReconContext& ctx, const Kernels& k, const PlaneRows<uint8_t>& dst, size_t x4, size_t y4, int w4,
                   int h4) {
    const MotionField& f = *ctx.motion;
    const size_t at8 = x4 / 2 + 2 * f.width_mbs * (y4 / 2), at4 = x4 + 4 * f.width_mbs * y4;
    const ResolvedRef* refs[2] = {};
    // The lists in use, in order, with their pictures and vectors.
    const ResolvedRef* lists[2];
    MotionField::Mv mv[2];
    int used = 0;
    // The reference index of a list, -1 where it is unused.
    const auto use = [&](size_t l) {
        const int ref_idx = f.ref_idx[l][at8];
        const auto& list = ctx.refs[l];
        if (ref_idx < 0 || list.empty()) return -1;
        refs[l] = &list[std::min(static_cast<size_t>(ref_idx), list.size() - 1)];
        lists[used] = refs[l];
        mv[used] = f.mv[l][at4];
        ++used;
        return ref_idx;
    };
    const int ref_idx0 = use(0), ref_idx1 = use(1);
    if (used == 0) return;
    const int x = static_cast<int>(4 * x4), y = static_cast<int>(4 * y4), w = 4 * w4, h = 4 * h4;
    if (const BlockWeights* weights = block_weights(ctx, refs, ref_idx0, ref_idx1, used)) {
        predict_weighted(k, lists, mv, used, x, y, w, h, *weights, dst);
        return;
    }
    // Without weights the lists are predicted straight into the picture, the
    // second averaged into the first; two whole-sample blocks in one pass.
    if (used == 2) {
        const auto src0 = whole_source(*lists[0], x + (mv[0].x >> 2), y + (mv[0].y >> 2), mv[0], w, h);
        const auto src1 =
            src0 ? whole_source(*lists[1], x + (mv[1].x >> 2), y + (mv[1].y >> 2), mv[1], w, h) : std::nullopt;
        if (src1) {
            k.average_whole(*src0, *src1, dst, w, h);
            return;
        }
    }
    predict_list(k, *lists[0], x, y, mv[0], w, h, dst, Store::Put);
    if (used == 2) predict_list(k, *lists[1], x, y, mv[1], w, h, dst, Store::Average);
}

// Whether the w4 x h4 4x4 blocks at (x4, y4) share one vector and reference in each list.
bool same_motion(const MotionField& f, size_t x4, size_t y4, int w4, int h4) {
    const size_t stride8 = 2 * f.width_mbs, stride4 = 4 * f.width_mbs;
    const size_t x8 = x4 / 2, y8 = y4 / 2;
    const size_t w8 = (x4 + static_cast<size_t>(w4) + 1) / 2 - x8, h8 = (y4 + static_cast<size_t>(h4) + 1) / 2 - y8;
    for (size_t l = 0; l < 2; ++l) {
        const int8_t* refs = f.ref_idx[l].data() + x8 + stride8 * y8;
        const int8_t ref = refs[0];
        for (size_t y = 0; y < h8; ++y, refs += stride8)
            for (size_t x = 0; x < w8; ++x)
                if (refs[x] != ref) return false;
        if (ref < 0) continue;
        const MotionField::Mv* mvs = f.mv[l].data() + x4 + stride4 * y4;
        const MotionField::Mv first = mvs[0];
        for (int y = 0; y < h4; ++y, mvs += stride4)
            for (int x = 0; x < w4; ++x)
                if (!(mvs[x] == first)) return false;
    }
    return true;
}

// The part of a macroblock's rows that its 4x4 block (bx, by) begins.
PlaneRows<uint8_t> block_rows(const PlaneRows<uint8_t>& mb, size_t bx, size_t by) {
    const size_t chroma_at = 2 * by * mb.chroma_stride + 2 * bx;
    return {mb.luma + 4 * by * mb.luma_stride + 4 * bx, mb.cb + chroma_at, mb.cr + chroma_at, mb.luma_stride,
            mb.chroma_stride};
}

// Inter prediction of a macroblock, merged into 16x16, 16x8, 8x16 or 8x8
// blocks where the motion allows.
void predict_inter(ReconContext& ctx, MbInfo& mb, size_t mb_x, size_t mb_y) {
    const MotionField& f = *ctx.motion;
    const Kernels& k = kernels();
    const size_t x4 = 4 * mb_x, y4 = 4 * mb_y;
    // The vectors of the macroblocks ahead, written when the picture was
    // parsed and long out of the cache: a line holds four macroblocks' top
    // rows, most of what uniform motion reads.
    const size_t ahead = x4 + 16 + 4 * f.width_mbs * y4;
    __builtin_prefetch(f.mv[0].data() + ahead);
    __builtin_prefetch(f.mv[1].data() + ahead);
    const PlaneRows<uint8_t> rows{luma_at(ctx, 16 * mb_x, 16 * mb_y), chroma_at(ctx, 1, 8 * mb_x, 8 * mb_y),
                                  chroma_at(ctx, 2, 8 * mb_x, 8 * mb_y), ctx.strides[0], ctx.strides[1]};
    // The flag, where parsing set it, saves the comparison.
    if ((mb.flags & MbUniformMotion) || same_motion(f, x4, y4, 4, 4)) {
        mb.flags |= MbUniformMotion;
        predict_block(ctx, k, rows, x4, y4, 4, 4);
        return;
    }
    if (same_motion(f, x4, y4, 4, 2) && same_motion(f, x4, y4 + 2, 4, 2)) {
        predict_block(ctx, k, rows, x4, y4, 4, 2);
        predict_block(ctx, k, block_rows(rows, 0, 2), x4, y4 + 2, 4, 2);
        return;
    }
    if (same_motion(f, x4, y4, 2, 4) && same_motion(f, x4 + 2, y4, 2, 4)) {
        predict_block(ctx, k, rows, x4, y4, 2, 4);
        predict_block(ctx, k, block_rows(rows, 2, 0), x4 + 2, y4, 2, 4);
        return;
    }
    for (size_t q = 0; q < 4; ++q) {
        const size_t qx = 2 * (q % 2), qy = 2 * (q / 2);
        if (same_motion(f, x4 + qx, y4 + qy, 2, 2)) {
            predict_block(ctx, k, block_rows(rows, qx, qy), x4 + qx, y4 + qy, 2, 2);
            continue;
        }
        for (size_t b = 0; b < 4; ++b) {
            const size_t bx = qx + b % 2, by = qy + b / 2;
            predict_block(ctx, k, block_rows(rows, bx, by), x4 + bx, y4 + by, 1, 1);
        }
    }
}

}  // namespace

ResolvedRef resolve_ref(size_t store_index, const RefListEntry& entry, const PictureBuffer& b) {
    // The chroma planes of a picture share one stride.
    return {store_index,
            entry.poc,
            entry.id,
            entry.long_term,
            &b,
            {b.planes[0].data(), b.strides[0], 16 * static_cast<int>(b.width_mbs), 16 * static_cast<int>(b.height_mbs)},
            {b.planes[1].data(), b.planes[2].data(), b.strides[1], 8 * static_cast<int>(b.width_mbs),
             8 * static_cast<int>(b.height_mbs)}};
}

std::array<PredWeights, 2> implicit_weights(int32_t poc, const ResolvedRef& ref0, const ResolvedRef& ref1) {
    const std::array<PredWeights, 2> equal{PredWeights{5, 32, 0}, PredWeights{5, 32, 0}};
    if (ref0.long_term || ref1.long_term) return equal;
    const int tb = direct::poc_distance(poc, ref0.poc), td = direct::poc_distance(ref1.poc, ref0.poc);
    if (td == 0) return equal;
    const int tx = (16384 + std::abs(td / 2)) / td;
    const int w1 = std::clamp((tb * tx + 32) >> 6, -1024, 1023) >> 2;
    if (w1 < -64 || w1 > 128) return equal;
    return {PredWeights{5, 64 - w1, 0}, PredWeights{5, w1, 0}};
}

void add_residual_4x4(ReconContext& ctx, unsigned block, size_t x, size_t y) {
    if (!(ctx.coded_mask & (1u << block))) return;
    add_4x4(ctx.scratch + 16 * block, luma_at(ctx, x, y), ctx.strides[0]);
}

void add_residual_8x8(ReconContext& ctx, unsigned block, size_t x, size_t y) {
    if (!(ctx.coded_mask & (1u << (luma_8x8_bit + block)))) return;
    int32_t* coeffs = ctx.scratch + 64 * block;
    kernels().idct_add_8x8(coeffs, luma_at(ctx, x, y), ctx.strides[0]);
    std::fill_n(coeffs, 64, 0);
}

void add_chroma_residual(ReconContext& ctx, size_t mb_x, size_t mb_y) {
    // Cb blocks 16..19 and Cr blocks 20..23 of the coded mask, only those coded.
    for (uint32_t mask = (ctx.coded_mask >> cb_bit) & 0xFF; mask != 0; mask &= mask - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctz(mask));
        const int plane = i < 4 ? 1 : 2;
        const unsigned k = i % 4;
        uint8_t* dst = chroma_at(ctx, plane, 8 * mb_x + 4 * (k % 2), 8 * mb_y + 4 * (k / 2));
        add_4x4(ctx.scratch + 16 * (cb_bit + i), dst, ctx.strides[static_cast<size_t>(plane)]);
    }
}

H264Result<void> reconstruct_mb(ReconContext& ctx, size_t address) {
    slice::move_mb_position(ctx.last_address, address, ctx.width_mbs, ctx.mb_x, ctx.mb_y);
    ctx.last_address = address;
    const size_t mb_x = ctx.mb_x, mb_y = ctx.mb_y;
    MbInfo& mb = ctx.mb(address);
    if (!(mb.flags & MbIntra)) {
        predict_inter(ctx, mb, mb_x, mb_y);
        unpack_coefficients(ctx, mb);
        // Only the coded blocks, in any order: the prediction is complete.
        if (mb.flags & MbTransform8x8) {
            for (uint32_t mask = (ctx.coded_mask >> luma_8x8_bit) & 0xF; mask != 0; mask &= mask - 1) {
                const auto q = static_cast<unsigned>(__builtin_ctz(mask));
                add_residual_8x8(ctx, q, 16 * mb_x + 8 * (q % 2), 16 * mb_y + 8 * (q / 2));
            }
        } else {
            for (uint32_t mask = ctx.coded_mask & 0xFFFF; mask != 0; mask &= mask - 1) {
                const auto b = static_cast<unsigned>(__builtin_ctz(mask));
                add_residual_4x4(ctx, b, 16 * mb_x + 4 * (b % 4), 16 * mb_y + 4 * (b / 4));
            }
        }
        add_chroma_residual(ctx, mb_x, mb_y);
        return {};
    }
    const IntraNeighbourMbs n = intra_neighbours(ctx, address, mb_x, mb_y);
    if (mb.flags & MbPcm) {
        copy_pcm(ctx, mb, mb_x, mb_y);
        return {};
    }
    unpack_coefficients(ctx, mb);
    if (mb.flags & MbIntra16x16) {
        uint8_t t[16], l[16], tl;
        uint8_t* dst = luma_at(ctx, 16 * mb_x, 16 * mb_y);
        const uint8_t available = gather(dst, ctx.strides[0], 16, n.b, n.a, n.d, t, l, tl);
        if (auto p = intra::predict_16x16(dst, ctx.strides[0], mb.intra16x16_pred_mode, t, l, tl, available); !p)
            return p;
        for (unsigned b = 0; b < 16; ++b) add_residual_4x4(ctx, b, 16 * mb_x + 4 * (b % 4), 16 * mb_y + 4 * (b / 4));
    } else if (mb.flags & MbTransform8x8) {
        if (auto p = predict_intra_8x8(ctx, mb, n, mb_x, mb_y); !p) return p;
    } else {
        if (auto p = predict_intra_4x4(ctx, mb, n, mb_x, mb_y); !p) return p;
    }
    for (int plane = 1; plane < 3; ++plane) {
        uint8_t t[8], l[8], tl;
        uint8_t* dst = chroma_at(ctx, plane, 8 * mb_x, 8 * mb_y);
        const uint8_t available = gather(dst, ctx.strides[plane], 8, n.b, n.a, n.d, t, l, tl);
        if (auto p = intra::predict_chroma(dst, ctx.strides[plane], mb.intra_chroma_pred_mode, t, l, tl, available); !p)
            return p;
    }
    add_chroma_residual(ctx, mb_x, mb_y);
    return {};
}

}  // namespace slx::h264::recon

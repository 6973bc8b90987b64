/*
 * Keeps per-macroblock records for slice decoding and a cell that passes a motion field between
 * threads. A MotionFieldCell is filled by publish and read under its lock. wait polls read with
 * back_off until a field is present, pausing the CPU at first and later calling wait_hook if one
 * is set. The slice helpers expect start_mb to run for each macroblock first, because it sets the
 * position and the neighbours A to D and clears the MbInfo and coded_mask that the later helpers
 * fill.
 */
#include "h264/decoder/records.hpp"

#include <algorithm>
#include <mutex>

#include "h264/tables.hpp"
#include "par/h264.hpp"

namespace slx::h264 {

void MotionFieldCell::publish(std::shared_ptr<const MotionField> f) {
    // The displaced field is moved into old, so its release happens once the lock is dropped, at
    // function exit.
    std::shared_ptr<const MotionField> old;
    {
        std::lock_guard guard(lock);
        old = std::exchange(field, std::move(f));
    }
}

std::shared_ptr<const MotionField> MotionFieldCell::read() {
    std::lock_guard guard(lock);
    return field;
}

void back_off(uint32_t& failed) {
    // failed saturates instead of wrapping back to zero.
    if (failed < UINT32_MAX) ++failed;
    const WaitFunction wait = wait_hook.load(std::memory_order_acquire);
    if (failed >= 41 && wait != nullptr) {
        // From the 41st failure, the wait is 25 doubled every four failures, with the shift capped
        // at 6 and the result at 1000: failed 41 gives 25, 49 gives 100, 65 gives 1600, capped to
        // 1000.
        wait(std::min<uint32_t>(25u << std::min<uint32_t>((failed - 41) / 4, 6), 1000));
    } else {
        par::cpu_pause();
    }
}

// Never returns null, and loops for as long as nothing is published.
std::shared_ptr<const MotionField> MotionFieldCell::wait() {
    uint32_t failed = 0;
    for (;;) {
        if (auto f = read()) return f;
        back_off(failed);
    }
}

namespace inter_mb {

MotionField new_motion_field(size_t width_mbs, size_t height_mbs) {
    MotionField f;
    const size_t mbs = width_mbs * height_mbs;
    for (int l = 0; l < 2; ++l) {
        f.mv[l].assign(16 * mbs, MotionField::Mv{});
        f.ref_idx[l].assign(4 * mbs, int8_t{-1});
        f.ref_id[l].assign(4 * mbs, kNoPicture);
    }
    f.width_mbs = width_mbs;
    f.height_mbs = height_mbs;
    return f;
}

}  // namespace inter_mb

namespace h264_dpb {

std::shared_ptr<MotionFieldCell> new_motion_field_cell(MotionField field) {
    auto cell = std::make_shared<MotionFieldCell>();
    cell->field = std::make_shared<const MotionField>(std::move(field));
    return cell;
}

}  // namespace h264_dpb

namespace slice {

void start_mb(SliceContext& ctx, size_t a) {
    const size_t w = ctx.width_mbs;
    const uint16_t s = ctx.slice_number;
    ctx.mb_address = a;
    ctx.mb_x = a % w;
    ctx.mb_y = a / w;
    // A neighbour is available only if ctx.at(n) already carries this slice's number.
    const auto same = [&](size_t n) { return Neighbour{ctx.at(n).slice_number == s, n}; };
    // With w=4 and a=5 (x=1, y=1): A=4, B=1, C=2, D=0. At x=3, C stays unavailable.
    ctx.a = ctx.mb_x > 0 ? same(a - 1) : Neighbour{};
    ctx.b = ctx.c = ctx.d = Neighbour{};
    if (a >= w) {
        ctx.b = same(a - w);
        if (ctx.mb_x + 1 < w) ctx.c = same(a - w + 1);
        if (ctx.mb_x > 0) ctx.d = same(a - w - 1);
    }
    MbInfo& mb = ctx.current();
    // The reset comes before the slice number is stored, so later neighbours see this macroblock
    // as part of this slice.
    mb = MbInfo{};
    mb.slice_number = s;
    ctx.coded_mask = 0;
}

void set_mb_qp(MbInfo& mb, const H264Pps& pps, int qp) {
    mb.qp = static_cast<uint8_t>(qp);
    // The offset QP is clamped to 0..51 before the table lookup. Cr uses the second offset.
    mb.qp_cb = static_cast<uint8_t>(tables::chroma_qp(std::clamp(qp + pps.chroma_qp_index_offset, 0, 51)));
    mb.qp_cr = static_cast<uint8_t>(tables::chroma_qp(std::clamp(qp + pps.second_chroma_qp_index_offset, 0, 51)));
}

void store_mb_qp(SliceContext& ctx) { set_mb_qp(ctx.current(), *ctx.pps, ctx.qp); }

void flush_coefficients(SliceContext& ctx) {
    MbInfo& mb = ctx.current();
    mb.coded_mask = ctx.coded_mask;
    std::vector<int16_t>& out = *ctx.coefficients;
    // The offset is recorded even when nothing is coded, so it then equals the vector's end.
    mb.coeff_offset = static_cast<uint32_t>(out.size());
    if (ctx.coded_mask == 0) return;
    // Bits below kLuma8x8Bit stand for 16-coefficient blocks and the bits above for 64-coefficient
    // blocks. Two low bits and one high bit grow out by 96.
    const auto blocks_4x4 = static_cast<size_t>(__builtin_popcount(ctx.coded_mask & ((1u << kLuma8x8Bit) - 1)));
    const auto blocks_8x8 = static_cast<size_t>(__builtin_popcount(ctx.coded_mask >> kLuma8x8Bit));
    size_t at = out.size();
    out.resize(at + 16 * blocks_4x4 + 64 * blocks_8x8);
    for (uint32_t mask = ctx.coded_mask; mask != 0; mask &= mask - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        const size_t count = bit < kLuma8x8Bit ? 16 : 64;
        int32_t* src = ctx.scratch.data() + (bit < kLuma8x8Bit ? 16 * bit : 64 * (bit - kLuma8x8Bit));
        for (size_t i = 0; i < count; ++i) out[at + i] = static_cast<int16_t>(src[i]);
        // Each copied scratch block is zeroed, so the next macroblock starts from zeros. Values
        // are narrowed to int16_t.
        std::fill_n(src, count, 0);
        at += count;
    }
    ctx.coded_mask = 0;
}

int predict_intra_mode(SliceContext& ctx, int x, int y) {
    const MbInfo& cur = ctx.current();
    const auto neighbour_mode = [&](const Neighbour& n, int index) -> int {
        // -2 marks a neighbour as unusable, either absent or not intra under constrained intra
        // prediction. A negative stored mode counts as 2.
        if (!n.available) return -2;
        const MbInfo& mb = ctx.at(n.address);
        if (ctx.constrained_intra_pred_flag && !(mb.flags & kMbIntra)) return -2;
        return mb.intra_modes[index] < 0 ? 2 : mb.intra_modes[index];
    };
    // Index 3+4y is the left neighbour's rightmost column, and x+12 is the upper neighbour's
    // bottom row.
    const int mode_a = x > 0 ? cur.intra_modes[x - 1 + 4 * y] : neighbour_mode(ctx.a, 3 + 4 * y);
    const int mode_b = y > 0 ? cur.intra_modes[x + 4 * (y - 1)] : neighbour_mode(ctx.b, x + 12);
    // If either side is unusable the result is 2; otherwise it is the smaller mode.
    if (mode_a < 0 || mode_b < 0) return 2;
    return std::min(mode_a, mode_b);
}

namespace {
// Component 0 takes 16 entries in a 4-wide grid. Components 1 and 2 take 4 entries each in 2-wide
// grids at 16 and 20.
int base_of(int component) { return component == 0 ? 0 : component == 1 ? 16 : 20; }
int stride_of(int component) { return component == 0 ? 4 : 2; }
}  // namespace

NeighbourCount total_coeff_left(const SliceContext& ctx, int component, int x, int y) {
    const int base = base_of(component), stride = stride_of(component);
    if (x > 0) return {true, ctx.current().total_coeff[base + (x - 1) + stride * y]};
    if (!ctx.a.available) return {};
    // Reads the neighbour's rightmost column: component 1 with y=1 gives 16+1+2=19.
    return {true, ctx.at(ctx.a.address).total_coeff[base + (stride - 1) + stride * y]};
}

NeighbourCount total_coeff_above(const SliceContext& ctx, int component, int x, int y) {
    const int base = base_of(component), stride = stride_of(component);
    if (y > 0) return {true, ctx.current().total_coeff[base + x + stride * (y - 1)]};
    if (!ctx.b.available) return {};
    // Reads the neighbour's bottom row: component 0 with x=2 gives 0+2+12=14.
    return {true, ctx.at(ctx.b.address).total_coeff[base + x + stride * (stride - 1)]};
}

}  // namespace slice
}  // namespace slx::h264

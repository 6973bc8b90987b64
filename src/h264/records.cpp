/*
 * Publishes one picture's motion field to other pictures and polls for it with a growing back-off,
 * sizes and resets motion fields, and runs the per-macroblock steps of slice parsing. For each
 * macroblock, start_mb runs first: it steps the position, checks the four neighbours against the
 * slice number, blanks the record and marks the motion unused. load_neighbour_motion then copies
 * the neighbours' motion into the cache. Residual scaling leaves coefficients in ctx.scratch with
 * bits in ctx.coded_mask, and flush_coefficients moves them out and zeroes the scratch.
 */
#include "h264/records.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "h264/tables.hpp"
#include "par/thread.hpp"

namespace slx::h264 {

std::atomic<WaitFunction> wait_hook{nullptr};

namespace {

void park_micros(uint32_t micros) { par::current_thread()->park_for(std::chrono::microseconds(micros)); }

}  // namespace

void install_wait() {
    WaitFunction empty = nullptr;
    // The exchange succeeds only while the hook is null, so later calls from any thread keep the
    // first installed function.
    wait_hook.compare_exchange_strong(empty, &park_micros, std::memory_order_acq_rel);
}

void MotionFieldCell::publish(std::shared_ptr<const MotionField> f) {
    // The old field is destroyed only after the guard's scope ends, so freeing its vectors happens
    // outside the spin lock.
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
    if (failed < UINT32_MAX) ++failed;
    const WaitFunction wait = wait_hook.load(std::memory_order_acquire);
    // Polls 1 to 40 only pause. From poll 41 the sleep doubles every four polls, starting at 25
    // µs: 45 gives 50 and 57 gives 400. From 65 on, 25 << 6 = 1600 is capped to 1000.
    if (failed >= 41 && wait != nullptr) {
        wait(std::min<uint32_t>(25u << std::min<uint32_t>((failed - 41) / 4, 6), 1000));
    } else {
        par::cpu_pause();
    }
}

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
    reset_motion_field(f, width_mbs, height_mbs);
    return f;
}

void reset_motion_field(MotionField& f, size_t width_mbs, size_t height_mbs) {
    // Each list gets 16 vectors and 4 reference indices per macroblock.
    const size_t mbs = width_mbs * height_mbs;
    for (int l = 0; l < 2; ++l) {
        f.mv[l].assign(16 * mbs, MotionField::Mv{});
        f.ref_idx[l].assign(4 * mbs, int8_t{-1});
        f.ref_id[l].assign(4 * mbs, no_picture);
    }
    f.width_mbs = width_mbs;
    f.height_mbs = height_mbs;
}

void mark_lists_unused(MotionField& f, size_t mb_x, size_t mb_y) {
    const MotionField::MbOrigin at = f.origin(mb_x, mb_y);
    for (std::vector<int8_t>& refs : f.ref_idx) {
        int8_t* r = refs.data() + at.first8;
        r[0] = r[1] = r[at.stride8] = r[at.stride8 + 1] = -1;
    }
}

int ref_idx_at(const MotionField& f, size_t x4, size_t y4, int list) {
    // Halving both 4x4 coordinates gives the 8x8 block. For example, x4 5 and y4 3 in a picture 10
    // macroblocks wide give 2 + 20·1 = 22.
    return f.ref_idx[static_cast<size_t>(list)][x4 / 2 + 2 * f.width_mbs * (y4 / 2)];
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

namespace {

using Mv = MotionField::Mv;

// Reads the neighbours' motion of one list into the cache.
void load_list(SliceContext& ctx, size_t l) {
    MotionCache& m = ctx.motion_cache;
    const MotionField& f = *ctx.motion;
    Mv* mv = m.mv[l].data();
    int8_t* ref = m.ref[l].data();
    // In the cache, vector index x4+1+8·(y4+1) puts D at 0, the row above at 1..4, C at 5 and the
    // left column at 8, 16, 24 and 32. Reference index ((x4+2)>>1)+4·((y4+2)>>1) puts D at 0,
    // above at 1..2, C at 3 and left at 4 and 8. Entries of absent neighbours keep earlier values.
    const auto [first4, first8, stride4, stride8] = f.origin(ctx.mb_x, ctx.mb_y);
    if (ctx.mb_y > 0) {
        // The bottom row of the macroblocks above: D, B and C.
        const Mv* above = f.mv[l].data() + first4 - stride4;
        const int8_t* above_ref = f.ref_idx[l].data() + first8 - stride8;
        if (ctx.b.available) {
            std::copy_n(above, 4, mv + 1);
            ref[1] = above_ref[0];
            ref[2] = above_ref[1];
        }
        if (ctx.c.available) {
            mv[5] = above[4];
            ref[3] = above_ref[2];
        }
        if (ctx.d.available) {
            mv[0] = above[-1];
            ref[0] = above_ref[-1];
        }
    }
    if (ctx.a.available) {
        const Mv* left = f.mv[l].data() + first4 - 1;
        const int8_t* left_ref = f.ref_idx[l].data() + first8 - 1;
        for (size_t y = 0; y < 4; ++y) mv[MotionCache::stride * (y + 1)] = left[stride4 * y];
        ref[4] = left_ref[0];
        ref[8] = left_ref[stride8];
    }
}

// The bits of MotionCache::available for the neighbours that exist.
uint64_t available_neighbours(const SliceContext& ctx) {
    constexpr int row = MotionCache::stride;
    uint64_t available = 0;
    // These bits match load_list's vector indices: 0x1E is bits 1..4 for the row above, 0x20 is
    // bit 5 for C and 0x01 is bit 0 for D.
    if (ctx.a.available)
        available |= uint64_t{1} << row | uint64_t{1} << 2 * row | uint64_t{1} << 3 * row | uint64_t{1} << 4 * row;
    if (ctx.b.available) available |= 0x1E;
    if (ctx.c.available) available |= 0x20;
    if (ctx.d.available) available |= 0x01;
    return available;
}

}  // namespace

void load_neighbour_motion(SliceContext& ctx) {
    ctx.motion_cache.available = available_neighbours(ctx);
    load_list(ctx, 0);
    if (ctx.slice_type == SliceB) load_list(ctx, 1);
}

void start_mb(SliceContext& ctx, size_t a) {
    const size_t w = ctx.width_mbs;
    const uint16_t s = ctx.slice_number;
    // ctx.mb_address still holds the previous address, which move_mb_position needs in order to
    // decide whether it can step.
    move_mb_position(ctx.mb_address, a, w, ctx.mb_x, ctx.mb_y);
    ctx.mb_address = a;
    // Each neighbour is written field by field: a chained assignment made
    // the compiler reload a neighbour it had just stored, a wide load that
    // cannot be forwarded from the narrow stores and waits for them to drain.
    const auto set = [&](Neighbour& n, bool exists, size_t address) {
        // The && keeps at() from running for absent neighbours, whose address may have wrapped (a
        // - 1 at address 0).
        n.available = exists && ctx.at(address).slice_number == s;
        n.address = exists ? address : 0;
    };
    const bool left = ctx.mb_x > 0, above = a >= w, right = ctx.mb_x + 1 < w;
    set(ctx.a, left, a - 1);
    set(ctx.b, above, a - w);
    set(ctx.c, above && right, a - w + 1);
    set(ctx.d, above && left, a - w - 1);
    // The first line copied from a constant (a temporary record cost a
    // string store); the vector differences are left until a macroblock
    // has some.
    static constexpr MbInfo blank{};
    MbInfo& mb = ctx.current();
    // Resetting the first 64 bytes clears flags (so MbMvd is unset) and total_coeff, and sets
    // intra_modes back to -1.
    std::memcpy(static_cast<void*>(&mb), &blank, offsetof(MbInfo, mvd_l0));
    mb.slice_number = s;
    ctx.coded_mask = 0;
    // Until the macroblock stores its motion, neither list is used: the
    // picture's motion field is not cleared in advance.
    inter_mb::mark_lists_unused(*ctx.motion, ctx.mb_x, ctx.mb_y);
}

void set_mb_qp(MbInfo& mb, const H264Pps& pps, int qp) {
    mb.qp = static_cast<uint8_t>(qp);
    mb.qp_cb = static_cast<uint8_t>(tables::chroma_qp(std::clamp(qp + pps.chroma_qp_index_offset, 0, 51)));
    mb.qp_cr = static_cast<uint8_t>(tables::chroma_qp(std::clamp(qp + pps.second_chroma_qp_index_offset, 0, 51)));
}

void store_mb_qp(SliceContext& ctx) {
    MbInfo& mb = ctx.current();
    // Chroma QPs are recomputed only when the luma QP changes. Because chroma_qp_source starts at
    // -1, the first call computes them.
    if (ctx.qp != ctx.chroma_qp_source) {
        set_mb_qp(mb, *ctx.pps, ctx.qp);
        ctx.chroma_qp_source = ctx.qp;
        ctx.qp_cb = mb.qp_cb;
        ctx.qp_cr = mb.qp_cr;
        return;
    }
    mb.qp = static_cast<uint8_t>(ctx.qp);
    mb.qp_cb = ctx.qp_cb;
    mb.qp_cr = ctx.qp_cr;
}

namespace {

// Appends a block of n coefficients and clears it for the next macroblock.
template <size_t n>
void move_block(std::vector<int16_t>& out, int32_t* src) {
    out.insert(out.end(), src, src + n);
    // Zeroing the scratch lets the next macroblock's stores write only its non-zero coefficients.
    std::fill_n(src, n, 0);
}

}  // namespace

void flush_coefficients(SliceContext& ctx) {
    MbInfo& mb = ctx.current();
    mb.coded_mask = ctx.coded_mask;
    std::vector<int16_t>& out = *ctx.coefficients;
    mb.coeff_offset = static_cast<uint32_t>(out.size());
    // Set bits are taken lowest first, so blocks follow coeff_offset in bit order. Bits 0..23 are
    // 16-value blocks at 16·bit, and bits 24..27 are 64-value quadrants at 64·(bit-24). For
    // example, bits 17 and 25 append Cb block 1, then quadrant 1.
    for (uint32_t mask = ctx.coded_mask; mask != 0; mask &= mask - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if (bit < luma_8x8_bit) move_block<16>(out, ctx.scratch.data() + 16 * bit);
        else move_block<64>(out, ctx.scratch.data() + 64 * (bit - luma_8x8_bit));
    }
    ctx.coded_mask = 0;
}

int predict_intra_mode(SliceContext& ctx, int x, int y) {
    const MbInfo& cur = ctx.current();
    const auto neighbour_mode = [&](const Neighbour& n, int index) -> int {
        if (!n.available) return -2;
        const MbInfo& mb = ctx.at(n.address);
        if (ctx.constrained_intra_pred_flag && !(mb.flags & MbIntra)) return -2;
        return mb.intra_modes[index] < 0 ? 2 : mb.intra_modes[index];
    };
    // x and y index 4x4 blocks in raster order. At the macroblock edge, the left neighbour's
    // column 3 (3+4y) or the above neighbour's row 3 (x+12) is read instead. For example, x 0, y 2
    // reads the left record's index 11.
    const int mode_a = x > 0 ? cur.intra_modes[x - 1 + 4 * y] : neighbour_mode(ctx.a, 3 + 4 * y);
    const int mode_b = y > 0 ? cur.intra_modes[x + 4 * (y - 1)] : neighbour_mode(ctx.b, x + 12);
    if (mode_a < 0 || mode_b < 0) return 2;
    return std::min(mode_a, mode_b);
}

}  // namespace slice
}  // namespace slx::h264

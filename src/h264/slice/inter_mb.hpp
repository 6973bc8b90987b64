#pragma once

// Motion of inter macroblocks: neighbour motion, vector prediction, the
// skipped macroblocks and the prediction syntax of both entropy decoders.

#include <algorithm>
#include <array>
#include <cstdint>

#include "h264/error.hpp"
#include "h264/rbsp.hpp"
#include "h264/records.hpp"

namespace slx::h264 {

// The motion of a neighbouring 4x4 block as vector prediction sees it.
struct NeighbourMotion {
    bool available = false;  // the block exists, is in the slice and is decoded
    int ref_idx = -1;        // -1 for intra blocks and unused lists
    MotionField::Mv mv{};
};

namespace mvpred {

// Partition shapes with their own prediction rules.
enum class Shape : uint8_t { Other, Wide16x8, Tall8x16 };

// Neighbours A, B and C (D standing in for a missing C) of the partition at
// 4x4 position (x4, y4) of the current macroblock, w4 blocks wide, from the
// motion cache: blocks of the macroblock count once marked decoded. Inline:
// with the whole macroblock's constant position it is a few loads.
inline std::array<NeighbourMotion, 3> neighbours(const SliceContext& ctx, int list, int x4, int y4, int w4) {
    const MotionCache& m = ctx.motion_cache;
    const auto l = static_cast<size_t>(list);
    const auto at = [&](int x, int y) {
        NeighbourMotion n;
        const int i = MotionCache::index(x, y);
        if ((m.available >> i) & 1)
            n = {true, m.ref[l][static_cast<size_t>(MotionCache::ref_index(x, y))], m.mv[l][static_cast<size_t>(i)]};
        return n;
    };
    std::array<NeighbourMotion, 3> n{at(x4 - 1, y4), at(x4, y4 - 1), at(x4 + w4, y4 - 1)};
    if (!n[2].available) n[2] = at(x4 - 1, y4 - 1);
    return n;
}

// Neighbours A, B and C (D standing in for a missing C) of the whole
// macroblock, read straight from the motion field: all that skipped and
// direct macroblocks predict from.
inline std::array<NeighbourMotion, 3> macroblock_neighbours(const SliceContext& ctx, size_t list) {
    const MotionField& f = *ctx.motion;
    const auto [first4, first8, stride4, stride8] = f.origin(ctx.mb_x, ctx.mb_y);
    const MotionField::Mv* mv = f.mv[list].data();
    const int8_t* ref = f.ref_idx[list].data();
    const auto at = [&](size_t i4, size_t i8) { return NeighbourMotion{true, ref[i8], mv[i4]}; };
    std::array<NeighbourMotion, 3> n{};
    if (ctx.a.available) n[0] = at(first4 - 1, first8 - 1);
    if (ctx.b.available) n[1] = at(first4 - stride4, first8 - stride8);
    if (ctx.c.available) n[2] = at(first4 - stride4 + 4, first8 - stride8 + 2);
    else if (ctx.d.available) n[2] = at(first4 - stride4 - 1, first8 - stride8 - 1);
    return n;
}

inline int16_t median3(int16_t a, int16_t b, int16_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The predicted vector for a partition (part 0 or 1 of a two-part shape).
inline MotionField::Mv median(std::array<NeighbourMotion, 3> n, int ref_idx, Shape shape, int part) {
    NeighbourMotion& a = n[0];
    NeighbourMotion& b = n[1];
    NeighbourMotion& c = n[2];
    if (!b.available && !c.available && a.available) b = c = a;
    if (shape == Shape::Wide16x8) {
        if (part == 0 && b.ref_idx == ref_idx) return b.mv;
        if (part == 1 && a.ref_idx == ref_idx) return a.mv;
    } else if (shape == Shape::Tall8x16) {
        if (part == 0 && a.ref_idx == ref_idx) return a.mv;
        if (part == 1 && c.ref_idx == ref_idx) return c.mv;
    }
    const int matches = (a.ref_idx == ref_idx) + (b.ref_idx == ref_idx) + (c.ref_idx == ref_idx);
    if (matches == 1) return a.ref_idx == ref_idx ? a.mv : b.ref_idx == ref_idx ? b.mv : c.mv;
    return {median3(a.mv.x, b.mv.x, c.mv.x), median3(a.mv.y, b.mv.y, c.mv.y)};
}

}  // namespace mvpred

namespace inter_mb {

// Sets the reference index of the 8x8 blocks a partition covers.
inline void set_partition_ref(SliceContext& ctx, int list, int x4, int y4, int w4, int h4, int ref_idx) {
    int8_t* ref = ctx.motion_cache.ref[static_cast<size_t>(list)].data();
    for (int y = y4; y < y4 + h4; y += 2)
        for (int x = x4; x < x4 + w4; x += 2) ref[MotionCache::ref_index(x, y)] = static_cast<int8_t>(ref_idx);
}
// Sets the vector of the w4 x h4 4x4 blocks at (x4, y4) of the current macroblock.
inline void set_partition_mv(SliceContext& ctx, int list, int x4, int y4, int w4, int h4, MotionField::Mv mv) {
    MotionField::Mv* row = ctx.motion_cache.mv[static_cast<size_t>(list)].data() + MotionCache::index(x4, y4);
    for (int y = 0; y < h4; ++y, row += MotionCache::stride)
        for (int x = 0; x < w4; ++x) row[x] = mv;
}
// Marks the w4 x h4 4x4 blocks at (x4, y4) decoded for the vector prediction of later partitions.
inline void mark_decoded(SliceContext& ctx, int x4, int y4, int w4, int h4) {
    ctx.motion_cache.available |= MotionCache::block_bits(x4, y4, w4, h4);
}
// Clears the current macroblock's motion in the cache: lists unused, vectors zero.
void clear_motion(SliceContext& ctx);
// Stores an intra macroblock's motion in the slice's lists: no reference and
// the zero vectors that later neighbours' vector prediction reads.
void store_intra_motion(SliceContext& ctx);
// Stores the current macroblock's motion from the cache into the motion field.
void store_motion(SliceContext& ctx);
// Stores one reference index and vector of a list for the whole macroblock.
void store_uniform_motion(SliceContext& ctx, int list, int ref_idx, MotionField::Mv mv);
// The same for both lists of a B macroblock at once.
void store_uniform_lists(SliceContext& ctx, const int (&ref_idx)[2], const MotionField::Mv (&mv)[2]);
// P_Skip or B_Skip: motion from the neighbours (or direct), QP unchanged, no residual.
H264Result<void> predict_skip(SliceContext& ctx);
// The prediction syntax of inter macroblocks as each entropy decoder reads it.
class InterSyntaxReader {
public:
    virtual ~InterSyntaxReader() = default;
    virtual H264Result<uint32_t> sub_mb_type() = 0;
    // ref_idx of the 8x8 block (x8, y8) where a partition starts.
    virtual H264Result<int> ref_idx(int list, int x8, int y8, uint32_t active) = 0;
    virtual H264Result<int32_t> mvd(int list, int x4, int y4, int component) = 0;
};

// mb_pred() or sub_mb_pred() of an inter macroblock (P 0..4, B 0..22): reads
// them, sets the motion, mvd magnitudes and flags. True when the partitions
// allow the 8x8 transform.
H264Result<bool> decode_inter_pred(SliceContext& ctx, InterSyntaxReader& r, uint32_t mb_type);
// An inter macroblock of a CAVLC slice with its residual.
H264Result<void> decode_cavlc_inter(SliceContext& ctx, RbspReader& r, uint32_t mb_type);

}  // namespace inter_mb
}  // namespace slx::h264

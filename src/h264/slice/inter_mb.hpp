#pragma once

// Motion of inter macroblocks: neighbour motion, vector prediction, the
// skipped macroblocks and the prediction syntax of both entropy decoders.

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
// 4x4 position (x4, y4) of the current macroblock, w4 blocks wide. decoded
// holds a bit per 4x4 block of the macroblock whose motion is already set.
std::array<NeighbourMotion, 3> neighbours(const SliceContext& ctx, int list, int x4, int y4, int w4, uint16_t decoded);
// The predicted vector for a partition (part 0 or 1 of a two-part shape).
MotionField::Mv median(std::array<NeighbourMotion, 3> n, int ref_idx, Shape shape, int part);

}  // namespace mvpred

namespace inter_mb {

// Sets the reference index and picture id of the 8x8 blocks a partition covers.
inline void set_partition_ref(SliceContext& ctx, int list, int x4, int y4, int w4, int h4, int ref_idx) {
    MotionField& f = *ctx.motion;
    const auto& refs = list == 0 ? ctx.ref_lists->l0 : ctx.ref_lists->l1;
    const int32_t id = static_cast<size_t>(ref_idx) < refs.size() ? refs[static_cast<size_t>(ref_idx)].id : no_picture;
    const size_t stride = 2 * f.width_mbs;
    const size_t first =
        2 * ctx.mb_x + static_cast<size_t>(x4 / 2) + stride * (2 * ctx.mb_y + static_cast<size_t>(y4 / 2));
    int8_t* idx = f.ref_idx[static_cast<size_t>(list)].data() + first;
    int32_t* ids = f.ref_id[static_cast<size_t>(list)].data() + first;
    const int w8 = (x4 + w4 + 1) / 2 - x4 / 2, h8 = (y4 + h4 + 1) / 2 - y4 / 2;
    for (int y = 0; y < h8; ++y, idx += stride, ids += stride)
        for (int x = 0; x < w8; ++x) {
            idx[x] = static_cast<int8_t>(ref_idx);
            ids[x] = id;
        }
}
// Sets the vector of the w4 x h4 4x4 blocks at (x4, y4) of the current macroblock.
inline void set_partition_mv(SliceContext& ctx, int list, int x4, int y4, int w4, int h4, MotionField::Mv mv) {
    MotionField& f = *ctx.motion;
    const size_t stride = 4 * f.width_mbs;
    MotionField::Mv* row = f.mv[static_cast<size_t>(list)].data() + 4 * ctx.mb_x + static_cast<size_t>(x4) +
                           stride * (4 * ctx.mb_y + static_cast<size_t>(y4));
    for (int y = 0; y < h4; ++y, row += stride)
        for (int x = 0; x < w4; ++x) row[x] = mv;
}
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

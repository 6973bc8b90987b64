#pragma once

// The state one slice segment's block decoding shares, and the coding
// quadtree that decodes each CTU with it.

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/error.hpp"
#include "hevc/cabac/engine.hpp"
#include "hevc/decoder/pic_context.hpp"
#include "hevc/decoder/picture.hpp"
#include "hevc/params/slice_header.hpp"

namespace slx::hevc {

// ScalingFactor m[x][y] per size (4x4 to 32x32) and matrixId, row by row.
struct ScalingFactors {
    std::array<std::array<uint8_t, 16>, 6> m4{};
    std::array<std::array<uint8_t, 64>, 6> m8{};
    std::array<std::array<uint8_t, 256>, 6> m16{};
    std::array<std::array<uint8_t, 1024>, 2> m32{};

    const uint8_t* factors(unsigned log2_size, unsigned matrix_id) const;
};

enum class PartMode : uint8_t {
    Part2Nx2N = 0,
    Part2NxN,
    PartNx2N,
    PartNxN,
    Part2NxnU,
    Part2NxnD,
    PartnLx2N,
    PartnRx2N
};

struct CtuContext {
    std::array<int32_t, 1024> coefficients{};
    // Intermediate samples of the two lists of a prediction block, less
    // intermediate_offset.
    std::array<std::array<int16_t, 64 * 64>, 2> prediction{};
    SliceRefs refs;
    const HevcSps* sps = nullptr;
    const HevcPps* pps = nullptr;
    const HevcSliceHeader* header = nullptr;
    const ScalingFactors* scaling = nullptr;
    HevcPicContext* pic = nullptr;
    HevcPicture* picture = nullptr;
    CabacEngine engine;
    CabacContexts contexts{};
    unsigned bit_depth = 8;
    int32_t slice_qp_y = 26;
    int32_t qp_y_prev = 26;
    int32_t qp_y = 26;
    int32_t qp_y_pred = 26;
    int32_t cu_qp_delta_val = 0;
    unsigned log2_min_cu_qp_delta_size = 6;
    unsigned intra_pred_mode_c = 1;
    unsigned ct_depth = 0;
    // The CTB being decoded: its size less one, and whether the CTBs left of
    // and above it may be used.
    uint32_t ctb_mask = 63;
    bool left_ctb_available = false;
    bool above_ctb_available = false;
    bool is_cu_qp_delta_coded = false;
    bool cu_transquant_bypass = false;
    bool intra = false;
    PartMode part_mode = PartMode::Part2Nx2N;
};

namespace hevc_ctu {

MediaResult<void> decode_coding_quadtree(CtuContext& ctx, uint32_t x0, uint32_t y0, unsigned log2_cb_size,
                                         unsigned cqt_depth);
MediaResult<void> decode_coding_unit(CtuContext& ctx, uint32_t x0, uint32_t y0, unsigned log2_cb_size);
MediaResult<void> read_pcm_samples(CtuContext& ctx, uint32_t x0, uint32_t y0, unsigned log2_cb_size);

// The arguments of one transform tree node.
struct TransformNode {
    uint32_t x0, y0, x_base, y_base;
    unsigned log2_size, depth, blk_idx;
    bool parent_cbf_cb, parent_cbf_cr;
};
MediaResult<void> decode_transform_tree(CtuContext& ctx, const TransformNode& node, unsigned max_trafo_depth,
                                        bool intra_split, bool inter_split);

// Block grid writers over a luma rectangle, cut at the grid's edge.
template <class Write>
void for_blocks(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t w, uint32_t h, Write write) {
    const uint32_t x_end = std::min((x + w) >> 2, pic.width4);
    const uint32_t y_end = std::min((y + h) >> 2, pic.height4);
    for (uint32_t by = y >> 2; by < y_end; ++by)
        for (uint32_t bx = x >> 2; bx < x_end; ++bx) write(pic.block_info[by * pic.width4 + bx]);
}
// Which edges of a block its left and top sides are for deblocking: a
// coding block's are both.
enum class EdgeKind : uint8_t { Transform, Prediction, Both };
void mark_edges(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t w, uint32_t h, EdgeKind kind);
void set_intra_dc(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t size);
void set_block_flags_alt(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t size);
void store_qp(CtuContext& ctx, uint32_t x, uint32_t y, uint32_t size);

}  // namespace hevc_ctu
}  // namespace slx::hevc

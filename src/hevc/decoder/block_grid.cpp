/*
 * Writes per-4x4-block facts into the picture's block_info grid, stored row by row width4 blocks
 * wide: deblocking edge flags on a block's left and top sides, intra mode 1, the pcm_unfiltered
 * flag and the luma QP. The rectangle setters go through for_blocks; mark_edges walks only the one
 * column and row it marks.
 */
#include "hevc/decoder/ctu.hpp"

namespace slx::hevc::hevc_ctu {

void mark_edges(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t w, uint32_t h, EdgeKind kind) {
    const uint32_t bx = x >> 2, by = y >> 2;
    if (bx >= pic.width4 || by >= pic.height4) return;
    // Prediction marks only the prediction flags, Transform only the transform flags, any other
    // kind both.
    const bool transform = kind != EdgeKind::Prediction;
    const bool prediction = kind != EdgeKind::Transform;
    BlockInfo* const first = &pic.block_info[size_t{by} * pic.width4 + bx];
    // Only edges on the 8x8 grid are filtered, so no other edge is marked.
    if ((x & 7) == 0) {
        const auto left = static_cast<uint8_t>((transform ? block_flag::transform_left : 0) |
                                               (prediction ? block_flag::prediction_left : 0));
        // Clipped to the picture: x 8, y 4, h 8 gives by 1 and rows min(3, height4) - 1 = 2; y 4
        // is off the grid, so no top edge.
        const uint32_t rows = std::min((y + h) >> 2, pic.height4) - by;
        for (uint32_t row = 0; row < rows; ++row) first[size_t{row} * pic.width4].flags |= left;
    }
    if ((y & 7) == 0) {
        const auto top = static_cast<uint8_t>((transform ? block_flag::transform_top : 0) |
                                              (prediction ? block_flag::prediction_top : 0));
        const uint32_t columns = std::min((x + w) >> 2, pic.width4) - bx;
        for (uint32_t column = 0; column < columns; ++column) first[column].flags |= top;
    }
}

void set_intra_dc(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t size) {
    for_blocks(pic, x, y, size, size, [](BlockInfo& b) { b.intra_mode = 1; });
}

void set_block_flags_alt(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t size) {
    for_blocks(pic, x, y, size, size, [](BlockInfo& b) { b.flags |= block_flag::pcm_unfiltered; });
}

void store_qp(CtuContext& ctx, uint32_t x, uint32_t y, uint32_t size) {
    // Stored as int8_t per block; qp_y_prev then holds the same value for what is decoded next.
    const auto qp = static_cast<int8_t>(ctx.qp_y);
    for_blocks(*ctx.pic, x, y, size, size, [qp](BlockInfo& b) { b.qp_y = qp; });
    ctx.qp_y_prev = ctx.qp_y;
}

}  // namespace slx::hevc::hevc_ctu

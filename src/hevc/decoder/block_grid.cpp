#include "hevc/decoder/ctu.hpp"

namespace slx::hevc::hevc_ctu {

void mark_edges(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool transform) {
    const uint8_t left = transform ? block_flag::transform_left : block_flag::prediction_left;
    const uint8_t top = transform ? block_flag::transform_top : block_flag::prediction_top;
    for_blocks(pic, x, y, 4, h, [&](BlockInfo& b) { b.flags |= left; });
    for_blocks(pic, x, y, w, 4, [&](BlockInfo& b) { b.flags |= top; });
}

void set_intra_dc(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t size) {
    for_blocks(pic, x, y, size, size, [](BlockInfo& b) { b.intra_mode = 1; });
}

void set_block_flags_alt(HevcPicContext& pic, uint32_t x, uint32_t y, uint32_t size) {
    for_blocks(pic, x, y, size, size, [](BlockInfo& b) { b.flags |= block_flag::pcm_unfiltered; });
}

void store_qp(CtuContext& ctx, uint32_t x, uint32_t y, uint32_t size) {
    const auto qp = static_cast<int8_t>(ctx.qp_y);
    for_blocks(*ctx.pic, x, y, size, size, [qp](BlockInfo& b) { b.qp_y = qp; });
    ctx.qp_y_prev = ctx.qp_y;
}

}  // namespace slx::hevc::hevc_ctu

#pragma once

// The per-picture scan tables and block grid of the block decoding.

#include <cstdint>
#include <vector>

#include "hevc/decoder/motion.hpp"
#include "hevc/decoder/picture.hpp"
#include "hevc/decoder/sao.hpp"
#include "hevc/params/pps.hpp"
#include "hevc/params/slice_header.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

enum class PredMode : uint8_t { None = 0, Intra = 1, Inter = 2 };

// Flags of a 4x4 block.
namespace block_flag {
inline constexpr uint8_t transquant_bypass = 1;
inline constexpr uint8_t pcm_unfiltered = 2;
inline constexpr uint8_t luma_cbf = 4;
inline constexpr uint8_t transform_left = 8;
inline constexpr uint8_t transform_top = 16;
inline constexpr uint8_t prediction_left = 32;
inline constexpr uint8_t prediction_top = 64;
}  // namespace block_flag

// What later blocks and the in-loop filters read of one 4x4 luma block.
struct BlockInfo {
    uint8_t skip = 0;
    PredMode pred_mode = PredMode::None;
    uint8_t depth = 0;
    uint8_t intra_mode = 0;
    int8_t qp_y = 0;
    uint8_t flags = 0;
};

struct HevcPicContext {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t width4 = 0;
    uint32_t height4 = 0;
    unsigned ctb_log2 = 0;
    unsigned min_tb_log2 = 0;
    uint32_t width_in_ctbs = 0;
    uint32_t height_in_ctbs = 0;
    uint32_t width_in_min_tbs = 0;
    std::vector<uint32_t> col_bd;
    std::vector<uint32_t> row_bd;
    std::vector<uint32_t> ctb_addr_rs_to_ts;
    std::vector<uint32_t> ctb_addr_ts_to_rs;
    std::vector<uint16_t> tile_id;
    std::vector<uint32_t> min_tb_addr_zs;
    std::vector<int32_t> slice_addr;
    // Per CTB, the position in slice_headers of the slice that decoded it.
    std::vector<uint16_t> slice_index;
    // The headers of the picture's independent slice segments in decoding
    // order; they belong to the caller's job.
    std::vector<const HevcSliceHeader*> slice_headers;
    std::vector<SaoParams> sao;
    std::vector<BlockInfo> block_info;
    // Read only where the block's prediction mode is Inter: never cleared.
    std::vector<HevcMotion> motion;
    // Per component, the deblocked samples SAO keeps while it filters in
    // place, kept here so that a reused context reuses their memory.
    std::vector<uint16_t, OverwriteAllocator<uint16_t>> sao_bands[3];

    uint32_t pic_size_in_ctbs() const { return width_in_ctbs * height_in_ctbs; }
    uint32_t ctb_addr_of(uint32_t x, uint32_t y) const { return (y >> ctb_log2) * width_in_ctbs + (x >> ctb_log2); }
    BlockInfo& block(uint32_t x, uint32_t y) { return block_info[(y >> 2) * width4 + (x >> 2)]; }
    const BlockInfo& block(uint32_t x, uint32_t y) const { return block_info[(y >> 2) * width4 + (x >> 2)]; }
    const HevcMotion& motion_at(uint32_t x, uint32_t y) const { return motion[(y >> 2) * width4 + (x >> 2)]; }
    const HevcSliceHeader& slice_of(uint32_t ctb_rs) const { return *slice_headers[slice_index[ctb_rs]]; }
};

namespace hevc_pic {

// The scan tables for a picture of the SPS cut into the PPS's tiles, with
// every CTB unstarted and the block grid cleared.
HevcPicContext make_pic_context(const HevcSps& sps, const HevcPps& pps);
// The same in the buffers of an earlier picture's context, which keep their
// memory.
void reset_pic_context(HevcPicContext& pic, const HevcSps& sps, const HevcPps& pps);

// Where a block lies for the availability of its neighbours: its z-scan
// address and its CTB, worked out once for a block that asks about several.
struct ZscanPlace {
    uint32_t zs = 0;
    uint32_t ctb = 0;
};

inline ZscanPlace zscan_place(const HevcPicContext& pic, int32_t x, int32_t y) {
    const unsigned shift = pic.min_tb_log2;
    return {pic.min_tb_addr_zs[(y >> shift) * pic.width_in_min_tbs + (x >> shift)], pic.ctb_addr_of(x, y)};
}

// Whether the neighbouring luma position may be used by the block at the
// current place (z-scan order, same slice, same tile).
inline bool zscan_available(const HevcPicContext& pic, ZscanPlace curr, int32_t x_nb, int32_t y_nb) {
    if (x_nb < 0 || y_nb < 0 || static_cast<uint32_t>(x_nb) >= pic.width || static_cast<uint32_t>(y_nb) >= pic.height)
        return false;
    const ZscanPlace nb = zscan_place(pic, x_nb, y_nb);
    if (nb.zs > curr.zs) return false;
    // A position in the block's own CTB shares its slice and tile.
    if (nb.ctb == curr.ctb) return pic.slice_addr[nb.ctb] != -1;
    return pic.slice_addr[nb.ctb] != -1 && pic.slice_addr[nb.ctb] == pic.slice_addr[curr.ctb] &&
           pic.tile_id[nb.ctb] == pic.tile_id[curr.ctb];
}

inline bool zscan_available(const HevcPicContext& pic, int32_t x_curr, int32_t y_curr, int32_t x_nb, int32_t y_nb) {
    return zscan_available(pic, zscan_place(pic, x_curr, y_curr), x_nb, y_nb);
}

}  // namespace hevc_pic
}  // namespace slx::hevc

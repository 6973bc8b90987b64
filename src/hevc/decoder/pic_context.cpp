/*
 * Builds and resets the per-picture context: the tile boundaries, the maps between CTB raster and
 * tile scan, each CTB's tile id and the z-scan address of every minimum transform block, then the
 * per-CTB slice and SAO state and the 4x4 block grid. reset_pic_context rebuilds the scan tables
 * only when the picture size, CTB size, minimum transform block size or tile grid differ from
 * those they were built for. make_pic_context is a reset of an empty context, whose empty z-scan
 * table always forces a build. Every reset clears the per-CTB and per-block state, except the
 * motion grid, which is only resized.
 */
#include "hevc/decoder/pic_context.hpp"

namespace slx::hevc::hevc_pic {

HevcPicContext make_pic_context(const HevcSps& sps, const HevcPps& pps) {
    HevcPicContext pic;
    reset_pic_context(pic, sps, pps);
    return pic;
}

namespace {

// Whether the scan tables of the context were built for this size and grid.
bool same_layout(const HevcPicContext& pic, const HevcSps& sps, const TileGrid& grid) {
    // Bounds are the running sums of the sizes from 0, so sizes {3, 2} match only bounds {0, 3,
    // 5}.
    auto same_bounds = [](const std::vector<uint32_t>& bounds, const std::vector<uint32_t>& sizes) {
        if (bounds.size() != sizes.size() + 1) return false;
        for (size_t i = 0; i < sizes.size(); ++i)
            if (bounds[i + 1] - bounds[i] != sizes[i]) return false;
        return true;
    };
    // An empty z-scan table marks a context whose scans were never built.
    return !pic.min_tb_addr_zs.empty() && pic.width == sps.pic_width_in_luma_samples &&
           pic.height == sps.pic_height_in_luma_samples && pic.ctb_log2 == sps.log2_ctb_size &&
           pic.min_tb_log2 == sps.log2_min_tb_size && same_bounds(pic.col_bd, grid.column_widths) &&
           same_bounds(pic.row_bd, grid.row_heights);
}

// The tile scans and the z-scan order of the picture's minimum transform blocks.
void build_scans(HevcPicContext& pic, const HevcSps& sps, const TileGrid& grid) {
    pic.width = sps.pic_width_in_luma_samples;
    pic.height = sps.pic_height_in_luma_samples;
    pic.width4 = (pic.width + 3) >> 2;
    pic.height4 = (pic.height + 3) >> 2;
    pic.ctb_log2 = sps.log2_ctb_size;
    pic.min_tb_log2 = sps.log2_min_tb_size;
    pic.width_in_ctbs = sps.pic_width_in_ctbs();
    pic.height_in_ctbs = sps.pic_height_in_ctbs();
    // Minimum transform block counts round down, unlike width4 and height4, which round up.
    pic.width_in_min_tbs = pic.width >> pic.min_tb_log2;
    const uint32_t height_in_min_tbs = pic.height >> pic.min_tb_log2;

    // Each bound list starts at 0 and ends with the picture's size in CTBs.
    pic.col_bd.assign(1, 0);
    for (uint32_t width : grid.column_widths) pic.col_bd.push_back(pic.col_bd.back() + width);
    pic.row_bd.assign(1, 0);
    for (uint32_t height : grid.row_heights) pic.row_bd.push_back(pic.row_bd.back() + height);
    const size_t columns = grid.column_widths.size();
    const size_t rows = grid.row_heights.size();

    // H.265 6.5.1: the CTB raster and tile scans.
    const uint32_t ctbs = pic.pic_size_in_ctbs();
    pic.ctb_addr_rs_to_ts.resize(ctbs);
    pic.ctb_addr_ts_to_rs.resize(ctbs);
    pic.tile_id.resize(ctbs);
    for (uint32_t rs = 0; rs < ctbs; ++rs) {
        const uint32_t tb_x = rs % pic.width_in_ctbs;
        const uint32_t tb_y = rs / pic.width_in_ctbs;
        size_t tile_x = 0, tile_y = 0;
        // A CTB's tile is the last one whose starting boundary is not past its coordinate.
        for (size_t i = 0; i < columns; ++i)
            if (tb_x >= pic.col_bd[i]) tile_x = i;
        for (size_t j = 0; j < rows; ++j)
            if (tb_y >= pic.row_bd[j]) tile_y = j;
        // The tile scan address counts the CTBs of earlier tiles in the same tile row, then all
        // CTBs of earlier tile rows, then the CTB's raster place inside its tile. Columns 3 and 2
        // wide in one row 2 high put CTB (4, 0) at 2*3 + 0 + 0*2 + 4 - 3 = 7, right after the 6
        // CTBs of the first tile.
        uint32_t ts = 0;
        for (size_t i = 0; i < tile_x; ++i) ts += grid.row_heights[tile_y] * grid.column_widths[i];
        for (size_t j = 0; j < tile_y; ++j) ts += pic.width_in_ctbs * grid.row_heights[j];
        ts += (tb_y - pic.row_bd[tile_y]) * grid.column_widths[tile_x] + tb_x - pic.col_bd[tile_x];
        pic.ctb_addr_rs_to_ts[rs] = ts;
        pic.ctb_addr_ts_to_rs[ts] = rs;
        pic.tile_id[rs] = static_cast<uint16_t>(tile_y * columns + tile_x);
    }

    // H.265 6.5.2: the z-scan order of the minimum transform blocks, the
    // CTB's place in tile scan above the block's z-order inside its CTB.
    const unsigned levels = pic.ctb_log2 - pic.min_tb_log2;
    // Each bit i of x adds 4^i and each bit i of y adds 2*4^i, interleaving the bits: (1, 1) gets
    // 3 and (2, 0) gets 4.
    const uint32_t side = 1u << levels;
    std::vector<uint32_t> inside(size_t{side} * side);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint32_t value = 0;
            for (unsigned i = 0; i < levels; ++i) {
                const uint32_t m = 1u << i;
                value += (m & x ? m * m : 0) + (m & y ? 2 * m * m : 0);
            }
            inside[y * side + x] = value;
        }
    }
    pic.min_tb_addr_zs.resize(size_t{pic.width_in_min_tbs} * height_in_min_tbs);
    for (uint32_t y = 0; y < height_in_min_tbs; ++y) {
        uint32_t* row = pic.min_tb_addr_zs.data() + size_t{y} * pic.width_in_min_tbs;
        const uint32_t* ctb_row = pic.ctb_addr_rs_to_ts.data() + size_t{y >> levels} * pic.width_in_ctbs;
        const uint32_t* inside_row = inside.data() + (y & (side - 1)) * side;
        for (uint32_t x = 0; x < pic.width_in_min_tbs; ++x)
            row[x] = (ctb_row[x >> levels] << (levels * 2)) + inside_row[x & (side - 1)];
    }
}

}  // namespace

void reset_pic_context(HevcPicContext& pic, const HevcSps& sps, const HevcPps& pps) {
    const TileGrid grid = hevc_ps::tile_grid(pps, sps);
    // The scans depend only on the size and the tiles, which pictures of a
    // stream mostly share.
    if (!same_layout(pic, sps, grid)) build_scans(pic, sps, grid);
    const uint32_t ctbs = pic.pic_size_in_ctbs();
    pic.slice_headers.clear();
    // -1 marks a CTB no slice has started, which zscan_available treats as unavailable.
    pic.slice_addr.assign(ctbs, -1);
    pic.slice_index.assign(ctbs, 0);
    pic.sao.assign(ctbs, SaoParams{});
    pic.block_info.assign(size_t{pic.width4} * pic.height4, BlockInfo{});
    // Resized but not cleared, since motion is read only where the block's mode is Inter, which
    // the cleared block grid first resets.
    pic.motion.resize(pic.block_info.size());
}

}  // namespace slx::hevc::hevc_pic

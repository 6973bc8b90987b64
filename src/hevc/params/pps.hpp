/*
 * Declares the parsed picture parameter set, the tile grid that a PPS and its SPS give a picture,
 * and the hevc_ps functions that parse, copy, check and split them. HevcPps keeps each syntax
 * element under its H.265 name.
 */
#pragma once

// The picture parameter set and the tile grid it gives a picture.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "hevc/params/scaling.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

struct HevcPps {
    uint8_t pps_pic_parameter_set_id = 0;
    uint8_t pps_seq_parameter_set_id = 0;
    bool dependent_slice_segments_enabled_flag = false;
    bool output_flag_present_flag = false;
    uint8_t num_extra_slice_header_bits = 0;
    bool sign_data_hiding_enabled_flag = false;
    bool cabac_init_present_flag = false;
    uint8_t num_ref_idx_l0_default_active_minus1 = 0;
    uint8_t num_ref_idx_l1_default_active_minus1 = 0;
    int8_t init_qp_minus26 = 0;
    bool constrained_intra_pred_flag = false;
    bool transform_skip_enabled_flag = false;
    bool cu_qp_delta_enabled_flag = false;
    // Saturated at 255 by parse_pps.
    uint8_t diff_cu_qp_delta_depth = 0;
    int8_t pps_cb_qp_offset = 0;
    int8_t pps_cr_qp_offset = 0;
    bool pps_slice_chroma_qp_offsets_present_flag = false;
    bool weighted_pred_flag = false;
    bool weighted_bipred_flag = false;
    bool transquant_bypass_enabled_flag = false;
    bool tiles_enabled_flag = false;
    bool entropy_coding_sync_enabled_flag = false;
    uint8_t num_tile_columns_minus1 = 0;
    uint8_t num_tile_rows_minus1 = 0;
    // Defaults to true, the value kept when tiles are off; parse_tiles overwrites it only for a
    // tiled PPS.
    bool uniform_spacing_flag = true;
    // Holds one entry per column except the last, filled only when spacing is not uniform and
    // empty otherwise. parse_pps does not bound the values against the picture width.
    std::vector<uint32_t> column_width_minus1;
    std::vector<uint32_t> row_height_minus1;
    // Also defaults to true when tiles are off.
    bool loop_filter_across_tiles_enabled_flag = true;
    bool pps_loop_filter_across_slices_enabled_flag = false;
    bool deblocking_filter_control_present_flag = false;
    bool deblocking_filter_override_enabled_flag = false;
    bool pps_deblocking_filter_disabled_flag = false;
    int8_t pps_beta_offset_div2 = 0;
    int8_t pps_tc_offset_div2 = 0;
    // Set only when the PPS codes scaling_list_data.
    std::optional<HevcScalingLists> scaling_lists;
    bool lists_modification_present_flag = false;
    // Saturated at 255 by parse_pps.
    uint8_t log2_parallel_merge_level_minus2 = 0;
    bool slice_segment_header_extension_present_flag = false;
};

// Tile column widths and row heights in CTBs.
struct TileGrid {
    std::vector<uint32_t> column_widths;
    std::vector<uint32_t> row_heights;
};

namespace hevc_ps {

MediaResult<HevcPps> parse_pps(std::span<const uint8_t> rbsp);
TileGrid tile_grid(const HevcPps& pps, const HevcSps& sps);
// Under uniform spacing, splits total CTBs into count near-equal sizes. Otherwise, returns the
// coded sizes plus a remainder, ignoring count; the remainder is 0 when the coded sizes already
// exceed total.
std::vector<uint32_t> tile_sizes(const HevcPps& pps, uint32_t count, uint32_t total,
                                 std::span<const uint32_t> sizes_minus1);
// A plain copy.
HevcPps clone_pps(const HevcPps& pps);
// Refuses explicit tile columns or rows that add up to more CTBs than the
// picture has: its scans cannot be built.
MediaResult<void> check_tile_grid(const HevcPps& pps, const HevcSps& sps);

}  // namespace hevc_ps
}  // namespace slx::hevc

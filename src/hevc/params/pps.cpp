/*
 * Parses a picture parameter set RBSP into an HevcPps, field by field in bitstream order. Helpers
 * read the tile, deblocking and extension parts from the same reader. Every read can fail, and the
 * first failure is returned unchanged, so a truncated PPS yields the reader's own error. Explicit
 * tile sizes are stored as coded. check_tile_grid measures them against the SPS picture size, and
 * tile_sizes and tile_grid turn a PPS and its SPS into column widths and row heights, giving the
 * last column or row whatever remains.
 */
#include "hevc/params/pps.hpp"

#include <algorithm>

namespace slx::hevc::hevc_ps {
namespace {

// Reads the tile counts and then, unless spacing is uniform, one explicit size for every column
// and every row except the last; the last is derived later by tile_sizes. A picture may have at
// most 20 columns and 22 rows, so both minus1 counts fit their uint8_t fields.
MediaResult<void> parse_tiles(HevcBitReader& reader, HevcPps& pps) {
    HEVC_TRY(columns_minus1, hevc_bits::read_ue(reader));
    HEVC_TRY(rows_minus1, hevc_bits::read_ue(reader));
    if (columns_minus1 >= 20 || rows_minus1 >= 22) return fail_invalid("tile counts");
    pps.num_tile_columns_minus1 = static_cast<uint8_t>(columns_minus1);
    pps.num_tile_rows_minus1 = static_cast<uint8_t>(rows_minus1);
    HEVC_TRY(uniform, hevc_bits::read_flag(reader));
    pps.uniform_spacing_flag = uniform;
    if (!uniform) {
        for (uint32_t i = 0; i < columns_minus1; ++i) {
            HEVC_TRY(width, hevc_bits::read_ue(reader));
            pps.column_width_minus1.push_back(width);
        }
        for (uint32_t i = 0; i < rows_minus1; ++i) {
            HEVC_TRY(height, hevc_bits::read_ue(reader));
            pps.row_height_minus1.push_back(height);
        }
    }
    HEVC_TRY(across_tiles, hevc_bits::read_flag(reader));
    pps.loop_filter_across_tiles_enabled_flag = across_tiles;
    return {};
}

// The beta and tc offsets are read only when the PPS leaves deblocking enabled; otherwise they
// keep their zero defaults.
MediaResult<void> parse_deblocking_control(HevcBitReader& reader, HevcPps& pps) {
    HEVC_TRY(override_enabled, hevc_bits::read_flag(reader));
    HEVC_TRY(disabled, hevc_bits::read_flag(reader));
    pps.deblocking_filter_override_enabled_flag = override_enabled;
    pps.pps_deblocking_filter_disabled_flag = disabled;
    if (!disabled) {
        HEVC_TRY(beta, hevc_bits::read_se(reader));
        HEVC_TRY(tc, hevc_bits::read_se(reader));
        pps.pps_beta_offset_div2 = static_cast<int8_t>(beta);
        pps.pps_tc_offset_div2 = static_cast<int8_t>(tc);
    }
    return {};
}

// Accepts only extensions that change nothing. Any multilayer, 3D or screen content flag is
// refused, and a range extension must leave every one of its tools at the inactive value. The four
// pps_extension_4bits are skipped.
MediaResult<void> parse_extensions(HevcBitReader& reader, const HevcPps& pps) {
    HEVC_TRY(present, hevc_bits::read_flag(reader));
    if (!present) return {};
    HEVC_TRY(range, hevc_bits::read_flag(reader));
    HEVC_TRY(multilayer, hevc_bits::read_flag(reader));
    HEVC_TRY(three_d, hevc_bits::read_flag(reader));
    HEVC_TRY(scc, hevc_bits::read_flag(reader));
    HEVC_CHECK(hevc_bits::skip_bits(reader, 4));
    if (multilayer || three_d || scc) return fail_unsupported("multilayer, 3D or screen content coding tools");
    if (!range) return {};
    // The transform skip block size is coded only when transform skip is on. Any coded value other
    // than zero is refused below.
    uint32_t skip_size = 0;
    if (pps.transform_skip_enabled_flag) {
        HEVC_TRY(value, hevc_bits::read_ue(reader));
        skip_size = value;
    }
    HEVC_TRY(cross_component, hevc_bits::read_flag(reader));
    HEVC_TRY(offset_lists, hevc_bits::read_flag(reader));
    if (offset_lists) return fail_unsupported("chroma QP offset lists");
    HEVC_TRY(sao_luma, hevc_bits::read_ue(reader));
    HEVC_TRY(sao_chroma, hevc_bits::read_ue(reader));
    if (skip_size != 0 || cross_component || sao_luma != 0 || sao_chroma != 0)
        return fail_unsupported("range extension coding tools");
    return {};
}

}  // namespace

// A helper runs only when its presence flag was read as set, which keeps the reader in step with
// the syntax order.
MediaResult<HevcPps> parse_pps(std::span<const uint8_t> rbsp) {
    HevcBitReader reader(rbsp);
    HevcPps pps;
    HEVC_TRY(pps_id, hevc_bits::read_ue(reader));
    HEVC_TRY(sps_id, hevc_bits::read_ue(reader));
    // Both ids are bounded before the narrowing casts: there are 64 PPS slots and 16 SPS slots.
    if (pps_id > 63 || sps_id > 15) return fail_invalid("parameter set id");
    pps.pps_pic_parameter_set_id = static_cast<uint8_t>(pps_id);
    pps.pps_seq_parameter_set_id = static_cast<uint8_t>(sps_id);
    HEVC_TRY(dependent, hevc_bits::read_flag(reader));
    HEVC_TRY(output_flag, hevc_bits::read_flag(reader));
    HEVC_TRY(extra_bits, hevc_bits::read_bits(reader, 3));
    HEVC_TRY(sign_hiding, hevc_bits::read_flag(reader));
    HEVC_TRY(cabac_init, hevc_bits::read_flag(reader));
    pps.dependent_slice_segments_enabled_flag = dependent;
    pps.output_flag_present_flag = output_flag;
    pps.num_extra_slice_header_bits = static_cast<uint8_t>(extra_bits);
    pps.sign_data_hiding_enabled_flag = sign_hiding;
    pps.cabac_init_present_flag = cabac_init;

    HEVC_TRY(l0_default, hevc_bits::read_ue(reader));
    HEVC_TRY(l1_default, hevc_bits::read_ue(reader));
    // Each list may have at most 15 default active references.
    if (l0_default > 14 || l1_default > 14) return fail_invalid("default reference counts");
    pps.num_ref_idx_l0_default_active_minus1 = static_cast<uint8_t>(l0_default);
    pps.num_ref_idx_l1_default_active_minus1 = static_cast<uint8_t>(l1_default);

    HEVC_TRY(init_qp, hevc_bits::read_se(reader));
    pps.init_qp_minus26 = static_cast<int8_t>(init_qp);
    HEVC_TRY(constrained_intra, hevc_bits::read_flag(reader));
    HEVC_TRY(transform_skip, hevc_bits::read_flag(reader));
    HEVC_TRY(cu_qp_delta, hevc_bits::read_flag(reader));
    pps.constrained_intra_pred_flag = constrained_intra;
    pps.transform_skip_enabled_flag = transform_skip;
    pps.cu_qp_delta_enabled_flag = cu_qp_delta;
    if (cu_qp_delta) {
        HEVC_TRY(depth, hevc_bits::read_ue(reader));
        // Saturated rather than refused, so a very large coded depth still fits the byte.
        pps.diff_cu_qp_delta_depth = static_cast<uint8_t>(std::min<uint32_t>(depth, 255));
    }
    HEVC_TRY(cb_offset, hevc_bits::read_se(reader));
    HEVC_TRY(cr_offset, hevc_bits::read_se(reader));
    pps.pps_cb_qp_offset = static_cast<int8_t>(cb_offset);
    pps.pps_cr_qp_offset = static_cast<int8_t>(cr_offset);
    HEVC_TRY(slice_offsets, hevc_bits::read_flag(reader));
    HEVC_TRY(weighted_pred, hevc_bits::read_flag(reader));
    HEVC_TRY(weighted_bipred, hevc_bits::read_flag(reader));
    HEVC_TRY(bypass, hevc_bits::read_flag(reader));
    HEVC_TRY(tiles, hevc_bits::read_flag(reader));
    HEVC_TRY(sync, hevc_bits::read_flag(reader));
    pps.pps_slice_chroma_qp_offsets_present_flag = slice_offsets;
    pps.weighted_pred_flag = weighted_pred;
    pps.weighted_bipred_flag = weighted_bipred;
    pps.transquant_bypass_enabled_flag = bypass;
    pps.tiles_enabled_flag = tiles;
    pps.entropy_coding_sync_enabled_flag = sync;
    if (tiles) HEVC_CHECK(parse_tiles(reader, pps));

    HEVC_TRY(across_slices, hevc_bits::read_flag(reader));
    HEVC_TRY(deblocking_control, hevc_bits::read_flag(reader));
    pps.pps_loop_filter_across_slices_enabled_flag = across_slices;
    pps.deblocking_filter_control_present_flag = deblocking_control;
    if (deblocking_control) HEVC_CHECK(parse_deblocking_control(reader, pps));

    HEVC_TRY(scaling_present, hevc_bits::read_flag(reader));
    if (scaling_present) {
        HEVC_TRY(lists, parse_scaling_list_data(reader));
        pps.scaling_lists = lists;
    }
    HEVC_TRY(lists_modification, hevc_bits::read_flag(reader));
    HEVC_TRY(merge_level, hevc_bits::read_ue(reader));
    HEVC_TRY(header_extension, hevc_bits::read_flag(reader));
    pps.lists_modification_present_flag = lists_modification;
    // Saturated at 255 in the same way as diff_cu_qp_delta_depth.
    pps.log2_parallel_merge_level_minus2 = static_cast<uint8_t>(std::min<uint32_t>(merge_level, 255));
    pps.slice_segment_header_extension_present_flag = header_extension;
    HEVC_CHECK(parse_extensions(reader, pps));
    return pps;
}

// Under uniform spacing, integer division splits total so the sizes differ by at most one and
// always sum to total. For example, 3 tiles over 10 CTBs have boundaries 0, 3, 6 and 10, giving
// sizes 3, 3 and 4. Under explicit spacing, count is ignored: each coded minus1 plus one is used,
// and one more size holds the remainder.
std::vector<uint32_t> tile_sizes(const HevcPps& pps, uint32_t count, uint32_t total,
                                 std::span<const uint32_t> sizes_minus1) {
    std::vector<uint32_t> sizes;
    if (pps.uniform_spacing_flag) {
        for (uint64_t i = 0; i < count; ++i)
            sizes.push_back(static_cast<uint32_t>(((i + 1) * total) / count - (i * total) / count));
        return sizes;
    }
    uint64_t sum = 0;
    for (uint32_t minus1 : sizes_minus1) {
        // A coded 2^32-1 wraps to zero when one is added, so it is stored as UINT32_MAX instead.
        sizes.push_back(minus1 + 1 == 0 ? UINT32_MAX : minus1 + 1);
        sum += uint64_t{minus1} + 1;
    }
    // If the explicit sizes already exceed total, the last size is 0. For example, sizes 4 and 5
    // over 8 CTBs give 4, 5, 0. check_tile_grid refuses exactly this case.
    sizes.push_back(sum > total ? 0 : static_cast<uint32_t>(total - sum));
    return sizes;
}

TileGrid tile_grid(const HevcPps& pps, const HevcSps& sps) {
    // With tiles off, the picture is a single tile: one column as wide as the picture and one row
    // as tall, both in CTBs.
    if (!pps.tiles_enabled_flag) return {{sps.pic_width_in_ctbs()}, {sps.pic_height_in_ctbs()}};
    return {tile_sizes(pps, pps.num_tile_columns_minus1 + 1u, sps.pic_width_in_ctbs(), pps.column_width_minus1),
            tile_sizes(pps, pps.num_tile_rows_minus1 + 1u, sps.pic_height_in_ctbs(), pps.row_height_minus1)};
}

// Returns a plain copy, including the vectors and the scaling lists.
HevcPps clone_pps(const HevcPps& pps) { return pps; }

MediaResult<void> check_tile_grid(const HevcPps& pps, const HevcSps& sps) {
    // Uniform spacing always fits the picture; only explicit sizes can exceed it.
    if (!pps.tiles_enabled_flag || pps.uniform_spacing_flag) return {};
    // Summed in 64 bits: a few sizes near 2^32 would wrap back into range.
    auto exceeds = [](std::span<const uint32_t> sizes_minus1, uint32_t total) {
        uint64_t sum = 0;
        for (uint32_t minus1 : sizes_minus1) sum += uint64_t{minus1} + 1;
        return sum > total;
    };
    if (exceeds(pps.column_width_minus1, sps.pic_width_in_ctbs())) return fail_invalid("column_width_minus1");
    if (exceeds(pps.row_height_minus1, sps.pic_height_in_ctbs())) return fail_invalid("row_height_minus1");
    return {};
}

}  // namespace slx::hevc::hevc_ps
